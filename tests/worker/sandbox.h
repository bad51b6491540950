#pragma once
// A fresh folder under /tmp for each test, with the worker run in it as a process or called
// as a library; no test ever reaches a terminal.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "worker/ask.h"
#include "worker/job.h"

struct Outcome {
    int status;
    std::string out;   // standard output
    std::string err;   // standard error
};

// Where the child's standard output goes.
enum OutputSink {
    OUTPUT_KEPT,          // the outcome's out
    OUTPUT_FULL,          // /dev/full: every write fails as on a full disk
    OUTPUT_PIPE_CLOSED,   // a pipe whose reader has gone before the child starts
    OUTPUT_FIRST_LINE,    // a pipe whose reader takes the first line and goes, as head -n 1:
                          // the outcome's out is that line
};

// What the child reads on its standard input.
enum InputSource {
    INPUT_NULL,   // /dev/null
    INPUT_PIPE,   // a pipe that holds the options' input (at most a pipe's room) and then ends
    INPUT_FILE,   // a regular file that holds it, read from its start
};

struct RunOptions {
    std::vector<std::pair<std::string, std::string>> env;   // variables set for the child
    long long file_size_limit = -1;                          // RLIMIT_FSIZE, -1 none
    long long address_space_limit = -1;                      // RLIMIT_AS, -1 none
    OutputSink output = OUTPUT_KEPT;
    InputSource input_from = INPUT_NULL;
    std::string input;                                       // the bytes of a pipe or a file
    bool sigpipe_ignored = false;                            // else SIGPIPE's default action
    std::vector<int> closed;                                 // of descriptors 0-2, those the child starts without
    long long open_files_limit = -1;                         // RLIMIT_NOFILE, -1 as it is
    long long process_limit = -1;                            // RLIMIT_NPROC, set once the child runs as
                                                             // its user; -1 as it is
    std::string cwd;                                         // below the sandbox; "" its top
    std::vector<std::string> unset;                          // variables the child does not get
    // An account file seen as /etc/passwd by the child alone (a mount namespace of its own),
    // and the user it runs as (-1: as the test); set_up_account() makes both.
    std::string passwd_file;
    int uid = -1;
};

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The files a fixture starts with; written again by refill().
    virtual void fill() {}
    // Removes the folder and starts again with an empty one (the next case of a table).
    void renew();
    // renew(), then fill(): the fixture afresh for the next case of a table.
    void refill();
    std::string path(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes, mode_t mode = 0644);
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    void make_dir(const std::string& name);
    void set_mtime(const std::string& name, time_t when);
    struct stat stat_of(const std::string& name) const;
    // The names in a folder of the sandbox, hidden ones too, sorted.
    std::vector<std::string> names(const std::string& dir = "") const;

    // qv.exe with args, with no terminal (its own session) and standard input from /dev/null.
    Outcome run(const std::vector<std::string>& args, const RunOptions& options = {});
    // qv.exe started as run() starts it, its output dropped; reap() waits for its status
    // (an exit code, or 128 + the signal that ended it) and the most memory it held.
    pid_t spawn(const std::vector<std::string>& args, const RunOptions& options = {});
    int reap(pid_t child, long* max_rss_kb = nullptr);
    // The same job through the library, in the sandbox, with questions answered by answers.
    Outcome call(const std::vector<std::string>& args, const std::string& answers = "");

    // Makes the sandbox's folder home the home of an account entry for the child: an
    // unprivileged user as whom it runs where the test is root, else the test's own user, in
    // a mount namespace of the child's own. Returns "" when it can, else why not.
    std::string set_up_account(const std::string& home, RunOptions* options);

    std::string dir;   // absolute, canonical
    std::string answer_script;
};

// A second fresh folder on another file system than /tmp (a tmpfs), or "" when there is none.
std::string other_file_system_dir(const std::string& than);

// A sandbox with a second folder, other, on another file system ("" when there is none).
class CrossFileSystem : public Sandbox {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string other;
};
void remove_folder(const std::string& dir);

// A chain of depth directories below the new directory top, each holding a file "f" with
// text, under names of name_length bytes (at least 10: "level-0000" and its padding), so
// that the whole path may be longer than PATH_MAX. Built and read by descriptors, a few at
// a time, as no path reaches the bottom.
void make_chain(const std::string& top, int depth, const std::string& text, size_t name_length = 10);
// The levels from top down whose file "f" holds text, as long as they go on unbroken.
int count_chain(const std::string& top, const std::string& text, size_t name_length = 10);
// Removes what is left of a chain, from the bottom up.
void remove_chain(const std::string& top, size_t name_length = 10);
// The words of a command line with a blank after each, as a case of a table is traced.
std::string command_text(const std::vector<std::string>& args);

// No byte that a terminal takes as a control, but the newline.
bool harmless(const std::string& text, bool utf8);

// Options under which a child's most memory held counts only what it holds: under
// AddressSanitizer, memory given back is held a while.
RunOptions held_memory_only();

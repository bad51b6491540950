#pragma once
// The menu shell or the worker in a pseudo-terminal, in a scratch folder of its own.
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/e2e/harness.h"

struct Session {
    Term term;
    std::string dir;        // the scratch folder: the current folder of the program
    std::string bin;        // a folder for programs, first on PATH where a test wants it
    pid_t job = -1;         // started as a job: the program under its job parent (term.pid)
};

// A fresh scratch folder with an empty bin/ in it.
void session_make_dir(Session* s);
// Starts program (default: the built qvmenu) in the scratch folder with PATH set.
int session_start(Session* s, const std::string& path_var, const char* program = nullptr);
// Starts the built qvmenu as a shell with job control runs a job: in a process group of its
// own that has the terminal, under a parent in the same session (term.pid) that waits for it,
// leaves it stopped when it stops, and ends with its status. A program started directly
// leads a session of its own, where the system discards a stop by the terminal's keys.
// command: the job's program and its arguments (default: the built qvmenu alone).
// Sets s->job; returns 0 or -1.
int session_start_job(Session* s, const std::string& path_var, int rows = 25,
                      const std::vector<std::string>& command = {});
// The first child of a process, or -1 while it has none.
pid_t child_of(pid_t parent);
// The process's state letter from /proc: 'T' once it has stopped; '?' when it is gone.
char process_state(pid_t pid);
// Waits for the menu's function prompt with the cursor in its answer cell.
int session_wait_menu(Session* s);
// Sends bytes, waits for the beep that answers them and for the output after it to end.
// Returns the beeps it brought (0 on time-out).
int session_send_awaiting_beep(Session* s, const std::string& bytes);
// Waits for text anywhere on the screen.
int session_wait_text(Session* s, const std::string& text, int timeout_ms = TERM_WAIT_MS);
// Every row of the screen as text: for a failure's message.
std::string session_screen(const Session* s);
// Reads the rest of the output and collects the program's end: its exit status (128 + the
// signal that ended it), or -1 when it has not ended within timeout_ms.
int session_exit_status(Session* s, int timeout_ms = TERM_WAIT_MS);
void session_end(Session* s);

// Writes a file; mode as for chmod.
void write_file(const std::string& path, const std::string& text, int mode = 0644);
std::string read_file(const std::string& path);
// A stand-in worker that writes each argument on a line of its own into args_file.
std::string stand_in_worker(const std::string& args_file);

extern const char* const QVMENU;
extern const char* const QV_EXE;   // the built worker

// The built worker on a terminal of its own, in a fresh scratch folder: the fixture of the
// tests that run qv.exe itself.
class WorkerSession : public ::testing::Test {
protected:
    void SetUp() override { session_make_dir(&s); }
    void TearDown() override { session_end(&s); }
    // Starts qv.exe with args, PATH=/usr/bin:/bin and then env_extra as term_start takes it.
    void start(const std::vector<std::string>& args, const std::vector<std::string>& env_extra = {}, int rows = 25) {
        std::vector<std::string> env = { "PATH=/usr/bin:/bin" };
        env.insert(env.end(), env_extra.begin(), env_extra.end());
        ASSERT_EQ(term_start(&s.term, QV_EXE, args, env, s.dir.c_str(), rows, 80), 0);
    }
    void wait_for(const std::string& text) { ASSERT_EQ(session_wait_text(&s, text), 0) << screen(); }
    // The status qv.exe ended with; a failure where it did not end in time.
    int exit_status() {
        int status = session_exit_status(&s);
        EXPECT_NE(status, -1) << "qv.exe did not end\n" << screen();
        return status;
    }
    std::string screen() const { return session_screen(&s); }

    Session s;
};

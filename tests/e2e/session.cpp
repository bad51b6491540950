/*
 * Runs a program in a pseudo-terminal over a scratch folder and lets tests wait on what its screen
 * shows. A test makes the folder first, since both ways of starting use it as the current folder,
 * then alternates sending keys with waiting, and ends the session to kill what is left and delete
 * the folder. Process questions are answered from /proc, so they work on Linux only.
 */
#include "tests/e2e/session.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#ifndef QV_BIN_DIR
#define QV_BIN_DIR "build/bin"
#endif

const char* const QVMENU = QV_BIN_DIR "/qvmenu";
const char* const QV_EXE = QV_BIN_DIR "/qv.exe";

void session_make_dir(Session* s) {
    char templ[] = "/tmp/qv-e2e-XXXXXX";
    // mkdtemp overwrites the X's in place, so the template has to be a writable array.
    s->dir = mkdtemp(templ);
    s->bin = s->dir + "/bin";
    std::filesystem::create_directory(s->bin);
}

int session_start(Session* s, const std::string& path_var, const char* program) {
    return term_start(&s->term, program ? program : QVMENU, {}, { "PATH=" + path_var }, s->dir.c_str());
}

// The job parent: what a shell with job control does for a foreground job, and nothing more.
static const char JOB_PARENT[] = R"(
use POSIX;
my $pid = fork();
if ($pid == 0) {
    setpgid(0, 0);
    $SIG{TTOU} = 'IGNORE';
    tcsetpgrp(0, $$);
    $SIG{TTOU} = 'DEFAULT';
    exec @ARGV or POSIX::_exit(127);
}
setpgid($pid, $pid);
while (waitpid($pid, WUNTRACED) == $pid) {
    next if WIFSTOPPED(${^CHILD_ERROR_NATIVE});
    exit(WIFEXITED(${^CHILD_ERROR_NATIVE}) ? WEXITSTATUS(${^CHILD_ERROR_NATIVE})
                                           : 128 + WTERMSIG(${^CHILD_ERROR_NATIVE}));
}
exit(127);
)";

pid_t child_of(pid_t parent) {
    std::string pid = std::to_string(parent);
    // The kernel lists the children separated by spaces and atoi stops at the first space: "812
    // 815 " gives 812, and an empty or unreadable file gives 0, hence -1.
    int child = std::atoi(read_file("/proc/" + pid + "/task/" + pid + "/children").c_str());
    return child > 0 ? pid_t(child) : -1;
}

int session_start_job(Session* s, const std::string& path_var, int rows, const std::vector<std::string>& command) {
    std::vector<std::string> args = { "-e", JOB_PARENT };
    if (command.empty()) args.push_back(QVMENU);
    args.insert(args.end(), command.begin(), command.end());
    if (term_start(&s->term, "/usr/bin/perl", args, { "PATH=" + path_var }, s->dir.c_str(), rows, 80) != 0)
        return -1;
    // The result can be ignored: after a time-out the next lookup finds no child and the function
    // returns -1.
    term_wait(&s->term, [&](Term* t) { return child_of(t->pid) > 0; }, TERM_WAIT_MS);
    s->job = child_of(s->term.pid);
    return s->job > 0 ? 0 : -1;
}

char process_state(pid_t pid) {
    std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold ")" or spaces, so the last one
    // counts: "7 (a) b) T 1" gives T.
    size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

int session_wait_menu(Session* s) {
    return term_wait(&s->term, [](Term* t) {
        int row = 0, col = 0;
        term_cursor(t, &row, &col);
        return row == 21 && col == 58 &&
               term_row_text(t, 21).find("Enter the first letter of the function you wish:") != std::string::npos;
    }, TERM_WAIT_MS);
}

int session_send_awaiting_beep(Session* s, const std::string& bytes) {
    // Counted before sending, so that earlier beeps are left out of the result.
    int bells = term_bells(&s->term);
    term_send(&s->term, bytes);
    if (term_wait(&s->term, [bells](Term* t) { return term_bells(t) > bells; }, TERM_WAIT_MS) != 0) return 0;
    term_quiet(&s->term, 50, TERM_WAIT_MS);
    return term_bells(&s->term) - bells;
}

int session_wait_text(Session* s, const std::string& text, int timeout_ms) {
    return term_wait_text(&s->term, -1, text, timeout_ms);
}

std::string session_screen(const Session* s) { return term_screen_text(&s->term, 0, s->term.rows - 1); }

int session_exit_status(Session* s, int timeout_ms) {
    int status = -1;
    return term_wait_exit(&s->term, timeout_ms, &status) == 0 ? status : -1;
}

void session_end(Session* s) {
    // Once the job parent has ended, the job's number may belong to another process, so it is
    // killed only before that.
    if (s->job > 0 && s->term.exit_status < 0) kill(s->job, SIGKILL);
    s->job = -1;
    term_stop(&s->term);
    if (!s->dir.empty()) std::filesystem::remove_all(s->dir);
    s->dir.clear();
}

void write_file(const std::string& path, const std::string& text, int mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string stand_in_worker(const std::string& args_file) {
    // The file is emptied or created even without arguments, so its existence alone shows that the
    // worker ran.
    return "#!/bin/sh\n: > '" + args_file + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + args_file + "'; done\n";
}

#include "worker/menu_return.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/path_list.h"
#include "common/program.h"
#include "worker/ask.h"
#include "worker/report.h"
#include "worker/tty.h"

namespace {

constexpr const char* MENU_PROGRAM = "qvmenu";

bool is_program(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The signals the waiting process keeps to itself: those of job control, which the terminal
// sends to both processes and which must stop and continue this one too; a child's end;
// those that tell of a change, not an end; and a fault's, which is this process's own.
constexpr int kept_signals[] = {
    SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD, SIGWINCH, SIGURG,
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGKILL, SIGSTOP,
};

volatile sig_atomic_t job_process = 0;   // the job's process, while this one waits for it

bool is_kept(int sig) {
    for (int kept : kept_signals)
        if (kept == sig) return true;
    return false;
}

void pass_on(int sig) {
    int saved = errno;
    if (job_process > 0) kill(pid_t(job_process), sig);
    errno = saved;
}

// Sends every signal this process is sent on to the job's (one ignored stays ignored),
// keeping the actions it had in old; with old_actions given back, puts them back.
void pass_signals_on(struct sigaction* old_actions, bool on) {
    for (int sig = 1; sig < NSIG; sig++) {
        if (is_kept(sig)) continue;
        if (!on) {
            sigaction(sig, &old_actions[sig], nullptr);
            continue;
        }
        struct sigaction action = {};
        if (sigaction(sig, nullptr, &old_actions[sig]) != 0 || old_actions[sig].sa_handler == SIG_IGN) {
            old_actions[sig].sa_handler = SIG_IGN;
            continue;
        }
        action.sa_handler = pass_on;
        sigfillset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace

int run_job_apart(int (*run)(const Job&), const Job& job) {
    report_flush();
    sigset_t all, before;
    sigfillset(&all);
    // no signal between the fork and the handlers that pass it on: it would end this process alone
    sigprocmask(SIG_BLOCK, &all, &before);
    pid_t child = fork();
    if (child <= 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (child < 0) return run(job);
        int status = run(job);
        report_flush();
        exit(status);
    }
    job_process = child;
    static struct sigaction old_actions[NSIG];
    pass_signals_on(old_actions, true);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {}
    pass_signals_on(old_actions, false);
    job_process = 0;
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    int sig = WTERMSIG(raw);
    if (sig != SIGINT) {
        // the job's end is this process's: the terminal was given back by the job
        signal(sig, SIG_DFL);
        raise(sig);
    }
    // the job was stopped within a line (at a question, after ^C): the key's line is its own
    int fd = tty_open();
    if (fd >= 0) tty_write(fd, "\n");
    return 128 + sig;
}

int find_menu_program(const std::string& own_dir, const char* path_list, std::string* program) {
    // With an empty own_dir the path would become "/qvmenu", in the root directory.
    if (!own_dir.empty() && is_program(own_dir + "/" + MENU_PROGRAM)) {
        *program = own_dir + "/" + MENU_PROGRAM;
        return 0;
    }
    std::vector<std::string> dirs;
    split_path_list(path_list, &dirs);
    for (const std::string& dir : dirs) {
        if (is_program(dir + "/" + MENU_PROGRAM)) {
            *program = dir + "/" + MENU_PROGRAM;
            return 0;
        }
    }
    return -1;
}

int return_to_menu(int status) {
    // Output still held must go out before the question; a successful execv would also discard
    // whatever is left in the process's memory.
    report_flush();
    if (ask_key("Press any key to return to the menu...", false) < 0) return status;
    std::string program;
    if (find_menu_program(own_directory(), getenv("PATH"), &program) != 0) {
        report_problem("", "qv.exe: qvmenu not found beside qv.exe or on PATH");
        return status;
    }
    char* const argv[] = { const_cast<char*>(MENU_PROGRAM), nullptr };
    // execv returns only when it fails, so the lines after it need no test.
    execv(program.c_str(), argv);
    report_problem("", "qv.exe: cannot start " + program + ": " + reason_text(errno));
    return status;
}

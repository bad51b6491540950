#include "worker/cleanup.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "worker/tty.h"

namespace {

constexpr int stop_signals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

char watched_temp[PATH_MAX];   // "" when no copy is being written

void on_stop(int sig) {
    tty_restore();
    if (watched_temp[0] != '\0') unlink(watched_temp);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void cleanup_install() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    for (int sig : stop_signals) {
        struct sigaction old;
        // a signal ignored by whoever started us stays ignored
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

void cleanup_watch(const char* temp_path) {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    if (temp_path && strlen(temp_path) < sizeof watched_temp) strcpy(watched_temp, temp_path);
    else watched_temp[0] = '\0';
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

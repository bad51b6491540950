#include "worker/cleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

#include "worker/job.h"
#include "worker/threads.h"
#include "worker/report.h"
#include "worker/tty.h"

namespace {

// Every signal whose default action ends the program, but those a fault raises, and
// SIGPIPE and SIGXFSZ, which the system sends the writer itself (below).
constexpr int stop_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT,
};

thread_local sigset_t held_mask;   // the mask cleanup_release puts back

// The temporary file each thread is writing: one place a thread, the job's own thread's
// too, taken at its first watch and given back when it ends.
constexpr int WATCH_PLACES = 1 + THREADS_MOST + 1;
struct Watched {
    std::atomic<int> dir{ -1 };   // -1 when no copy is being written
    char name[NAME_MAX + 1];
};
Watched watched[WATCH_PLACES];
std::atomic<bool> place_taken[WATCH_PLACES];
std::atomic<bool> ending{ false };   // a stop is cleaning up: no thread writes on

struct OwnPlace {
    int index = -1;
    ~OwnPlace() {
        if (index < 0) return;
        watched[index].dir = -1;
        place_taken[index] = false;
    }
};
thread_local OwnPlace own_place;

int own_watch_place() {
    for (int i = 0; own_place.index < 0 && i < WATCH_PLACES; i++)
        if (!place_taken[i].exchange(true)) own_place.index = i;
    return own_place.index;
}

// What an end that is no ordinary return leaves as it was (async-signal-safe): the terminal,
// and every thread's temporary file. A thread that makes one after this removes it itself.
void clean_up() {
    ending = true;
    tty_restore();
    for (Watched& place : watched) {
        int dir = place.dir;
        if (dir >= 0) unlinkat(dir, place.name, 0);
    }
}

void on_stop(int sig) {
    // the signal raised again ends the program once this returns: till then errno is the program's
    int saved = errno;
    clean_up();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

// No exception is thrown for it: the job ends here, with no signal taken while it cleans up.
void on_out_of_memory() {
    static const char line[] = "qv.exe: out of memory\n";
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    clean_up();
    report_flush_unchecked();
    ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    (void)ignored;
    _exit(STATUS_USAGE);
}

// A pipe whose reader has gone: the system sends SIGPIPE to the writer itself, the write
// fails with EPIPE and the report cleans up and ends the job by SIGPIPE, whether SIGPIPE
// was ignored or not. A file past the size limit: the system sends SIGXFSZ, the write fails
// with EFBIG, and that file alone fails ("file too large"), whichever thread writes it.
// Either sent by someone else ends the program as any stop does.
void on_own_write(int sig, siginfo_t* info, void*) {
    if (info->si_code == SI_USER && info->si_pid == getpid()) return;
    on_stop(sig);
}

void on_continue(int) {
    int saved = errno;
    tty_resume();
    errno = saved;
}

// Catches sig with handler, or with the one that is told who sent it (told), unless
// whoever started us ignores it.
void catch_signal(int sig, void (*handler)(int), void (*told)(int, siginfo_t*, void*) = nullptr) {
    struct sigaction action, old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    memset(&action, 0, sizeof action);
    if (told) action.sa_sigaction = told;
    else action.sa_handler = handler;
    action.sa_flags = told ? SA_SIGINFO : 0;
    // one handler at a time: a second stop waits until the first has cleaned up
    sigfillset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

}  // namespace

void cleanup_install() {
    report_before_exit(clean_up);
    for (int sig : stop_signals) catch_signal(sig, on_stop);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) catch_signal(sig, on_stop);
    catch_signal(SIGCONT, on_continue);
    // caught, not ignored, so that what the worker starts gets their default again
    catch_signal(SIGPIPE, nullptr, on_own_write);
    catch_signal(SIGXFSZ, nullptr, on_own_write);
    std::set_new_handler(on_out_of_memory);
}

void cleanup_watch(int dir, const char* temp_name) {
    int index = own_watch_place();
    if (index < 0) return;
    Watched& place = watched[index];
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    place.dir = -1;
    if (dir >= 0 && temp_name && strlen(temp_name) < sizeof place.name) {
        strcpy(place.name, temp_name);
        place.dir = dir;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // a stop cleaning up on another thread may have passed this place already: the file
    // goes now, and this thread waits for the end
    if (place.dir >= 0 && ending) {
        unlinkat(dir, temp_name, 0);
        for (;;) pause();
    }
}

void cleanup_hold() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &held_mask);
}

void cleanup_release() { pthread_sigmask(SIG_SETMASK, &held_mask, nullptr); }

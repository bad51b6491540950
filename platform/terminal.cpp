#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "common/job_stop.h"

static termios saved_modes;
static int have_saved;
static int raw;
static int utf8 = -1;
static std::string pending;
// The terminal opened once more for writing, without blocking, so that a terminal that takes
// no output cannot hold up the program; -1: standard output is written as it is.
static int writer = -1;
static sigset_t wait_mask;                 // the mask while waiting for a key
static volatile sig_atomic_t end_signal;   // a signal that ends the program, to end by
static volatile sig_atomic_t stop_asked;   // SIGTSTP
static volatile sig_atomic_t changed;      // SIGWINCH or SIGCONT
static volatile sig_atomic_t interrupted;  // SIGINT while output waited for the terminal
static void (*end_hook)(int);

static void note_signal(int sig) {
    if (sig == SIGWINCH || sig == SIGCONT) changed = 1;
    else if (sig == SIGTSTP) stop_asked = 1;
    else if (sig == SIGINT) interrupted = 1;
    else end_signal = sig;
}

// 1 once a signal that ends the program has come: output the terminal does not take at
// once is given up from then on.
static int ending() { return end_signal != 0 || interrupted != 0; }

// The signals noted while waiting for a key: those whose default action ends the program
// (the interrupt aside, whose handler the system installs), a stop, and the two that ask
// for a new picture.
static constexpr int NOTED_SIGNALS[] = {
    // end the program
    SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,
    SIGXCPU, SIGXFSZ,
    // stop it
    SIGTSTP,
    // show the screen anew
    SIGWINCH, SIGCONT,
};
constexpr int NOTED_COUNT = int(sizeof NOTED_SIGNALS / sizeof NOTED_SIGNALS[0]);
// What each noted signal, and the interrupt, did when the program started; the program that
// takes this one's place gets them back, an ignored signal still ignored.
static struct sigaction first_actions[NOTED_COUNT];
static struct sigaction first_interrupt;
static int signals_held;                   // 1 once hold_signals has noted the first actions

// A signal ignored when the program started stays ignored: whoever started it asked for
// that (nohup, a shell's background job). A resize and a resume are always wanted.
static int stays_ignored(int sig, const struct sigaction& first) {
    return first.sa_handler == SIG_IGN && sig != SIGWINCH && sig != SIGCONT;
}

// The signals that would end or stop the program are held back while drawing and
// taken only while it waits for a key, so the screen is never left half drawn.
static void hold_signals() {
    if (signals_held) return;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    for (int sig : NOTED_SIGNALS) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &wait_mask);
    signals_held = 1;
    sigaction(SIGINT, nullptr, &first_interrupt);
    for (int i = 0; i < NOTED_COUNT; ++i) {
        int sig = NOTED_SIGNALS[i];
        sigaction(sig, nullptr, &first_actions[i]);
        if (stays_ignored(sig, first_actions[i])) continue;
        struct sigaction sa {};
        sa.sa_handler = note_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void terminal_set_end_hook(void (*hook)(int)) { end_hook = hook; }

void terminal_suspend() {
    for (int i = 0; i < NOTED_COUNT; ++i) {
        if (NOTED_SIGNALS[i] == SIGTSTP && signals_held && stays_ignored(SIGTSTP, first_actions[i])) return;
    }
    stop_asked = 1;
}

int terminal_open() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return TERMINAL_NOT_A_TTY;
    if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) return TERMINAL_NOT_A_TTY;
    have_saved = 1;
    terminal_utf8();
    hold_signals();
    const char* name = ttyname(STDOUT_FILENO);
    if (writer < 0 && name) writer = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return TERMINAL_OK;
}

int terminal_raw_on() {
    if (raw) return 0;
    if (!have_saved) return -1;
    termios modes = saved_modes;
    modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_oflag &= ~OPOST;
    modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0) return -1;
    raw = 1;
    return 0;
}

// Once a signal is ending the program, the modes come back at once, not after output that
// a terminal which takes none would never drain.
void terminal_restore() {
    terminal_flush();
    if (raw && have_saved) tcsetattr(STDIN_FILENO, ending() ? TCSANOW : TCSADRAIN, &saved_modes);
    raw = 0;
}

int terminal_is_raw() { return raw; }

void terminal_release_signals() {
    if (!signals_held) return;
    for (int i = 0; i < NOTED_COUNT; ++i) sigaction(NOTED_SIGNALS[i], &first_actions[i], nullptr);
    sigaction(SIGINT, &first_interrupt, nullptr);
    sigprocmask(SIG_SETMASK, &wait_mask, nullptr);
    // a signal that came while output waited ends the program here, before another takes its place
    if (end_signal) raise(end_signal);
}

// Acts on a signal noted while waiting: a stop gives the terminal back until the
// program is continued; an end gives it back for good and ends the program by that signal.
// The stop goes to the whole process group, as the terminal's own suspend key sends it, so
// that the shell sees its job stop also where the program runs under another (make run,
// sh -c). The system discards that stop where no shell could continue the program (its
// process group is orphaned, as when it was started without a job-control shell), where
// SIGSTOP would stop it for good.
static int act_on_signals() {
    if (stop_asked) {
        stop_asked = 0;
        if (end_hook) end_hook(0);
        job_stop(1);
        changed = 1;
    }
    if (end_signal) {
        int sig = end_signal;
        if (end_hook) end_hook(sig);
        terminal_release_signals();
        raise(sig);
        _exit(128 + sig);
    }
    return changed ? 1 : 0;
}

int terminal_read(char* buf, int size, int wait_ms) {
    terminal_flush();
    for (;;) {
        // A terminal that cannot be taken again after a stop has gone (closed while the
        // program was stopped): that is a hang-up, not a new picture to wait for.
        if (act_on_signals()) return terminal_raw_on() == 0 ? 0 : -1;
        pollfd fd { STDIN_FILENO, POLLIN, 0 };
        timespec limit { wait_ms / 1000, (wait_ms % 1000) * 1000000L };
        int ready = ppoll(&fd, 1, wait_ms < 0 ? nullptr : &limit, &wait_mask);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) return 0;
        if (!(fd.revents & POLLIN)) return -1;
        ssize_t got = read(STDIN_FILENO, buf, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return got > 0 ? int(got) : -1;
    }
}

int terminal_deliver_interrupt() {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGINT);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    if (now.sa_handler == SIG_DFL && end_hook) end_hook(SIGINT);
    raise(SIGINT);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    if (have_saved) sigprocmask(SIG_BLOCK, &only, nullptr);
    return 0;
}

void terminal_write(const char* bytes, int len) { pending.append(bytes, len); }

// Waits until the terminal takes output again, with the signals that end the program let
// in meanwhile; the interrupt is only noted while it waits, and raised again after, for the
// program's handler to take where signals are taken. Returns 0 when the terminal takes output
// again, -1 once such a signal has come: what is left is given up.
static int wait_for_room() {
    if (ending()) return -1;
    struct sigaction noted {}, program {};
    noted.sa_handler = note_signal;
    sigemptyset(&noted.sa_mask);
    sigaction(SIGINT, &noted, &program);
    pollfd fd { writer, POLLOUT, 0 };
    int failed = ppoll(&fd, 1, nullptr, &wait_mask) < 0 && errno != EINTR;
    sigaction(SIGINT, &program, nullptr);
    if (interrupted && program.sa_handler == SIG_IGN) interrupted = 0;
    if (interrupted) raise(SIGINT);
    return failed || ending() ? -1 : 0;
}

void terminal_flush() {
    size_t done = 0;
    int fd = writer >= 0 ? writer : STDOUT_FILENO;
    while (done < pending.size()) {
        ssize_t put = write(fd, pending.data() + done, pending.size() - done);
        if (put > 0) {
            done += size_t(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EAGAIN && wait_for_room() == 0) continue;
        break;
    }
    pending.clear();
}

int terminal_size(int* rows, int* cols) {
    winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        *rows = 25;
        *cols = 80;
        return -1;
    }
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return 0;
}

int terminal_changed() {
    if (!changed) return 0;
    changed = 0;
    return 1;
}

// The locale's character set as the environment names it (LC_ALL, then LC_CTYPE, then
// LANG), read without loading the locale itself, which would slow the start.
int terminal_utf8() {
    if (utf8 >= 0) return utf8;
    const char* name = nullptr;
    for (const char* var : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        name = std::getenv(var);
        if (name && *name) break;
    }
    utf8 = 0;
    if (name && (strcasestr(name, "UTF-8") || strcasestr(name, "utf8"))) utf8 = 1;
    return utf8;
}

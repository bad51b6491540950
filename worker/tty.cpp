#include "worker/tty.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "common/keys.h"

namespace {

constexpr unsigned char TTY_ESC = 27;

int tty_fd = -2;                       // -2: not opened yet
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t raw_fd = -1;     // the terminal while it is raw, else -1
char resume_text[512];                 // written again when the program goes on after a stop
volatile sig_atomic_t resume_shown = 0;   // resume_text is on the screen: write it again after fg

void write_text(int fd, const char* text) {
    ssize_t ignored = write(fd, text, strlen(text));
    (void)ignored;
}

// Ctrl-Z during a key wait: the terminal as it was while stopped, raw again after fg.
void on_suspend(int) {
    int saved_errno = errno;
    int fd = raw_fd;
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, &saved_mode);
        write_text(fd, "\n");
    }
    struct sigaction stop, ours;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
    raise(SIGTSTP);
    // here again after fg
    sigaction(SIGTSTP, &ours, nullptr);
    if (fd >= 0) {
        tcsetattr(fd, TCSAFLUSH, &raw_mode);
        if (resume_shown) write_text(fd, resume_text);
    }
    errno = saved_errno;
}

// Ctrl-Z during a key wait goes to on_suspend, unless whoever started us ignores it.
// Returns whether it was caught; *old is what to put back.
bool catch_stop(struct sigaction* old) {
    struct sigaction stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = on_suspend;
    sigemptyset(&stop.sa_mask);
    if (sigaction(SIGTSTP, nullptr, old) != 0 || old->sa_handler == SIG_IGN) return false;
    return sigaction(SIGTSTP, &stop, nullptr) == 0;
}

}  // namespace

int tty_open() {
    if (tty_fd == -2) tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty_fd;
}

int tty_read_key(int fd, const std::string& shown, bool show_now) {
    if (tcgetattr(fd, &saved_mode) != 0) return -1;
    raw_mode = saved_mode;
    // Ctrl-C still interrupts; the handler puts the mode back
    raw_mode.c_lflag &= ~(ICANON | ECHO);
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    size_t length = std::min(shown.size(), sizeof resume_text - 1);
    memcpy(resume_text, shown.data(), length);
    resume_text[length] = '\0';
    // caught before the terminal is raw, so that no Ctrl-Z finds it raw and uncaught; the
    // question is written again after fg only once it was on the screen
    resume_shown = !show_now;
    struct sigaction old_stop;
    bool caught = catch_stop(&old_stop);
    raw_fd = fd;
    unsigned char keys[16];
    ssize_t got = -1;
    if (tcsetattr(fd, TCSAFLUSH, &raw_mode) == 0) {
        // shown only now, so that a key typed as soon as it appears is not dropped
        if (show_now) {
            resume_shown = 1;
            tty_write(fd, resume_text);
        }
        // a key's whole sequence arrives in one read
        do got = read(fd, keys, sizeof keys);
        while (got < 0 && errno == EINTR);
        tcsetattr(fd, TCSAFLUSH, &saved_mode);
    }
    raw_fd = -1;
    if (caught) sigaction(SIGTSTP, &old_stop, nullptr);
    if (got <= 0) return -1;
    if (got == 1 || keys[0] != TTY_ESC) return keys[0];
    for (const char* f1 : F1_SEQUENCES)
        if (size_t(got) == strlen(f1) && memcmp(keys, f1, size_t(got)) == 0) return TTY_KEY_F1;
    return TTY_SPECIAL_KEY;
}

void tty_write(int fd, const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        ssize_t put = write(fd, text, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        text += put;
        left -= size_t(put);
    }
}

void tty_restore() {
    if (raw_fd >= 0) tcsetattr(raw_fd, TCSANOW, &saved_mode);
}

void tty_resume() {
    if (raw_fd >= 0) tcsetattr(raw_fd, TCSANOW, &raw_mode);
}

void tty_size(int fd, int* rows, int* cols) {
    struct winsize size;
    memset(&size, 0, sizeof size);
    bool known = fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0;
    *rows = known && size.ws_row > 0 ? size.ws_row : 24;
    *cols = known && size.ws_col > 0 ? size.ws_col : 80;
}

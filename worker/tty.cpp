#include "worker/tty.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr unsigned char TTY_ESC = 27;

int tty_fd = -2;                       // -2: not opened yet
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t raw_fd = -1;     // the terminal while it is raw, else -1

}  // namespace

int tty_open() {
    if (tty_fd == -2) tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty_fd;
}

int tty_read_key(int fd) {
    if (tcgetattr(fd, &saved_mode) != 0) return -1;
    raw_mode = saved_mode;
    // Ctrl-C still interrupts; the handler puts the mode back
    raw_mode.c_lflag &= ~(ICANON | ECHO);
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    raw_fd = fd;
    if (tcsetattr(fd, TCSAFLUSH, &raw_mode) != 0) {
        raw_fd = -1;
        return -1;
    }
    // a key's whole sequence arrives in one read
    unsigned char keys[16];
    ssize_t got;
    do got = read(fd, keys, sizeof keys);
    while (got < 0 && errno == EINTR);
    tcsetattr(fd, TCSAFLUSH, &saved_mode);
    raw_fd = -1;
    if (got <= 0) return -1;
    return got > 1 && keys[0] == TTY_ESC ? TTY_SPECIAL_KEY : keys[0];
}

int tty_read_line(int fd, std::string* line) {
    line->clear();
    for (;;) {
        char c;
        ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return line->empty() ? -1 : 0;
        if (c == '\n') return 0;
        line->push_back(c);
    }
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

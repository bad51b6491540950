#include "worker/line_edit.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <histedit.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "common/keys.h"
#include "worker/threads.h"
#include "worker/tty.h"

namespace {

// Editing keys as terminals send them, beside those the library takes from the terminal's entry.
struct KeyBinding {
    const char* keys;
    const char* command;
};

constexpr KeyBinding key_bindings[] = {
    // Home and End: normal and application mode, VT220, rxvt
    { "\\e[H",  "ed-move-to-beg" },
    { "\\eOH",  "ed-move-to-beg" },
    { "\\e[1~", "ed-move-to-beg" },
    { "\\e[7~", "ed-move-to-beg" },
    { "\\e[F",  "ed-move-to-end" },
    { "\\eOF",  "ed-move-to-end" },
    { "\\e[4~", "ed-move-to-end" },
    { "\\e[8~", "ed-move-to-end" },
    // Del: VT220 and xterm, st with the keypad not in application mode
    { "\\e[3~", "ed-delete-next-char" },
    { "\\e[P",  "ed-delete-next-char" },
    // Ins: VT220 and xterm, st with the keypad not in application mode
    { "\\e[2~", "em-toggle-overwrite" },
    { "\\e[4h", "em-toggle-overwrite" },
    // Ctrl-U wipes the whole line, wherever the cursor is
    { "^U",     "em-kill-line" },
};

std::string current_prompt;
LineEditHelp current_help = nullptr;
int current_fd = -1;

TtyInput input;     // what the terminal sent that the editor has not taken yet

const char* prompt_text(EditLine*) { return current_prompt.c_str(); }

// Redraws the line after a stop or a resize, then waits for the terminal's next bytes (unless
// now: a paste's read times its own wait). Ctrl-Z and a resize are let in only during the
// wait, so one that came while the editor was busy is redrawn for here, never missed by a
// wait that began after it. Returns 0, or -1 with errno (EINTR: a signal came meanwhile).
int wait_typed(EditLine* el, bool now) {
    sigset_t block, open;
    sigemptyset(&block);
    sigaddset(&block, SIGTSTP);
    sigaddset(&block, SIGWINCH);
    sigprocmask(SIG_BLOCK, &block, &open);
    if (tty_line_resized()) el_resize(el);
    if (tty_line_resumed()) el_set(el, EL_REFRESH);
    struct pollfd ready = { current_fd, POLLIN, 0 };
    int got = now ? 1 : ppoll(&ready, 1, nullptr, &open);
    int err = errno;
    sigprocmask(SIG_SETMASK, &open, nullptr);
    errno = err;
    return got > 0 ? 0 : -1;
}

// The editor's characters, a byte at a time as it reads them itself: what is typed, and a
// paste's first line typed as text with the marks taken out.
int read_char(EditLine* el, wchar_t* c) {
    for (;;) {
        std::string& typed = input.keys;
        if (!typed.empty()) {
            mbstate_t state {};
            size_t length = mbrtowc(c, typed.data(), typed.size(), &state);
            if (length == size_t(-1)) {
                // no character of the locale: dropped, as the editor drops it
                typed.erase(0, 1);
                continue;
            }
            if (length != size_t(-2)) {
                typed.erase(0, length == 0 ? 1 : length);
                return 1;
            }
        }
        // a byte at a time: what follows the line's end is the next prompt's
        char byte;
        if (wait_typed(el, tty_input_wait_ms(input) >= 0) == 0 && tty_read_typed(current_fd, &input, &byte, 1) >= 0)
            continue;
        if (errno != EINTR) return errno == 0 ? 0 : -1;
    }
}

unsigned char on_help_key(EditLine*, int) {
    if (!current_help) return CC_REFRESH_BEEP;
    tty_write(current_fd, "\n");
    current_help(current_fd);
    return CC_REDISPLAY;
}

// The editor on the terminal, made once: it keeps its streams for the life of the program.
EditLine* editor(int fd) {
    static EditLine* el = nullptr;
    if (el) return el;
    FILE* in = fdopen(dup(fd), "r");
    FILE* out = fdopen(dup(fd), "w");
    if (!in || !out) return nullptr;
    el = el_init("qv.exe", in, out, out);
    if (!el) return nullptr;
    el_set(el, EL_EDITOR, "emacs");
    // the signals are the terminal module's, as at a key wait: the library would set its
    // handlers again after a signal only in its own reading
    el_set(el, EL_SIGNAL, 0);
    el_set(el, EL_GETCFN, read_char);
    el_set(el, EL_PROMPT, prompt_text);
    el_set(el, EL_ADDFN, "qv-help", "show the help topic of the function", on_help_key);
    for (const char* f1 : F1_SEQUENCES) {
        std::string keys = f1[0] == '\x1b' ? "\\e" + std::string(f1 + 1) : f1;
        el_set(el, EL_BIND, keys.c_str(), "qv-help", nullptr);
    }
    for (const KeyBinding& binding : key_bindings) el_set(el, EL_BIND, binding.keys, binding.command, nullptr);
    // the keypad in application mode types its characters, Enter ends the line
    for (const KeypadKey& pad : KEYPAD_KEYS) {
        std::string keys = "\\e" + std::string(pad.bytes + 1);
        std::string typed = pad.typed == '\r' ? "^M" : std::string(1, pad.typed);
        el_set(el, EL_BIND, "-s", keys.c_str(), typed.c_str(), nullptr);
    }
    return el;
}

}  // namespace

int line_edit_read(int fd, const std::string& prompt, LineEditHelp on_f1, std::string* line) {
    require_job_thread("line_edit_read");
    EditLine* el = editor(fd);
    if (!el) return -1;
    current_prompt = prompt;
    current_help = on_f1;
    current_fd = fd;
    // keys typed as soon as the prompt shows are the editor's, not echoed by the terminal
    struct termios saved, quiet;
    bool modes = tcgetattr(fd, &saved) == 0;
    quiet = saved;
    quiet.c_lflag &= ~(ECHO | ICANON);
    // given back as it is now at the end, a signal and a stop
    tty_line_start(fd);
    if (modes) tcsetattr(fd, TCSANOW, &quiet);
    input = tty_input(true);
    int count = 0;
    const char* got = el_gets(el, &count);
    tty_line_end(fd);
    if (!got) return -1;
    line->assign(got, size_t(count));
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return 0;
}

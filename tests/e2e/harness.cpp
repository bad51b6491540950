/*
 * Runs a program on a pseudo-terminal, feeds what it writes to a libvterm screen, and lets a test
 * type to it and read back text, colours, cursor and timings. Program output reaches the screen
 * through term_pump, and the waits for text, silence or exit pump until their condition holds or
 * their deadline passes. Keys, paste marks and the screen's own replies go back over the same
 * master descriptor. A Term runs one program at a time: term_stop comes before the next
 * term_start, and the screen can be read only between the two.
 */
#include "tests/e2e/harness.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

extern char** environ;

using Clock = std::chrono::steady_clock;

// The most one pump reads, so that a program that never stops writing cannot hold it.
constexpr int TERM_PUMP_LIMIT = 64 * 1024;
// How long a key write may wait for the program to make room.
constexpr int TERM_SEND_WAIT_MS = 2000;
// After the program's exit, how long a pause in the output counts as its end.
constexpr int TERM_EXIT_DRAIN_MS = 50;

// PC colour order to ANSI colour order; the mapping is its own inverse.
constexpr int TERM_PC_TO_ANSI[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };

// Signals a test runner may have set aside; the program gets the ordinary ones.
constexpr int TERM_RESET_SIGNALS[] = { SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE,
                                       SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH };

// The variables that would override the terminal's own size.
constexpr const char* TERM_DROPPED_ENV[] = { "COLUMNS", "LINES" };

// Never negative, because poll takes a negative timeout as "wait for ever". Less than a whole
// millisecond also counts as 0, which callers treat as time up.
static int ms_left(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

static int on_bell(void* user)
{
    static_cast<Term*>(user)->bells++;
    return 1;
}

static int on_termprop(VTermProp prop, VTermValue* val, void* user)
{
    Term* t = static_cast<Term*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
        t->cursor_visible = val->boolean;
    else if (prop == VTERM_PROP_CURSORBLINK)
        t->cursor_blink = val->boolean;
    else if (prop == VTERM_PROP_CURSORSHAPE)
        t->cursor_shape = val->number;
    return 1;
}

// Answers to the program's queries (cursor position, device attributes) go back as a terminal's would.
static void on_output(const char* bytes, size_t len, void* user)
{
    Term* t = static_cast<Term*>(user);
    if (t->master_fd >= 0 && write(t->master_fd, bytes, len) < 0)
        return;
}

// The slots go by position: the fourth takes property changes, the fifth the bell. A null slot is
// an event not asked for.
static const VTermScreenCallbacks TERM_SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, on_termprop, on_bell, nullptr, nullptr, nullptr,
};

static void screen_open(Term* t, int rows, int cols)
{
    t->rows = rows;
    t->cols = cols;
    t->vt = vterm_new(rows, cols);
    vterm_set_utf8(t->vt, 1);
    vterm_output_set_callback(t->vt, on_output, t);
    t->screen = vterm_obtain_screen(t->vt);
    vterm_screen_set_callbacks(t->screen, &TERM_SCREEN_CALLBACKS, t);
    // Bold must not alter the colour index here, because term_cell_attr adds the bright bit for
    // bold itself.
    vterm_state_set_bold_highbright(vterm_obtain_state(t->vt), 0);
    // The callbacks are set before this reset, so the cursor properties it establishes already
    // arrive in the Term.
    vterm_screen_reset(t->screen, 1);
}

// Removes the variable and, unless value is null, appends it anew. The "=" is part of the match,
// so setting TERM leaves TERMINFO alone.
static void env_set(std::vector<std::string>* env, const std::string& name, const std::string* value)
{
    std::string prefix = name + "=";
    for (size_t i = 0; i < env->size(); i++) {
        if ((*env)[i].compare(0, prefix.size(), prefix) == 0) {
            env->erase(env->begin() + long(i));
            break;
        }
    }
    if (value)
        env->push_back(prefix + *value);
}

// This process's environment with the terminal's variables and the caller's changes.
static std::vector<std::string> env_for_program(const std::vector<std::string>& env_extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        env.push_back(*e);
    for (const char* name : TERM_DROPPED_ENV)
        env_set(&env, name, nullptr);
    const std::string term = "xterm-256color", utf8 = "C.UTF-8";
    env_set(&env, "TERM", &term);
    env_set(&env, "LANG", &utf8);
    env_set(&env, "LC_ALL", &utf8);
    // The caller's entries come last and so win over the settings above. "-NAME" removes,
    // "NAME=value" sets, and an entry with neither form is ignored. The split is at the first "=",
    // so a value may contain more of them.
    for (const std::string& entry : env_extra) {
        size_t eq = entry.find('=');
        if (!entry.empty() && entry[0] == '-') {
            env_set(&env, entry.substr(1), nullptr);
        } else if (eq != std::string::npos) {
            std::string value = entry.substr(eq + 1);
            env_set(&env, entry.substr(0, eq), &value);
        }
    }
    return env;
}

// The pointers lead into the strings' own buffers, so the vector must outlive them and stay
// unchanged. The null at the end is what execve stops at.
static std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the child: the program's signals, directory and image. On failure errno goes back
// through report_fd, which an exec that works closes unwritten.
[[noreturn]] static void child_exec(const char* program, char* const* argv, char* const* envp,
                                    const char* cwd, int report_fd)
{
    // Ignored signals and the blocked mask both survive an exec, so they have to be put back here.
    for (int sig : TERM_RESET_SIGNALS)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!cwd || chdir(cwd) == 0)
        execve(program, argv, envp);
    // Reached when chdir or execve failed; errno is saved before another call can change it.
    int err = errno;
    if (write(report_fd, &err, sizeof err) < 0)
        _exit(127);
    // _exit skips the exit handlers and stdio buffers that the child inherited from the test
    // process.
    _exit(127);
}

// Waits for the exec's report. Returns 0 when the program runs, -1 when it could not start.
static int read_exec_report(int report_fd)
{
    // The read blocks until the child reports or its exec closes the pipe. No bytes means the
    // program runs; any bytes are an errno, of which only the fact of failure is passed on.
    int err = 0;
    ssize_t n;
    do {
        n = read(report_fd, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report_fd);
    return n > 0 ? -1 : 0;
}

// A record as a fresh one, for a Term that ran a program before.
static void term_clear(Term* t)
{
    t->pid = -1;
    t->reaped = 0;
    t->exit_status = -1;
    t->at_eof = 0;
    t->bytes_read = 0;
    t->output.clear();
    t->bells = 0;
    t->cursor_visible = 1;
    t->cursor_blink = 1;
    t->cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    t->exited = {};
    t->held_sequence.clear();
    t->pen_sgr.clear();
    t->output.clear();
}

// Returns 0 once the exec has worked and -1 when the pipe, the fork or the exec fails. After -1
// the Term has no open master, so it can be started again.
int term_start(Term* t, const char* program, const std::vector<std::string>& args,
               const std::vector<std::string>& env_extra, const char* cwd, int rows, int cols)
{
    assert(t->master_fd < 0 && "a Term runs one program at a time");
    // The argument and environment strings are built before the fork, which leaves the child only
    // its signals, folder and exec to deal with.
    std::vector<std::string> argv_strings = { program };
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = env_for_program(env_extra);
    std::vector<char*> argv = c_strings(argv_strings), envp = c_strings(env_strings);
    int report[2];
    // Close-on-exec is the success signal: a working exec shuts the child's end and the parent's
    // read comes to its end.
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    struct winsize size = {};
    size.ws_row = (unsigned short)rows;
    size.ws_col = (unsigned short)cols;
    term_clear(t);
    t->started = t->last_output = Clock::now();
    t->pid = forkpty(&t->master_fd, nullptr, nullptr, &size);
    if (t->pid == 0)
        child_exec(program, argv.data(), envp.data(), cwd, report[1]);
    // With this copy of the write end still open, read_exec_report would never see the pipe close.
    close(report[1]);
    if (t->pid < 0) {
        close(report[0]);
        t->master_fd = -1;
        return -1;
    }
    // Close-on-exec keeps programs started later from holding this terminal open. Non-blocking
    // mode lets term_pump read until nothing is left and term_send bound its wait.
    fcntl(t->master_fd, F_SETFD, FD_CLOEXEC);
    fcntl(t->master_fd, F_SETFL, fcntl(t->master_fd, F_GETFL) | O_NONBLOCK);
    screen_open(t, rows, cols);
    if (read_exec_report(report[0]) != 0) {
        term_stop(t);
        return -1;
    }
    return 0;
}

// Death by a signal is given as 128 plus its number, as shells do: SIGKILL, 9, becomes 137.
static void note_exit(Term* t, int wait_status)
{
    t->reaped = 1;
    t->exited = Clock::now();
    if (WIFEXITED(wait_status))
        t->exit_status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        t->exit_status = 128 + WTERMSIG(wait_status);
}

// Kills the program if its exit has not been collected, then releases the terminal and the screen.
// A second call finds nothing left to do. The raw output, counters and exit status stay readable
// until the next term_start.
void term_stop(Term* t)
{
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (t->pid > 0 && !t->reaped) {
        kill(t->pid, SIGKILL);
        int wait_status = 0;
        while (waitpid(t->pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
        note_exit(t, wait_status);
    }
    if (t->master_fd >= 0)
        close(t->master_fd);
    t->master_fd = -1;
    if (t->vt)
        vterm_free(t->vt);
    t->vt = nullptr;
    t->screen = nullptr;
}

// Sends all the bytes, going on after partial writes. On -1 some of them may already have reached
// the program.
int term_send(Term* t, const std::string& bytes)
{
    if (t->master_fd < 0)
        return -1;
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = write(t->master_fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return -1;
        // The terminal's input queue is full; wait for the program to read, but not for ever.
        struct pollfd p = { t->master_fd, POLLOUT, 0 };
        if (poll(&p, 1, TERM_SEND_WAIT_MS) <= 0)
            return -1;
    }
    return 0;
}

// libvterm sends the marks only if the program has switched bracketed paste on; otherwise the text
// arrives bare, like typing.
int term_paste(Term* t, const std::string& text)
{
    if (t->master_fd < 0)
        return -1;
    // the marks go out through on_output
    vterm_keyboard_start_paste(t->vt);
    int sent = term_send(t, text);
    vterm_keyboard_end_paste(t->vt);
    return sent;
}

// One whole CSI sequence on its way to the screen: an erase is made in the terminal's own
// colours, and the pen set again after it.
static void pass_csi(Term* t, const std::string& seq, std::string* out)
{
    char final = seq.back();
    // A private sequence such as ESC[?25l has meanings of its own for the final letter, so it is
    // passed on untouched.
    bool is_private = seq.size() > 2 && (seq[2] == '?' || seq[2] == '>');
    if (final == 'm') {
        // The pen is kept as the colour sequences since the last reset. ESC[0;31m has the
        // parameters "0;31" and replaces pen_sgr; a following ESC[1m is appended, so replaying
        // pen_sgr gives bold red again.
        std::string params = seq.substr(2, seq.size() - 3);
        if (params.empty() || params == "0" || params.rfind("0;", 0) == 0)
            t->pen_sgr = seq;
        else
            t->pen_sgr += seq;
        out->append(seq);
    } else if (!is_private && std::strchr("KJXMLSTP@", final)) {
        // Under a pen of ESC[44m, ESC[K goes out as ESC[m ESC[K ESC[44m: the cleared cells get the
        // default background instead of blue, and later text is blue-backed again.
        out->append("\x1b[m" + seq + t->pen_sgr);
    } else {
        out->append(seq);
    }
}

// The program's output as a terminal without bce takes it.
static void erase_in_own_colours(Term* t, const char* bytes, int len, std::string* out)
{
    // Held in the Term because a read can end in the middle of a sequence; the next chunk then
    // carries on from there. Empty means plain text.
    std::string& seq = t->held_sequence;
    for (int i = 0; i < len; ++i) {
        unsigned char ch = static_cast<unsigned char>(bytes[i]);
        if (seq.empty()) {
            if (ch == 0x1b)
                seq.push_back(char(ch));
            else
                out->push_back(char(ch));
            continue;
        }
        seq.push_back(char(ch));
        bool csi = seq[1] == '[';
        bool intermediate = ch >= 0x20 && ch <= 0x2f;
        // After ESC, "[" opens a CSI sequence and a byte from 0x20 to 0x2f an escape with more to
        // come, such as ESC ( B. Any other second byte completes the escape.
        if (seq.size() == 2 && (csi || intermediate))
            continue;
        if (!csi && intermediate)
            continue;
        // Parameters run on until a final byte from 0x40 to 0x7e: in ESC[1;31m that is the m.
        if (csi && !(ch >= 0x40 && ch <= 0x7e))
            continue;
        if (csi)
            pass_csi(t, seq, out);
        else
            out->append(seq);
        seq.clear();
    }
}

static void feed_screen(Term* t, const char* bytes, int len)
{
    // The record keeps the bytes as the program wrote them, before any rewriting of erases.
    t->output.append(bytes, size_t(len));
    if (t->erase_in_own_colours) {
        std::string filtered;
        erase_in_own_colours(t, bytes, len, &filtered);
        vterm_input_write(t->vt, filtered.data(), filtered.size());
    } else {
        vterm_input_write(t->vt, bytes, size_t(len));
    }
    vterm_screen_flush_damage(t->screen);
    t->bytes_read += len;
    t->last_output = Clock::now();
}

// Draws on the screen behind the program's back: the bytes enter neither output nor the byte count
// and don't move the time of the last output.
void term_scribble(Term* t, const std::string& bytes)
{
    vterm_input_write(t->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(t->screen);
}

// Returns the number of bytes fed to the screen, 0 when none came within wait_ms, and -1 when the
// output has ended or the Term is not running.
int term_pump(Term* t, int wait_ms)
{
    if (t->master_fd < 0 || t->at_eof)
        return -1;
    struct pollfd p = { t->master_fd, POLLIN, 0 };
    if (poll(&p, 1, wait_ms) <= 0)
        return 0;
    char chunk[4096];
    int total = 0;
    // The limit is tested before a read, so a pump may pass it by less than one chunk: at 65535
    // bytes another 4096 can still be taken.
    while (total < TERM_PUMP_LIMIT) {
        ssize_t n = read(t->master_fd, chunk, sizeof chunk);
        if (n > 0) {
            feed_screen(t, chunk, int(n));
            total += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // Linux gives EIO once the program's side is closed and everything was read.
        t->at_eof = 1;
        // Bytes read before the end are still reported; the next call then returns -1 through
        // at_eof.
        return total > 0 ? total : -1;
    }
    return total;
}

// Asks ready before the first pump, so a condition that already holds succeeds even with a timeout
// of 0. Returns 0 when it holds, -1 otherwise.
int term_wait(Term* t, const std::function<bool(Term*)>& ready, int timeout_ms)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (ready(t))
            return 0;
        int left = ms_left(deadline);
        if (left == 0)
            return -1;
        // With the output ended the screen can't change any more, so this answer is final.
        if (term_pump(t, left) < 0)
            return ready(t) ? 0 : -1;
    }
}

static bool row_has_text(const Term* t, int row, const std::string& text)
{
    return term_row_text(t, row).find(text) != std::string::npos;
}

// Rows count from 0, and a negative row searches each of them. Text that wraps from one row to the
// next is not found.
int term_wait_text(Term* t, int row, const std::string& text, int timeout_ms)
{
    return term_wait(t, [row, &text](Term* term) {
        if (row >= 0)
            return row_has_text(term, row, text);
        for (int r = 0; r < term->rows; r++)
            if (row_has_text(term, r, text))
                return true;
        return false;
    }, timeout_ms);
}

// Collects the program's exit if it has come. Returns 0 once collected, -1 while it runs.
static int try_reap(Term* t)
{
    if (t->reaped)
        return 0;
    if (t->pid <= 0)
        return -1;
    int wait_status = 0;
    if (waitpid(t->pid, &wait_status, WNOHANG) != t->pid)
        return -1;
    note_exit(t, wait_status);
    return 0;
}

// Keeps pumping while it waits, because a program blocked on a full terminal would never get to
// its exit. On a timeout it returns -1, leaves status unset and lets the program run on.
int term_wait_exit(Term* t, int timeout_ms, int* status)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (try_reap(t) != 0) {
        int left = ms_left(deadline);
        if (left == 0)
            return -1;
        // The hang-up of the program's side wakes the pump; the exit itself comes just after.
        if (t->at_eof)
            poll(nullptr, 0, 1);
        else
            term_pump(t, left < 10 ? left : 10);
    }
    // The rest of the output: to its end, or to a pause when another process keeps the terminal open.
    while (term_pump(t, TERM_EXIT_DRAIN_MS) > 0) {
    }
    if (status)
        *status = t->exit_status;
    return 0;
}

// Returns 0 after quiet_ms without output, 1 when the output ends first and -1 at the timeout.
// Silence counts from the call or from the latest output: with quiet_ms 100 and a write at 80 ms,
// success comes at about 180 ms.
int term_quiet(Term* t, int quiet_ms, int timeout_ms)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Clock::time_point quiet_from = Clock::now();
    for (;;) {
        Clock::time_point quiet_until = quiet_from + std::chrono::milliseconds(quiet_ms);
        if (Clock::now() >= quiet_until)
            return 0;
        int left = ms_left(deadline);
        if (left == 0)
            return -1;
        // Sleeps to the nearer of the two limits, so neither is overrun by the other.
        int wait = ms_left(quiet_until);
        int n = term_pump(t, wait < left ? wait : left);
        if (n < 0)
            return 1;
        if (n > 0)
            quiet_from = Clock::now();
    }
}

static VTermScreenCell screen_cell(const Term* t, int row, int col)
{
    assert(t->screen && row >= 0 && row < t->rows && col >= 0 && col < t->cols);
    VTermScreenCell cell = {};
    vterm_screen_get_cell(t->screen, VTermPos{ row, col }, &cell);
    return cell;
}

// U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits, 0x29, give
// 0xA9.
static void append_utf8(std::string* out, uint32_t c)
{
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// Blanks up to the right edge are kept, so a row of 80 single-width cells gives 80 characters, and
// an offset in plain ASCII text equals its column.
std::string term_row_text(const Term* t, int row)
{
    std::string text;
    for (int col = 0; col < t->cols; col++) {
        VTermScreenCell cell = screen_cell(t, row, col);
        // The right half of a wide character holds no character of its own.
        if (cell.chars[0] == uint32_t(-1))
            continue;
        if (cell.chars[0] == 0)
            text.push_back(' ');
        // One cell can hold a base character followed by its combining marks.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; i++)
            append_utf8(&text, cell.chars[i]);
    }
    return text;
}

// Both rows are included; line breaks stand between rows, with none after the last.
std::string term_screen_text(const Term* t, int top, int bottom)
{
    std::string text;
    for (int row = top; row <= bottom; row++) {
        if (row > top)
            text.push_back('\n');
        text += term_row_text(t, row);
    }
    return text;
}

// A libvterm colour as a PC colour 0-15; -1 for one outside the sixteen.
static int pc_colour(const VTermColor& c, int default_colour)
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return default_colour;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx >= 16)
        return -1;
    // The low three bits go through the table and the bright bit is kept: index 1 becomes 4, and
    // index 9 becomes 4 | 8 = 12.
    return TERM_PC_TO_ANSI[c.indexed.idx & 7] | (c.indexed.idx >= 8 ? 8 : 0);
}

// Packs a cell as a PC attribute byte: foreground in bits 0-3, background in bits 4-6, blink in
// bit 7. Bold white on blue is 15 | 1 << 4 = 0x1F. Returns -1 when either colour is outside the
// sixteen.
int term_cell_attr(const Term* t, int row, int col)
{
    VTermScreenCell cell = screen_cell(t, row, col);
    int fg = pc_colour(cell.fg, 7);
    int bg = pc_colour(cell.bg, 0);
    if (fg < 0 || bg < 0)
        return -1;
    if (cell.attrs.bold)
        fg |= 8;
    // Swapping comes after bold, so the bright bit moves to the background, whose three bits don't
    // hold it: default colours reversed give 0x70, bold or not.
    if (cell.attrs.reverse) {
        int was_fg = fg;
        fg = bg;
        bg = was_fg;
    }
    return (fg & 0x0F) | ((bg & 0x07) << 4) | (cell.attrs.blink ? 0x80 : 0);
}

uint32_t term_cell_char(const Term* t, int row, int col)
{
    VTermScreenCell cell = screen_cell(t, row, col);
    // Gives only the first code of a cell. The right half of a wide character comes back as
    // uint32_t(-1), unlike in term_row_text, which skips it.
    return cell.chars[0] == 0 ? ' ' : cell.chars[0];
}

void term_cursor(const Term* t, int* row, int* col)
{
    VTermPos pos = {};
    vterm_state_get_cursorpos(vterm_obtain_state(t->vt), &pos);
    *row = pos.row;
    *col = pos.col;
}

Pos term_cursor_pos(const Term* t) {
    Pos p {};
    term_cursor(t, &p.row, &p.col);
    return p;
}

// These report the state as of the last pump and read nothing new from the program.
int term_cursor_visible(const Term* t) { return t->cursor_visible; }
int term_cursor_blink(const Term* t) { return t->cursor_blink; }
int term_cursor_shape(const Term* t) { return t->cursor_shape; }
int term_bells(const Term* t) { return t->bells; }
long term_bytes(const Term* t) { return t->bytes_read; }

long term_elapsed_us(const Term* t)
{
    return long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t->started).count());
}

// Measures to the moment the exit was collected by term_wait_exit or term_stop, which can be later
// than the exit itself; -1 until then.
long term_exit_us(const Term* t)
{
    if (!t->reaped)
        return -1;
    return long(std::chrono::duration_cast<std::chrono::microseconds>(t->exited - t->started).count());
}

// Stays 0 until the first output, since term_start sets both times to the same instant.
long term_last_output_us(const Term* t)
{
    return long(std::chrono::duration_cast<std::chrono::microseconds>(t->last_output - t->started).count());
}

int term_tcgetattr(const Term* t, struct termios* out)
{
    // On Linux the master reports the modes the program set on its side.
    if (t->master_fd < 0 || tcgetattr(t->master_fd, out) != 0)
        return -1;
    return 0;
}

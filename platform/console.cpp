#include "platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/display.h"
#include "platform/keys.h"
#include "platform/terminal.h"

static int attached;
static std::deque<unsigned char> ready;   // bytes as the PC's keyboard gives them
static KeyInput typed;                    // terminal bytes not yet decoded
static std::deque<std::string> pastes;    // the texts of the pastes queued in ready
static std::string last_paste;            // the text of the paste read last
static void (*hangup_hook)();
static void (*read_hook)();
static int after_lead;                    // 1: the last byte read was an extended key's 0

void console_attach_terminal(int on) { attached = on; }
void console_set_hangup_hook(void (*hook)()) { hangup_hook = hook; }
void console_set_read_hook(void (*hook)()) { read_hook = hook; }

void console_script(const char* bytes, int len) {
    for (int i = 0; i < len; ++i) ready.push_back(static_cast<unsigned char>(bytes[i]));
}

void console_script_key(int keycode) {
    if (keycode >= KEY_EXTENDED) {
        ready.push_back(0);
        ready.push_back(static_cast<unsigned char>(keycode - KEY_EXTENDED));
    } else {
        ready.push_back(static_cast<unsigned char>(keycode));
    }
}

void console_script_paste(const char* text, int len) {
    pastes.emplace_back(text, size_t(len));
    console_script_key(KEY_PASTE);
}

const std::string& console_paste() { return last_paste; }

int console_script_left() { return int(ready.size()); }

static void hang_up() {
    if (hangup_hook) hangup_hook();
    std::_Exit(129);
}

// Queues a key from the terminal for the system; returns 1 when it was queued. Ctrl-L and
// Ctrl-Z are the platform's own (repaint, suspend), and while the terminal is too small
// for the display every key but Ctrl-C is dropped: the user cannot see what it would do.
static int take_key(KeyCode key) {
    if (key == KEY_CTRL_L) {
        display_repaint();
        return 0;
    }
    if (key == KEY_CTRL_Z) {
        terminal_suspend();
        return 0;
    }
    if (display_showing_notice() && key != KEY_CTRL_C) return 0;
    console_script_key(key);
    return 1;
}

// Queues what the decoder gave, a key or a paste; returns 1 when it was queued.
static int take_input(int given, KeyCode key) {
    if (given == KEYS_INPUT_KEY) return take_key(key);
    if (given != KEYS_INPUT_PASTE || display_showing_notice()) return 0;
    console_script_paste(typed.pasted.data(), int(typed.pasted.size()));
    return 1;
}

// Decodes what the terminal has sent into key bytes; returns 1 when a key came.
static int decode_typed() {
    KeyCode key = 0;
    for (int given; (given = keys_input_next(&typed, &key)) != KEYS_INPUT_NONE;) {
        if (take_input(given, key)) return 1;
    }
    return 0;
}

// Waits for the terminal's next key and queues its bytes.
static void wait_for_key() {
    char buf[256];
    while (ready.empty()) {
        if (decode_typed()) return;
        display_show();
        int wait_ms = keys_input_wait_ms(&typed);
        int got = terminal_read(buf, sizeof buf, wait_ms);
        if (got < 0) hang_up();
        if (got > 0) {
            keys_input_add(&typed, buf, got);
            continue;
        }
        if (wait_ms < 0) continue;             // a resize or a resume: shown anew above
        // Nothing more came: a lone Esc, the broken start of a sequence or character, a paste
        // without its end.
        KeyCode key = 0;
        int given = keys_input_pause(&typed, &key);
        take_input(given, key);
    }
}

int console_getch() {
    if (read_hook) read_hook();
    if (ready.empty()) {
        if (!attached) {
            std::fprintf(stderr, "console: a key was read but the key script is empty\n");
            std::abort();
        }
        wait_for_key();
    }
    int ch = ready.front();
    ready.pop_front();
    // Ctrl-C is the break key: its handler runs where the key is read. The byte after a 0
    // is a scan code, never a key of its own: Ctrl-@ (0, 3) is no Ctrl-C.
    int is_scan_code = after_lead;
    after_lead = !is_scan_code && ch == 0;
    if (is_scan_code && ch == KEY_PASTE - KEY_EXTENDED && !pastes.empty()) {
        last_paste = pastes.front();
        pastes.pop_front();
    }
    if (ch == KEY_CTRL_C && !is_scan_code) terminal_deliver_interrupt();
    return ch;
}

// The console device's output of one character: a tab goes to the next multiple of 8.
static void console_put(int ch) {
    if (ch == '\t') {
        int row = 0, col = 0;
        do {
            display_teletype(' ');
            display_get_cursor(&row, &col, nullptr, nullptr);
        } while (col % 8 != 0);
        return;
    }
    display_teletype(ch);
}

void console_direct(int ch) { console_put(ch & 0xFF); }

void console_write(const char* text, int len) {
    for (int i = 0; i < len; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') display_teletype('\r');
        console_put(ch);
    }
}

int console_vprintf(const char* format, va_list args) {
    char small[512];
    va_list again;
    va_copy(again, args);
    int len = std::vsnprintf(small, sizeof small, format, args);
    if (len < 0) {
        va_end(again);
        return len;
    }
    if (len < int(sizeof small)) {
        console_write(small, len);
    } else {
        std::string big(size_t(len) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        console_write(big.data(), len);
    }
    va_end(again);
    return len;
}

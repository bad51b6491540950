#include "platform/keys.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "common/keys.h"
#include "platform/cp437.h"
#include "platform/profile.h"
#include "platform/utf8.h"

struct KeyRow {
    const char* bytes;
    KeyCode key;
};

static constexpr KeyRow BUILT_IN_KEYS[] = {
    // cursor keys: xterm normal and application mode
    { "\x1b[A",   KEY_UP },
    { "\x1bOA",   KEY_UP },
    { "\x1b[B",   KEY_DOWN },
    { "\x1bOB",   KEY_DOWN },
    { "\x1b[C",   KEY_RIGHT },
    { "\x1bOC",   KEY_RIGHT },
    { "\x1b[D",   KEY_LEFT },
    { "\x1bOD",   KEY_LEFT },
    // Home and End: xterm normal and application mode
    { "\x1b[H",   KEY_HOME },
    { "\x1bOH",   KEY_HOME },
    { "\x1b[F",   KEY_END },
    { "\x1bOF",   KEY_END },
    // editing keypad: xterm, VT220 (Find is Home, Select is End), Linux console
    { "\x1b[1~",  KEY_HOME },
    { "\x1b[2~",  KEY_INS },
    { "\x1b[3~",  KEY_DEL },
    { "\x1b[4~",  KEY_END },
    { "\x1b[5~",  KEY_PGUP },
    { "\x1b[6~",  KEY_PGDN },
    // F1-F4: xterm and VT220 PF1-PF4
    { "\x1bOP",   KEY_F1 },
    { "\x1bOQ",   KEY_F2 },
    { "\x1bOR",   KEY_F3 },
    { "\x1bOS",   KEY_F4 },
    // F1-F12: xterm, VT220 and rxvt tilde form (there is no 16~ key)
    { "\x1b[11~", KEY_F1 },
    { "\x1b[12~", KEY_F2 },
    { "\x1b[13~", KEY_F3 },
    { "\x1b[14~", KEY_F4 },
    { "\x1b[15~", KEY_F5 },
    { "\x1b[17~", KEY_F6 },
    { "\x1b[18~", KEY_F7 },
    { "\x1b[19~", KEY_F8 },
    { "\x1b[20~", KEY_F9 },
    { "\x1b[21~", KEY_F10 },
    { "\x1b[23~", KEY_F11 },
    { "\x1b[24~", KEY_F12 },
    // Shift-Tab: xterm, rxvt, Linux console
    { "\x1b[Z",   KEY_SHIFT_TAB },
    // rxvt: Home and End
    { "\x1b[7~",  KEY_HOME },
    { "\x1b[8~",  KEY_END },
    // rxvt: shifted keys, which the PC gives as the plain key
    { "\x1b[a",   KEY_UP },
    { "\x1b[b",   KEY_DOWN },
    { "\x1b[c",   KEY_RIGHT },
    { "\x1b[d",   KEY_LEFT },
    { "\x1b[2$",  KEY_INS },
    { "\x1b[3$",  KEY_DEL },
    { "\x1b[5$",  KEY_PGUP },
    { "\x1b[6$",  KEY_PGDN },
    { "\x1b[7$",  KEY_HOME },
    { "\x1b[8$",  KEY_END },
    // rxvt: keys with Ctrl
    { "\x1bOa",   KEY_UP },
    { "\x1bOb",   KEY_DOWN },
    { "\x1bOc",   KEY_CTRL_RIGHT },
    { "\x1bOd",   KEY_CTRL_LEFT },
    { "\x1b[2^",  KEY_INS },
    { "\x1b[3^",  KEY_DEL },
    { "\x1b[5^",  KEY_CTRL_PGUP },
    { "\x1b[6^",  KEY_CTRL_PGDN },
    { "\x1b[7^",  KEY_CTRL_HOME },
    { "\x1b[8^",  KEY_CTRL_END },
    // Linux console: F1-F5
    { "\x1b[[A",  KEY_F1 },
    { "\x1b[[B",  KEY_F2 },
    { "\x1b[[C",  KEY_F3 },
    { "\x1b[[D",  KEY_F4 },
    { "\x1b[[E",  KEY_F5 },
    // keypad in application mode: Enter and the keys that give characters
    { "\x1bOM",   KEY_ENTER },
    { "\x1bOX",   '=' },
    { "\x1bOj",   '*' },
    { "\x1bOk",   '+' },
    { "\x1bOl",   ',' },
    { "\x1bOm",   '-' },
    { "\x1bOn",   '.' },
    { "\x1bOo",   '/' },
    { "\x1bOp",   '0' },
    { "\x1bOq",   '1' },
    { "\x1bOr",   '2' },
    { "\x1bOs",   '3' },
    { "\x1bOt",   '4' },
    { "\x1bOu",   '5' },
    { "\x1bOv",   '6' },
    { "\x1bOw",   '7' },
    { "\x1bOx",   '8' },
    { "\x1bOy",   '9' },
    // Backspace: many terminals send DEL for it, the PC gives BS
    { "\x7f",     KEY_BACKSPACE },
};

// The rows above keep their terminals' order; the sequences that the worker takes as F1
// are among their F1 rows.
static constexpr bool has_the_f1_sequences() {
    for (std::string_view f1 : F1_SEQUENCES) {
        bool found = false;
        for (const KeyRow& row : BUILT_IN_KEYS) found = found || (row.key == KEY_F1 && f1 == row.bytes);
        if (!found) return false;
    }
    return true;
}
static_assert(has_the_f1_sequences(), "an F1 sequence of common/keys.h is no F1 row of BUILT_IN_KEYS");

enum Modifier { MOD_NONE, MOD_SHIFT, MOD_CTRL, MOD_ALT };

struct ModifiedKey {
    KeyCode plain;
    Modifier modifier;
    KeyCode key;
};

// The keys with a modifier that the PC tells from the plain key; any other gives the plain key.
static constexpr ModifiedKey MODIFIED_KEYS[] = {
    // Ctrl with the cursor keys
    { KEY_LEFT,  MOD_CTRL,  KEY_CTRL_LEFT },
    { KEY_RIGHT, MOD_CTRL,  KEY_CTRL_RIGHT },
    { KEY_END,   MOD_CTRL,  KEY_CTRL_END },
    { KEY_PGDN,  MOD_CTRL,  KEY_CTRL_PGDN },
    { KEY_HOME,  MOD_CTRL,  KEY_CTRL_HOME },
    { KEY_PGUP,  MOD_CTRL,  KEY_CTRL_PGUP },
    // F1-F12 with Shift
    { KEY_F1,    MOD_SHIFT, KEY_SHIFT_F1 },
    { KEY_F2,    MOD_SHIFT, KEY_SHIFT_F1 + 1 },
    { KEY_F3,    MOD_SHIFT, KEY_SHIFT_F1 + 2 },
    { KEY_F4,    MOD_SHIFT, KEY_SHIFT_F1 + 3 },
    { KEY_F5,    MOD_SHIFT, KEY_SHIFT_F1 + 4 },
    { KEY_F6,    MOD_SHIFT, KEY_SHIFT_F1 + 5 },
    { KEY_F7,    MOD_SHIFT, KEY_SHIFT_F1 + 6 },
    { KEY_F8,    MOD_SHIFT, KEY_SHIFT_F1 + 7 },
    { KEY_F9,    MOD_SHIFT, KEY_SHIFT_F1 + 8 },
    { KEY_F10,   MOD_SHIFT, KEY_SHIFT_F1 + 9 },
    { KEY_F11,   MOD_SHIFT, KEY_SHIFT_F11 },
    { KEY_F12,   MOD_SHIFT, KEY_SHIFT_F12 },
    // F1-F12 with Ctrl
    { KEY_F1,    MOD_CTRL,  KEY_CTRL_F1 },
    { KEY_F2,    MOD_CTRL,  KEY_CTRL_F1 + 1 },
    { KEY_F3,    MOD_CTRL,  KEY_CTRL_F1 + 2 },
    { KEY_F4,    MOD_CTRL,  KEY_CTRL_F1 + 3 },
    { KEY_F5,    MOD_CTRL,  KEY_CTRL_F1 + 4 },
    { KEY_F6,    MOD_CTRL,  KEY_CTRL_F1 + 5 },
    { KEY_F7,    MOD_CTRL,  KEY_CTRL_F1 + 6 },
    { KEY_F8,    MOD_CTRL,  KEY_CTRL_F1 + 7 },
    { KEY_F9,    MOD_CTRL,  KEY_CTRL_F1 + 8 },
    { KEY_F10,   MOD_CTRL,  KEY_CTRL_F1 + 9 },
    { KEY_F11,   MOD_CTRL,  KEY_CTRL_F11 },
    { KEY_F12,   MOD_CTRL,  KEY_CTRL_F12 },
    // F1-F12 with Alt
    { KEY_F1,    MOD_ALT,   KEY_ALT_F1 },
    { KEY_F2,    MOD_ALT,   KEY_ALT_F1 + 1 },
    { KEY_F3,    MOD_ALT,   KEY_ALT_F1 + 2 },
    { KEY_F4,    MOD_ALT,   KEY_ALT_F1 + 3 },
    { KEY_F5,    MOD_ALT,   KEY_ALT_F1 + 4 },
    { KEY_F6,    MOD_ALT,   KEY_ALT_F1 + 5 },
    { KEY_F7,    MOD_ALT,   KEY_ALT_F1 + 6 },
    { KEY_F8,    MOD_ALT,   KEY_ALT_F1 + 7 },
    { KEY_F9,    MOD_ALT,   KEY_ALT_F1 + 8 },
    { KEY_F10,   MOD_ALT,   KEY_ALT_F1 + 9 },
    { KEY_F11,   MOD_ALT,   KEY_ALT_F11 },
    { KEY_F12,   MOD_ALT,   KEY_ALT_F12 },
};

constexpr unsigned char ESC = 0x1b;
constexpr int TERMINAL_BYTES_MAX = 16;   // a longer terminfo sequence is left out

// The kinds of a terminal's report, by what ends it.
enum ReportKind {
    REPORT_NONE,
    REPORT_CSI,      // its final byte
    REPORT_OSC,      // BEL or ST
    REPORT_STRING,   // DCS, SOS, PM and APC: ST
};

// The rows read from terminfo, searched before the built-in ones.
static char terminal_bytes[TERMINFO_KEY_COUNT][TERMINAL_BYTES_MAX];
static KeyRow terminal_keys[TERMINFO_KEY_COUNT];
static int terminal_key_count;
// The marks of a paste where the terminal's entry declares bracketed paste; "" elsewhere.
static std::string paste_start_mark, paste_end_mark;

static std::span<const KeyRow> terminal_rows() {
    return { terminal_keys, size_t(terminal_key_count) };
}

static void add_terminal_key(const char* bytes, KeyCode key) {
    size_t len = std::strlen(bytes);
    if (len < 2 || len >= TERMINAL_BYTES_MAX || bytes[0] != char(ESC)) return;
    char* stored = terminal_bytes[terminal_key_count];
    std::memcpy(stored, bytes, len + 1);
    terminal_keys[terminal_key_count++] = { stored, key };
}

int keys_init(const Profile* profile) {
    terminal_key_count = 0;
    for (int i = 0; i < TERMINFO_KEY_COUNT; ++i) add_terminal_key(profile->keys[i].bytes, TERMINFO_KEYS[i].key);
    paste_start_mark = profile->paste ? profile->paste_start.bytes : "";
    paste_end_mark = profile->paste ? profile->paste_end.bytes : "";
    return profile->found ? 0 : -1;
}

// The longest row that bytes start with: its length, with key set; -1 when there is none,
// 0 when bytes are only the beginning of a row.
static int match_rows(std::span<const KeyRow> rows, const unsigned char* bytes, int len,
                      KeyCode* key) {
    int used = -1;
    for (const auto& row : rows) {
        int same = 0;
        while (same < len && row.bytes[same] != 0 && row.bytes[same] == char(bytes[same])) ++same;
        if (row.bytes[same] == 0) {
            if (same > used) {
                used = same;
                *key = row.key;
            }
        } else if (same == len && used < 0) {
            used = 0;
        }
    }
    return used;
}

// The key of the row that is exactly sequence, or -1.
static KeyCode find_key(const char* sequence) {
    for (auto rows : { terminal_rows(), std::span<const KeyRow>(BUILT_IN_KEYS) }) {
        for (const auto& row : rows) {
            if (std::strcmp(row.bytes, sequence) == 0) return row.key;
        }
    }
    return -1;
}

// The PC's key for plain with the xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8).
// The PC looks at Alt first, then Ctrl, then Shift.
static KeyCode modified_key(KeyCode plain, int parameter) {
    int bits = parameter - 1;
    Modifier modifier = (bits & 10) ? MOD_ALT : (bits & 4) ? MOD_CTRL : (bits & 1) ? MOD_SHIFT
                                                                                 : MOD_NONE;
    for (const auto& row : MODIFIED_KEYS) {
        if (row.plain == plain && row.modifier == modifier) return row.key;
    }
    return plain;
}

static bool is_csi_final(unsigned char c) {
    return c >= 0x40 && c <= 0x7e;
}

// The kind of report that Esc and then byte open.
static int report_kind(unsigned char byte) {
    switch (byte) {
    case '[': return REPORT_CSI;
    case ']': return REPORT_OSC;
    case 'P': case 'X': case '^': case '_': return REPORT_STRING;
    default: return REPORT_NONE;
    }
}

// The bytes of a report of that kind from bytes on, after its opening. Returns their count:
// with *ended 1, up to and with its end (a byte that cannot be in it ends it before itself);
// with *ended 0, all of them but for a last Esc, which may start its end (ST is Esc \).
static int report_rest(int kind, const unsigned char* bytes, int len, int* ended) {
    *ended = 1;
    for (int i = 0; i < len; ++i) {
        unsigned char c = bytes[i];
        if (kind == REPORT_CSI) {
            if (c >= 0x20 && c <= 0x3f) continue;   // parameter and intermediate bytes
            return is_csi_final(c) ? i + 1 : i;
        }
        if (kind == REPORT_OSC && c == '\a') return i + 1;
        if (c != ESC) continue;
        if (i + 1 == len) {
            *ended = 0;
            return i;
        }
        // any other Esc ends the string too, and starts what follows
        return bytes[i + 1] == '\\' ? i + 2 : i;
    }
    *ended = 0;
    return len;
}

// The kind of the report that bytes start with, when it has not ended in them.
static int open_report(const unsigned char* bytes, int len) {
    if (len < 2 || bytes[0] != ESC) return REPORT_NONE;
    int kind = report_kind(bytes[1]);
    int ended = 1;
    if (kind != REPORT_NONE) report_rest(kind, bytes + 2, len - 2, &ended);
    return ended ? REPORT_NONE : kind;
}

// Reads "n;m" from the len bytes at text. Returns 0, or -1 when they are something else.
static int parse_two_numbers(const unsigned char* text, int len, int* n, int* m) {
    int numbers[2] = { 0, 0 };
    int index = 0, digits = 0;
    for (int i = 0; i < len; ++i) {
        if (text[i] == ';' && index == 0 && digits > 0) {
            index = 1;
            digits = 0;
        } else if (text[i] >= '0' && text[i] <= '9' && digits < 3) {
            numbers[index] = numbers[index] * 10 + (text[i] - '0');
            ++digits;
        } else {
            return -1;
        }
    }
    if (index != 1 || digits == 0) return -1;
    *n = numbers[0];
    *m = numbers[1];
    return 0;
}

// The xterm modifier forms CSI 1;m X and CSI n;m ~: the extended key of the sequence without
// the modifier, changed as the PC changes it. Returns 0 with key set, or -1.
static int decode_modified(const unsigned char* bytes, int len, KeyCode* key) {
    int n = 0, m = 0;
    if (parse_two_numbers(bytes + 2, len - 3, &n, &m) != 0 || m < 2 || m > 16) return -1;
    unsigned char final = bytes[len - 1];
    char plain[16];
    KeyCode found = -1;
    if (final == '~') {
        std::snprintf(plain, sizeof plain, "\x1b[%d~", n);
        found = find_key(plain);
    } else if (n == 1) {
        // cursor keys have CSI rows, F1-F4 SS3 rows
        std::snprintf(plain, sizeof plain, "\x1b[%c", final);
        found = find_key(plain);
        plain[1] = 'O';
        if (found < 0) found = find_key(plain);
    }
    // the keypad's characters have SS3 rows too, but no modifier forms
    if (found < KEY_EXTENDED) return -1;
    *key = modified_key(found, m);
    return 0;
}

// Esc and what follows it, when no row matched.
static int decode_escape(const unsigned char* bytes, int len, KeyCode* key) {
    if (len == 1) return 0;
    if (bytes[1] == ESC) {
        *key = KEY_ESC;
        return 1;
    }
    if (bytes[1] == 'O') return len == 2 ? 0 : -1;
    int kind = report_kind(bytes[1]);
    if (kind == REPORT_NONE) return -1;
    int ended = 0;
    int end = 2 + report_rest(kind, bytes + 2, len - 2, &ended);
    if (!ended) return len < KEYS_REPORT_MAX ? 0 : -1;
    // the one report that may be a key: a CSI sequence with the xterm modifier
    if (kind == REPORT_CSI && end > 2 && is_csi_final(bytes[end - 1]) && decode_modified(bytes, end, key) == 0)
        return end;
    return -1;
}

// A character: itself below 128, else its code page code. A glyph whose code is a control
// code (such as the arrow at 27) is dropped, for it was typed as text, not as that key.
static int decode_character(const unsigned char* bytes, int len, KeyCode* key) {
    if (bytes[0] < 0x80) {
        *key = bytes[0] == 0 ? KEY_NUL : bytes[0];
        return 1;
    }
    uint32_t codepoint = 0;
    int used = utf8_decode(reinterpret_cast<const char*>(bytes), len, &codepoint);
    if (used <= 0) return used;
    int code = cp437_from_unicode(codepoint);
    if (code < 0x20 || code == 0x7f) return -1;
    *key = code;
    return used;
}

int keys_decode(const char* bytes, int len, KeyCode* key) {
    assert(bytes != nullptr && key != nullptr);
    if (len <= 0) return 0;
    const auto* input = reinterpret_cast<const unsigned char*>(bytes);
    int used = match_rows(terminal_rows(), input, len, key);
    if (used > 0) return used;
    int built_in = match_rows(BUILT_IN_KEYS, input, len, key);
    if (built_in > 0) return built_in;
    if (used == 0 || built_in == 0) return 0;
    if (input[0] == ESC) return decode_escape(input, len, key);
    return decode_character(input, len, key);
}

int keys_unknown_length(const char* bytes, int len) {
    assert(bytes != nullptr && len >= 1);
    const auto* input = reinterpret_cast<const unsigned char*>(bytes);
    if (input[0] >= 0x80) {
        int used = utf8_decode(bytes, len, nullptr);
        return used > 0 ? used : used == 0 ? len : 1;
    }
    if (input[0] != ESC || len == 1 || input[1] == ESC) return 1;
    if (input[1] == '[' && len > 2 && input[2] == '[') {
        // the Linux console's F-keys: CSI [ and one letter
        return len > 3 && input[3] >= 0x20 && input[3] <= 0x7e ? 4 : 3;
    }
    int kind = report_kind(input[1]);
    if (kind != REPORT_NONE) {
        int ended = 0;
        int rest = report_rest(kind, input + 2, len - 2, &ended);
        return ended || len >= KEYS_REPORT_MAX ? 2 + rest : len;
    }
    if (input[1] == 'O' && len > 2 && input[2] >= 0x20 && input[2] <= 0x7e) return 3;
    return 2;
}

void keys_input_add(KeyInput* in, const char* bytes, int len) { in->typed.append(bytes, size_t(len)); }

// Drops what has come of the rest of a cut report; returns 1 once its end has come.
static int drop_cut_rest(KeyInput* in) {
    int ended = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in->typed.data());
    in->typed.erase(0, size_t(report_rest(in->cut, bytes, int(in->typed.size()), &ended)));
    if (ended) in->cut = REPORT_NONE;
    return ended;
}

// The paste's text as the PC's codes, as a character typed gives its code.
static void paste_codes(const std::string& text, std::string* codes) {
    codes->clear();
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        uint32_t codepoint = byte;
        int used = byte < 0x80 ? 1 : utf8_decode(text.data() + i, int(text.size() - i), &codepoint);
        int code = used <= 0 ? 0 : byte < 0x80 ? byte : cp437_from_unicode(codepoint);
        // a glyph whose code is a control code was text, not that control
        if (byte >= 0x80 && (code < 0x20 || code == 0x7f)) code = 0;
        codes->push_back(char(code));
        i += size_t(used > 0 ? used : 1);
    }
}

// Reads what has come of a paste; returns 1 once its text is whole (in pasted).
static int read_paste(KeyInput* in) {
    in->typed.erase(0, size_t(paste_take(&in->paste, in->typed.data(), int(in->typed.size()))));
    if (!in->paste.ended) return 0;
    paste_codes(in->paste.text, &in->pasted);
    in->paste.ended = 0;
    in->paste.text.clear();
    return 1;
}

int keys_input_next(KeyInput* in, KeyCode* key) {
    for (;;) {
        if (in->cut != REPORT_NONE && !drop_cut_rest(in)) return KEYS_INPUT_NONE;
        if (in->paste.state != PASTE_IDLE) {
            if (read_paste(in)) return KEYS_INPUT_PASTE;
            if (in->paste.state != PASTE_IDLE) return KEYS_INPUT_NONE;
        }
        if (in->typed.empty()) return KEYS_INPUT_NONE;
        int mark = paste_mark_at(in->typed, paste_start_mark);
        if (mark == PASTE_MARK_BEGUN) return KEYS_INPUT_NONE;
        if (mark == PASTE_MARK_WHOLE) {
            in->typed.erase(0, paste_start_mark.size());
            paste_begin(&in->paste, paste_end_mark);
            continue;
        }
        const char* bytes = in->typed.data();
        int len = int(in->typed.size());
        int used = keys_decode(bytes, len, key);
        if (used == 0) return KEYS_INPUT_NONE;
        if (used > 0) {
            in->typed.erase(0, size_t(used));
            return KEYS_INPUT_KEY;
        }
        // an unknown sequence; a report still open here has reached its bound
        in->cut = open_report(reinterpret_cast<const unsigned char*>(bytes), len);
        in->typed.erase(0, size_t(keys_unknown_length(bytes, len)));
    }
}

int keys_input_wait_ms(const KeyInput* in) {
    if (in->paste.state != PASTE_IDLE) return PASTE_WAIT_MS;
    return in->typed.empty() && in->cut == REPORT_NONE ? -1 : KEYS_ESC_WAIT_MS;
}

int keys_input_pause(KeyInput* in, KeyCode* key) {
    if (in->paste.state != PASTE_IDLE) {
        // what waited could only be the start of the end mark
        in->typed.clear();
        paste_pause(&in->paste);
        return read_paste(in) ? KEYS_INPUT_PASTE : KEYS_INPUT_NONE;
    }
    if (in->cut != REPORT_NONE) {
        // the burst that carried the cut report is over: what waited was its last byte
        in->typed.clear();
        in->cut = REPORT_NONE;
        return KEYS_INPUT_NONE;
    }
    if (in->typed == "\x1b") {
        in->typed.clear();
        *key = KEY_ESC;
        return KEYS_INPUT_KEY;
    }
    if (!in->typed.empty()) in->typed.erase(0, size_t(keys_unknown_length(in->typed.data(), int(in->typed.size()))));
    return KEYS_INPUT_NONE;
}

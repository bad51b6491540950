#include "platform/keys.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "common/keys.h"
#include "common/term_input.h"
#include "platform/cp437.h"
#include "platform/profile.h"
#include "platform/utf8.h"

// ---- The key tables: the built-in rows, the modified keys, and the rows from terminfo ----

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
    // st with the keypad not in application mode: Del and Ins
    { "\x1b[P",   KEY_DEL },
    { "\x1b[4h",  KEY_INS },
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

// The keypad in application mode, as both programs read it (common/keys.h): Enter and the
// keys that give characters.
static constexpr auto KEYPAD_ROWS = [] {
    std::array<KeyRow, std::size(KEYPAD_KEYS)> rows {};
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = { KEYPAD_KEYS[i].bytes, KeyCode(KEYPAD_KEYS[i].typed) };
    return rows;
}();
static_assert(KEY_ENTER == '\r', "the keypad's Enter is the Enter key");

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
    using Rows = std::span<const KeyRow>;
    for (auto rows : { terminal_rows(), Rows(BUILT_IN_KEYS), Rows(KEYPAD_ROWS) }) {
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

// ---- The decoder: bytes to one key ----

static bool is_csi_final(unsigned char c) {
    return c >= 0x40 && c <= 0x7e;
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
        // F1-F4 have SS3 rows (CSI P is st's Del), the cursor keys both
        std::snprintf(plain, sizeof plain, "\x1bO%c", final);
        found = find_key(plain);
        plain[1] = '[';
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
    int kind = term_seq_kind(bytes[1]);
    if (kind == TERM_SEQ_NONE) return -1;
    int ended = 0;
    int end = 2 + term_seq_rest(kind, bytes + 2, len - 2, &ended);
    if (!ended) return len < KEYS_REPORT_MAX ? 0 : -1;
    // the one report that may be a key: a CSI sequence with the xterm modifier
    if (kind == TERM_SEQ_CSI && end > 2 && is_csi_final(bytes[end - 1]) && decode_modified(bytes, end, key) == 0)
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
    int keypad = match_rows(KEYPAD_ROWS, input, len, key);
    if (keypad > 0) return keypad;
    if (used == 0 || built_in == 0 || keypad == 0) return 0;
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
    if (input[0] != ESC || len == 1) return 1;
    int ended = 0;
    int count = term_seq_length(input, len, &ended);
    // a report at its bound ends there, but for a last Esc that may start its end
    if (!ended && len >= KEYS_REPORT_MAX) return input[len - 1] == ESC ? len - 1 : len;
    return ended || term_seq_kind(input[1]) != TERM_SEQ_NONE ? count : std::min(count, 2);
}

// ---- The stream: terminal bytes through the reader of common/term_input.h, into keys ----

void keys_input_add(KeyInput* in, const char* bytes, int len) {
    if (!in->started) {
        term_input_start(&in->reader, paste_start_mark, paste_end_mark);
        in->started = 1;
    }
    term_input_add(&in->reader, bytes, len);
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

// The next key of the key bytes given so far; an unknown sequence or character is dropped.
// Returns 1 with key set, 0 while they are none or a key's beginning.
static int decode_typed(KeyInput* in, KeyCode* key) {
    while (!in->typed.empty()) {
        int used = keys_decode(in->typed.data(), int(in->typed.size()), key);
        if (used == 0) return 0;
        if (used > 0) {
            in->typed.erase(0, size_t(used));
            return 1;
        }
        in->typed.erase(0, size_t(keys_unknown_length(in->typed.data(), int(in->typed.size()))));
    }
    return 0;
}

// What the reader gave: key bytes to decode, or a paste; reports are dropped.
static int take_piece(KeyInput* in, int given, std::string* piece) {
    if (given == TERM_INPUT_KEYS) in->typed.append(*piece);
    if (given != TERM_INPUT_PASTE) return KEYS_INPUT_NONE;
    paste_codes(*piece, &in->pasted);
    return KEYS_INPUT_PASTE;
}

int keys_input_next(KeyInput* in, KeyCode* key) {
    std::string piece;
    for (;;) {
        if (decode_typed(in, key)) return KEYS_INPUT_KEY;
        int given = term_input_next(&in->reader, &piece);
        if (given == TERM_INPUT_NONE) return KEYS_INPUT_NONE;
        if (take_piece(in, given, &piece) == KEYS_INPUT_PASTE) return KEYS_INPUT_PASTE;
    }
}

int keys_input_wait_ms(const KeyInput* in) {
    int reader = term_input_wait_ms(&in->reader);
    if (in->typed.empty()) return reader;
    return reader < 0 ? KEYS_ESC_WAIT_MS : std::min(reader, KEYS_ESC_WAIT_MS);
}

int keys_input_pause(KeyInput* in, KeyCode* key) {
    if (in->typed.empty()) {
        std::string piece;
        if (take_piece(in, term_input_pause(&in->reader, &piece), &piece) == KEYS_INPUT_PASTE) return KEYS_INPUT_PASTE;
    }
    if (decode_typed(in, key)) return KEYS_INPUT_KEY;
    if (in->typed == "\x1b") {
        in->typed.clear();
        *key = KEY_ESC;
        return KEYS_INPUT_KEY;
    }
    // a key's beginning that no more bytes made whole
    if (!in->typed.empty()) in->typed.erase(0, size_t(keys_unknown_length(in->typed.data(), int(in->typed.size()))));
    return KEYS_INPUT_NONE;
}

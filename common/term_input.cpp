#include "common/term_input.h"

#include <string_view>

constexpr unsigned char ESC = 0x1b;

static bool is_csi_final(unsigned char c) { return c >= 0x40 && c <= 0x7e; }

int term_seq_kind(unsigned char byte) {
    switch (byte) {
    case '[': return TERM_SEQ_CSI;
    case ']': return TERM_SEQ_OSC;
    case 'P': case 'X': case '^': case '_': return TERM_SEQ_STRING;
    default: return TERM_SEQ_NONE;
    }
}

int term_seq_rest(int kind, const unsigned char* bytes, int len, int* ended) {
    *ended = 1;
    for (int i = 0; i < len; ++i) {
        unsigned char c = bytes[i];
        if (kind == TERM_SEQ_CSI) {
            if (c >= 0x20 && c <= 0x3f) continue;   // parameter and intermediate bytes
            return is_csi_final(c) ? i + 1 : i;
        }
        if (kind == TERM_SEQ_OSC && c == '\a') return i + 1;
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

int term_seq_length(const unsigned char* bytes, int len, int* ended) {
    *ended = 1;
    if (len == 1) {
        *ended = 0;
        return 1;
    }
    if (bytes[1] == ESC) return 1;
    if (bytes[1] == '[' && len > 2 && bytes[2] == '[') {
        // the Linux console's F-keys: CSI [ and one letter
        *ended = len > 3;
        return len > 3 && bytes[3] >= 0x20 && bytes[3] <= 0x7e ? 4 : 3;
    }
    int kind = term_seq_kind(bytes[1]);
    if (kind != TERM_SEQ_NONE) {
        int rest = term_seq_rest(kind, bytes + 2, len - 2, ended);
        return *ended ? 2 + rest : len;
    }
    if (bytes[1] == 'O') {
        *ended = len > 2;
        return len > 2 && bytes[2] >= 0x20 && bytes[2] <= 0x7e ? 3 : 2;
    }
    return 2;
}

// Whether the sequence of len bytes (at least two) is, or begins, a report: a string; a CSI
// sequence whose parameters begin with a private marker (< = > ?); or one of a form no key
// sends: a device status (n), a window report (t), DECREPTPARM (x), DECRPM of an ANSI mode
// (Ps;Pm $ y), focus in and out (CSI I, CSI O), a cursor position (R), but for row 1, which
// is also F3 with a modifier.
static bool is_report(const unsigned char* bytes, int len) {
    int kind = term_seq_kind(bytes[1]);
    if (kind == TERM_SEQ_OSC || kind == TERM_SEQ_STRING) return true;
    if (kind != TERM_SEQ_CSI || len < 3) return false;
    if (bytes[2] >= 0x3c && bytes[2] <= 0x3f) return true;
    std::string_view params(reinterpret_cast<const char*>(bytes) + 2, size_t(len - 3));
    switch (bytes[len - 1]) {
    case 'n': case 't': case 'x': return true;
    case 'y': return params.find(';') != std::string_view::npos;
    case 'I': case 'O': return params.empty();
    case 'R': return params.substr(0, 2) != "1;";
    default: return false;
    }
}

static const unsigned char* held_bytes(const TermInput* in) {
    return reinterpret_cast<const unsigned char*>(in->held.data());
}

// Gives the first count bytes of held in out.
static int give(TermInput* in, size_t count, int what, std::string* out) {
    out->assign(in->held, 0, count);
    in->held.erase(0, count);
    return what;
}

void term_input_start(TermInput* in, const std::string& start_mark, const std::string& end_mark) {
    *in = TermInput {};
    in->start_mark = start_mark;
    in->end_mark = end_mark;
}

void term_input_add(TermInput* in, const char* bytes, int len) { in->held.append(bytes, size_t(len)); }

// Drops what has come of the rest of a cut sequence; returns 1 once its end has come.
static int drop_cut_rest(TermInput* in) {
    int ended = 0;
    in->held.erase(0, size_t(term_seq_rest(in->cut, held_bytes(in), int(in->held.size()), &ended)));
    if (ended) in->cut = TERM_SEQ_NONE;
    return ended;
}

// Reads what has come of a paste; returns 1 once its text is whole (in out).
static int read_paste(TermInput* in, std::string* out) {
    in->held.erase(0, size_t(paste_take(&in->paste, in->held.data(), int(in->held.size()))));
    if (!in->paste.ended) return 0;
    out->swap(in->paste.text);
    in->paste.text.clear();
    in->paste.ended = 0;
    return 1;
}

// A sequence that has not ended by its bound: what has come of it is dropped, and the rest
// as it comes (all but a last Esc, which may begin the end of a string).
static int cut_sequence(TermInput* in, std::string* out) {
    int kind = term_seq_kind(held_bytes(in)[1]);
    int ended = 0;
    int count = 2;
    if (kind != TERM_SEQ_NONE) count += term_seq_rest(kind, held_bytes(in) + 2, int(in->held.size()) - 2, &ended);
    in->cut = kind;
    return give(in, size_t(count), TERM_INPUT_REPORT, out);
}

// The bytes from an Esc on: a paste's start, a lone end mark, a sequence whole, or nothing
// while they may still grow into one (TERM_INPUT_NONE, or -1 where a paste began).
static int take_escape(TermInput* in, std::string* out) {
    int start = paste_mark_at(in->held, in->start_mark), end = paste_mark_at(in->held, in->end_mark);
    if (start == PASTE_MARK_WHOLE) {
        in->held.erase(0, in->start_mark.size());
        paste_begin(&in->paste, in->end_mark);
        return -1;
    }
    // the end mark of a paste that ended at a pause, or of one whose start was lost
    if (end == PASTE_MARK_WHOLE) return give(in, in->end_mark.size(), TERM_INPUT_REPORT, out);
    if (start == PASTE_MARK_BEGUN || end == PASTE_MARK_BEGUN) return TERM_INPUT_NONE;
    int ended = 0;
    int len = int(in->held.size());
    int count = term_seq_length(held_bytes(in), len, &ended);
    if (!ended) return len < TERM_REPORT_MAX ? TERM_INPUT_NONE : cut_sequence(in, out);
    bool report = count >= 2 && is_report(held_bytes(in), count);
    return give(in, size_t(count), report ? TERM_INPUT_REPORT : TERM_INPUT_KEYS, out);
}

int term_input_next(TermInput* in, std::string* out) {
    for (;;) {
        if (in->cut != TERM_SEQ_NONE && !drop_cut_rest(in)) return TERM_INPUT_NONE;
        if (in->paste.state != PASTE_IDLE) {
            if (read_paste(in, out)) return TERM_INPUT_PASTE;
            if (in->paste.state != PASTE_IDLE) return TERM_INPUT_NONE;
        }
        if (in->held.empty()) return TERM_INPUT_NONE;
        size_t esc = in->held.find(char(ESC));
        if (esc != 0) return give(in, esc == std::string::npos ? in->held.size() : esc, TERM_INPUT_KEYS, out);
        int given = take_escape(in, out);
        if (given >= 0) return given;
    }
}

int term_input_wait_ms(const TermInput* in) {
    if (in->paste.state != PASTE_IDLE) return PASTE_WAIT_MS;
    if (in->cut != TERM_SEQ_NONE) return TERM_ESC_WAIT_MS;
    if (in->held.empty()) return -1;
    if (in->held.size() >= size_t(TERM_MARK_SURE) && paste_mark_at(in->held, in->start_mark) == PASTE_MARK_BEGUN)
        return PASTE_WAIT_MS;
    return TERM_ESC_WAIT_MS;
}

int term_input_pause(TermInput* in, std::string* out) {
    if (in->paste.state != PASTE_IDLE) {
        // what waited could only be the start of the end mark
        in->held.clear();
        paste_pause(&in->paste);
        return read_paste(in, out) ? TERM_INPUT_PASTE : TERM_INPUT_NONE;
    }
    if (in->cut != TERM_SEQ_NONE) {
        // the burst that carried the cut sequence is over: what waited was its last byte
        in->held.clear();
        in->cut = TERM_SEQ_NONE;
        return TERM_INPUT_NONE;
    }
    if (in->held.empty()) return TERM_INPUT_NONE;
    bool report = in->held.size() >= 2 && is_report(held_bytes(in), int(in->held.size()));
    return give(in, in->held.size(), report ? TERM_INPUT_REPORT : TERM_INPUT_KEYS, out);
}

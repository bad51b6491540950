#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "platform/cp437.h"
#include "platform/profile.h"
#include "platform/render.h"
#include "platform/utf8.h"

// A model terminal of a capability profile: exactly the sequences the writer may send to a
// terminal with that profile, and a fault for anything it does not declare or that a real
// terminal could take otherwise (auto-wrap, a scroll by line feed, writing outside the
// display). Erasing fills in the background colour only where the profile has bce, and
// never in reverse video.

// How a cell looks: fg 0-15 and bg 0-7 in PC order, -1 the terminal's own colours.
struct ModelLook {
    int fg, bg;
    int reverse, bold, blink;
    bool operator==(const ModelLook&) const = default;
};

struct ModelCell {
    uint32_t codepoint;     // LINE_DRAWING + the terminal's byte in its line-drawing set
    ModelLook look;
};

constexpr uint32_t LINE_DRAWING = 0x100000;

struct ModelTerminal {
    const Profile* profile;
    int rows, cols;
    std::vector<ModelCell> cells;
    int row, col;
    int wrap_pending;
    ModelLook pen;
    int g0_drawing, g1_drawing, shifted;   // the character sets: G0, G1 and which is in use
    int top, bottom;       // scroll region
    int visible, style;    // style: the last DECSCUSR parameter, -1 none yet
    int paste;             // 1: bracketed paste switched on
    int keypad;            // 1: the cursor keys' and the keypad's application mode (smkx)
    std::vector<std::string> faults;
};

// ANSI order and PC order map onto each other by the same table.
constexpr int SWAP_ORDER[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
constexpr ModelLook OWN_COLOURS = { -1, -1, 0, 0, 0 };

inline ModelTerminal model_new(const Profile* profile, int rows, int cols) {
    ModelTerminal t;
    t.profile = profile;
    t.rows = rows;
    t.cols = cols;
    // whatever was there before
    t.cells.assign(size_t(rows * cols), ModelCell{ '?', ModelLook{ 14, 4, 1, 1, 1 } });
    t.row = 7;
    t.col = 33;
    t.wrap_pending = 0;
    t.pen = OWN_COLOURS;
    t.g0_drawing = t.g1_drawing = t.shifted = 0;
    t.top = 0;
    t.bottom = rows - 1;
    t.visible = 1;
    t.style = -1;
    t.paste = 0;
    t.keypad = 0;
    return t;
}

inline ModelCell& model_cell(ModelTerminal* t, int row, int col) { return t->cells[size_t(row * t->cols + col)]; }

inline void model_fault(ModelTerminal* t, const std::string& what) {
    t->faults.push_back(what + " at " + std::to_string(t->row) + "," + std::to_string(t->col));
}

inline void model_needs(ModelTerminal* t, int declared, const std::string& what) {
    if (!declared) model_fault(t, what + " not declared");
}

inline ModelCell model_blank(ModelTerminal* t) {
    ModelLook look = OWN_COLOURS;
    if (t->profile->bce) look.bg = t->pen.bg;
    return ModelCell{ ' ', look };
}

inline void model_scroll(ModelTerminal* t, int n) {   // n > 0: up
    for (int k = 0; k < (n < 0 ? -n : n); ++k) {
        for (int i = t->top; i < t->bottom; ++i) {
            int to = n > 0 ? i : t->bottom - (i - t->top);
            int from = n > 0 ? i + 1 : to - 1;
            for (int c = 0; c < t->cols; ++c) model_cell(t, to, c) = model_cell(t, from, c);
        }
        int fresh = n > 0 ? t->bottom : t->top;
        for (int c = 0; c < t->cols; ++c) model_cell(t, fresh, c) = model_blank(t);
    }
}

inline void model_print(ModelTerminal* t, uint32_t codepoint) {
    if (t->wrap_pending) {
        model_fault(t, "relied on auto-wrap");
        t->col = 0;
        if (t->row == t->bottom) model_scroll(t, 1);
        else if (t->row < t->rows - 1) ++t->row;
        t->wrap_pending = 0;
    }
    if (t->row >= 25 || t->col >= 80) model_fault(t, "wrote outside the display");
    int drawing = t->shifted ? t->g1_drawing : t->g0_drawing;
    if (drawing && codepoint < 128) codepoint += LINE_DRAWING;
    model_cell(t, t->row, t->col) = ModelCell{ codepoint, t->pen };
    if (t->col == t->cols - 1) t->wrap_pending = 1;
    else ++t->col;
}

inline void model_sgr(ModelTerminal* t, const std::vector<int>& p) {
    const Profile* prof = t->profile;
    for (size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        int ansi = prof->colour_form == PROFILE_COLOUR_ANSI || prof->colour_form == PROFILE_COLOUR_BRIGHT;
        if (v <= 0) t->pen = OWN_COLOURS;
        else if (v >= 30 && v <= 37) model_needs(t, ansi, "SGR 3x"), t->pen.fg = SWAP_ORDER[v - 30];
        else if (v >= 90 && v <= 97) model_needs(t, prof->colour_form == PROFILE_COLOUR_BRIGHT, "SGR 9x"), t->pen.fg = SWAP_ORDER[v - 90] + 8;
        else if (v >= 40 && v <= 47) model_needs(t, ansi, "SGR 4x"), t->pen.bg = SWAP_ORDER[v - 40];
        else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            model_needs(t, prof->colour_form == PROFILE_COLOUR_INDEXED, "SGR 38;5");
            int colour = SWAP_ORDER[p[i + 2] & 7] | (p[i + 2] & 8);
            if (v == 38) t->pen.fg = colour;
            else t->pen.bg = colour & 7;
            i += 2;
        }
        else if (v == 39) model_needs(t, prof->colours > 0, "SGR 39"), t->pen.fg = -1;
        else if (v == 49) model_needs(t, prof->colours > 0, "SGR 49"), t->pen.bg = -1;
        else if (v == 7) model_needs(t, prof->rev, "SGR 7"), t->pen.reverse = 1;
        else if (v == 1) model_needs(t, prof->bold, "SGR 1"), t->pen.bold = 1;
        else if (v == 5) model_needs(t, prof->blink, "SGR 5"), t->pen.blink = 1;
        else if (v == 25) model_needs(t, prof->blink && prof->colours >= 16, "SGR 25"), t->pen.blink = 0;
        else model_fault(t, "SGR " + std::to_string(v));
    }
}

inline int model_arg(const std::vector<int>& p, size_t i, int dflt) {
    return i < p.size() && p[i] > 0 ? p[i] : dflt;
}

// CSI sequences that do not move the cursor or that set a mode.
inline int model_csi_mode(ModelTerminal* t, char lead, char mid, char final, const std::vector<int>& p) {
    std::string name = std::string(1, lead) + mid + final;
    if (lead == '?') {
        if (model_arg(p, 0, 0) == 25 && final == 'h') model_needs(t, t->profile->cnorm, "cursor shown"), t->visible = 1;
        else if (model_arg(p, 0, 0) == 25 && final == 'l') model_needs(t, t->profile->civis, "cursor hidden"), t->visible = 0;
        else if (model_arg(p, 0, 0) == 2004) model_needs(t, t->profile->paste, "bracketed paste"), t->paste = final == 'h';
        else if (model_arg(p, 0, 0) == 1) model_needs(t, t->profile->keypad_on.bytes[0], "keypad mode"), t->keypad = final == 'h';
        else model_fault(t, "private mode " + name);
        return 1;
    }
    if (mid == ' ' && final == 'q') {
        model_needs(t, t->profile->shape, "cursor style");
        t->style = p.empty() ? 0 : p[0] < 0 ? 0 : p[0];
        return 1;
    }
    if (mid || lead) {
        model_fault(t, "unknown CSI " + name);
        return 1;
    }
    switch (final) {
    case 'm': model_sgr(t, p.empty() ? std::vector<int>{ 0 } : p); return 1;
    case 'J':
        model_needs(t, t->profile->ed, "ED");
        if (model_arg(p, 0, 0) != 0 || t->row != 0 || t->col != 0) model_fault(t, "ED other than from home");
        for (auto& c : t->cells) c = model_blank(t);
        return 1;
    case 'X':
        model_needs(t, t->profile->ech, "ECH");
        for (int c = t->col; c < std::min(t->col + model_arg(p, 0, 1), t->cols); ++c) model_cell(t, t->row, c) = model_blank(t);
        return 1;
    case 'K':
        model_needs(t, t->profile->el, "EL");
        if (model_arg(p, 0, 0) != 0) model_fault(t, "EL other than to the end");
        for (int c = t->col; c < t->cols; ++c) model_cell(t, t->row, c) = model_blank(t);
        return 1;
    default: return 0;
    }
}

inline void model_csi(ModelTerminal* t, char lead, char mid, char final, const std::vector<int>& p) {
    if (model_csi_mode(t, lead, mid, final, p)) return;
    // terminals differ on where a pending wrap leaves the cursor for these
    if (t->wrap_pending && std::strchr("ABCD", final)) model_fault(t, "relative step from a pending wrap");
    if (std::strchr("ABCD", final)) model_needs(t, t->profile->moves, "relative move");
    switch (final) {
    case 'H':
        t->row = std::min(model_arg(p, 0, 1), t->rows) - 1;
        t->col = std::min(model_arg(p, 1, 1), t->cols) - 1;
        break;
    case 'A': t->row = std::max(t->row - model_arg(p, 0, 1), 0); break;
    case 'B': t->row = std::min(t->row + model_arg(p, 0, 1), t->rows - 1); break;
    case 'C': t->col = std::min(t->col + model_arg(p, 0, 1), t->cols - 1); break;
    case 'D': t->col = std::max(t->col - model_arg(p, 0, 1), 0); break;
    case 'r': {
        model_needs(t, t->profile->csr, "scroll region");
        // a region of less than two rows is ignored
        int top = model_arg(p, 0, 1) - 1, bottom = std::min(model_arg(p, 1, t->rows), t->rows) - 1;
        if (top >= bottom) return;
        t->top = top;
        t->bottom = bottom;
        t->row = t->col = 0;
        break;
    }
    case 'M':
    case 'L': {
        int n = model_arg(p, 0, 1);
        const Profile* prof = t->profile;
        if (final == 'M') model_needs(t, p.empty() ? prof->dl1 || prof->dl : prof->dl, "DL");
        else model_needs(t, p.empty() ? prof->il1 || prof->il : prof->il, "IL");
        // deleting or inserting lines scrolls the region from the cursor's row down
        if (t->row < t->top || t->row > t->bottom) model_fault(t, "lines deleted outside the region");
        int top = t->top;
        t->top = t->row;
        model_scroll(t, final == 'M' ? n : -n);
        t->top = top;
        t->col = 0;
        break;
    }
    default: model_fault(t, "unknown CSI " + std::string(1, final)); return;
    }
    t->wrap_pending = 0;
}

// Reads one CSI sequence from bytes[i] on (just after "ESC ["); returns the index after it.
inline size_t model_read_csi(ModelTerminal* t, const std::string& bytes, size_t i) {
    char lead = 0, mid = 0;
    std::vector<int> p;
    if (i < bytes.size() && bytes[i] == '?') lead = bytes[i++];
    int value = -1;
    for (; i < bytes.size(); ++i) {
        char ch = bytes[i];
        if (ch >= '0' && ch <= '9') value = (value < 0 ? 0 : value * 10) + (ch - '0');
        else if (ch == ';') p.push_back(value), value = -1;
        else if (ch == ' ') mid = ch;
        else break;
    }
    if (value >= 0 || !p.empty()) p.push_back(value);
    if (i >= bytes.size()) {
        model_fault(t, "cut-off sequence");
        return i;
    }
    model_csi(t, lead, mid, bytes[i], p);
    return i + 1;
}

// ESC ( and ESC ) choose the set of G0 and G1: 0 the line-drawing set, B ASCII.
inline size_t model_read_escape(ModelTerminal* t, const std::string& bytes, size_t i) {
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') return model_read_csi(t, bytes, i + 2);
    if (i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')') &&
        (bytes[i + 2] == '0' || bytes[i + 2] == 'B')) {
        int drawing = bytes[i + 2] == '0';
        if (bytes[i + 1] == '(') t->g0_drawing = drawing;
        else t->g1_drawing = drawing;
        return i + 3;
    }
    if (i + 1 < bytes.size() && (bytes[i + 1] == '=' || bytes[i + 1] == '>')) {
        model_needs(t, t->profile->keypad_on.bytes[0], "keypad mode");
        t->keypad = bytes[i + 1] == '=';
        return i + 2;
    }
    model_fault(t, "lone ESC");
    return i + 1;
}

inline size_t model_read_utf8(ModelTerminal* t, const std::string& bytes, size_t i) {
    uint32_t cp = 0;
    int len = utf8_decode(bytes.data() + i, int(bytes.size() - i), &cp);
    if (len <= 0) {
        model_fault(t, "bad UTF-8");
        return i + 1;
    }
    model_print(t, cp);
    return i + size_t(len);
}

inline void model_feed(ModelTerminal* t, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            i = model_read_escape(t, bytes, i);
        } else if (b == '\r') {
            t->col = 0, t->wrap_pending = 0, ++i;
        } else if (b == '\n') {
            if (t->wrap_pending) model_fault(t, "line feed from a pending wrap");
            if (t->row == t->bottom) model_fault(t, "line feed scrolled"), model_scroll(t, 1);
            else if (t->row < t->rows - 1) ++t->row;
            ++i;
        } else if (b == '\b') {
            if (t->wrap_pending) model_fault(t, "backspace from a pending wrap");
            if (t->col > 0) --t->col;
            ++i;
        } else if (b == 0x0E || b == 0x0F) {
            t->shifted = b == 0x0E, ++i;
        } else if (b < 0x20 || b == 0x7F) {
            model_fault(t, "control byte " + std::to_string(b)), ++i;
        } else if (b >= 0x80) {
            i = model_read_utf8(t, bytes, i);
        } else {
            model_print(t, b), ++i;
        }
    }
}

// How the attribute is meant to look on a terminal with the profile: the normal attribute and
// its reverse in the terminal's own colours, other attributes in their PC colours; without
// colours a lit background in reverse video; without 16 colours intensity as bold.
inline ModelLook wanted_look(const Profile* p, int attr) {
    ModelLook look = OWN_COLOURS;
    look.blink = p->blink && (attr & 0x80);
    if (p->colours == 0) {
        look.reverse = p->rev && (attr & 0x70);
        look.bold = p->bold && (attr & 0x08);
        return look;
    }
    if ((attr & 0x7F) == 0x07) return look;
    if ((attr & 0x7F) == 0x70 && p->rev) {
        look.reverse = 1;
        return look;
    }
    look.fg = attr & (p->colours >= 16 ? 0x0F : 0x07);
    look.bg = (attr >> 4) & 7;
    look.bold = p->colours < 16 && p->bold && (attr & 0x08);
    return look;
}

// What a blank shows: only its background, which reverse video takes from the foreground.
inline int blank_background(const ModelLook& look) {
    if (!look.reverse) return look.bg;
    return look.fg < 0 ? -2 : look.fg & 7;   // -2: the terminal's own foreground colour
}

// The code point the model holds for a code's glyph on that profile.
inline uint32_t glyph_codepoint(const Profile* p, int code, int utf8) {
    if (utf8) {
        uint32_t cp = 0;
        const char* glyph = cp437_utf8(code);
        utf8_decode(glyph, int(std::strlen(glyph)), &cp);
        return cp;
    }
    char letter = p->smacs.bytes[0] ? cp437_line_drawing(code) : 0;
    if (letter && p->acs[int(letter)]) return LINE_DRAWING + static_cast<unsigned char>(p->acs[int(letter)]);
    return static_cast<unsigned char>(cp437_ascii(code));
}

// The first way the model differs from wanted, or "" when it shows it: the display's rows
// from view_top on, as many as the terminal has (at most 25).
inline std::string model_differs(const ModelTerminal& t, const Frame& w, int utf8, int view_top) {
    if (!t.faults.empty()) return "fault: " + t.faults[0];
    int view_rows = std::min(t.rows, DISPLAY_ROWS);
    for (int r = view_top; r < view_top + view_rows; ++r) {
        for (int c = 0; c < DISPLAY_COLS; ++c) {
            const ModelCell& got = t.cells[size_t((r - view_top) * t.cols + c)];
            Cell want = w.cells[r][c];
            uint32_t glyph = glyph_codepoint(t.profile, cell_char(want), utf8);
            ModelLook look = wanted_look(t.profile, cell_attr(want));
            std::string where = std::to_string(r) + "," + std::to_string(c);
            if (got.codepoint != glyph) return "glyph of cell " + where;
            int alike = glyph == ' ' ? blank_background(got.look) == blank_background(look) : got.look == look;
            if (!alike) return "look of cell " + where;
        }
    }
    int on_screen = w.cursor_row >= view_top && w.cursor_row < view_top + view_rows && w.cursor_col >= 0 &&
                    w.cursor_col < DISPLAY_COLS;
    int shape = on_screen ? render_shape_of(w.shape_start, w.shape_end) : CURSOR_SHAPE_HIDDEN;
    if (shape == CURSOR_SHAPE_HIDDEN) return t.visible && t.profile->civis ? "cursor not hidden" : "";
    if (!t.visible) return "cursor hidden";
    if (t.profile->shape && t.style != (shape == CURSOR_SHAPE_BLOCK ? 1 : 3)) return "cursor style";
    if (t.row != w.cursor_row - view_top || t.col != w.cursor_col || t.wrap_pending) return "cursor position";
    return "";
}

// What the writer believes of the pen must hold on the terminal.
inline std::string pen_differs(const Shown& s, const ModelTerminal& t) {
    if (s.pen_row >= 0 && s.pen_row - s.view_top != t.row) return "pen row";
    if (s.pen_col >= 0 && (s.pen_col != t.col || t.wrap_pending)) return "pen column";
    if (s.pen_attr >= 0 && !(wanted_look(t.profile, s.pen_attr) == t.pen)) return "pen attribute";
    if (s.acs_shift >= 0 && s.acs_shift != (t.shifted ? t.g1_drawing : t.g0_drawing)) return "character set";
    return "";
}

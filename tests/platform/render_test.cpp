#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "platform/cp437.h"
#include "platform/profile.h"
#include "platform/render.h"
#include "platform/utf8.h"
#include "tests/platform/render_fixtures.h"

// ---------------------------------------------------------------------------
// A model terminal of a capability profile: exactly the sequences the writer may send to a
// terminal with that profile, and a fault for anything it does not declare or that a real
// terminal could take otherwise (auto-wrap, a scroll by line feed, writing outside the
// display). Erasing fills in the background colour only where the profile has bce, and
// never in reverse video.

// How a cell looks: fg 0-15 and bg 0-7 in PC order, -1 the terminal's own colours.
struct TermLook {
    int fg, bg;
    int reverse, bold, blink;
    bool operator==(const TermLook&) const = default;
};

struct TermCell {
    uint32_t codepoint;     // LINE_DRAWING + the terminal's byte in its line-drawing set
    TermLook look;
};

constexpr uint32_t LINE_DRAWING = 0x100000;

struct Term {
    const Profile* profile;
    int rows, cols;
    std::vector<TermCell> cells;
    int row, col;
    int wrap_pending;
    TermLook pen;
    int g0_drawing, g1_drawing, shifted;   // the character sets: G0, G1 and which is in use
    int top, bottom;       // scroll region
    int visible, style;    // style: the last DECSCUSR parameter, -1 none yet
    std::vector<std::string> faults;
};

// ANSI order and PC order map onto each other by the same table.
static constexpr int SWAP_ORDER[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
static constexpr TermLook OWN_COLOURS = { -1, -1, 0, 0, 0 };

static Term term_new(const Profile* profile, int rows, int cols) {
    Term t;
    t.profile = profile;
    t.rows = rows;
    t.cols = cols;
    // whatever was there before
    t.cells.assign(size_t(rows * cols), TermCell{ '?', TermLook{ 14, 4, 1, 1, 1 } });
    t.row = 7;
    t.col = 33;
    t.wrap_pending = 0;
    t.pen = OWN_COLOURS;
    t.g0_drawing = t.g1_drawing = t.shifted = 0;
    t.top = 0;
    t.bottom = rows - 1;
    t.visible = 1;
    t.style = -1;
    return t;
}

static TermCell& term_cell(Term* t, int row, int col) { return t->cells[size_t(row * t->cols + col)]; }

static void term_fault(Term* t, const std::string& what) {
    t->faults.push_back(what + " at " + std::to_string(t->row) + "," + std::to_string(t->col));
}

static void term_needs(Term* t, int declared, const std::string& what) {
    if (!declared) term_fault(t, what + " not declared");
}

static TermCell term_blank(Term* t) {
    TermLook look = OWN_COLOURS;
    if (t->profile->bce) look.bg = t->pen.bg;
    return TermCell{ ' ', look };
}

static void term_scroll(Term* t, int n) {   // n > 0: up
    for (int k = 0; k < (n < 0 ? -n : n); ++k) {
        for (int i = t->top; i < t->bottom; ++i) {
            int to = n > 0 ? i : t->bottom - (i - t->top);
            int from = n > 0 ? i + 1 : to - 1;
            for (int c = 0; c < t->cols; ++c) term_cell(t, to, c) = term_cell(t, from, c);
        }
        int fresh = n > 0 ? t->bottom : t->top;
        for (int c = 0; c < t->cols; ++c) term_cell(t, fresh, c) = term_blank(t);
    }
}

static void term_print(Term* t, uint32_t codepoint) {
    if (t->wrap_pending) {
        term_fault(t, "relied on auto-wrap");
        t->col = 0;
        if (t->row == t->bottom) term_scroll(t, 1);
        else if (t->row < t->rows - 1) ++t->row;
        t->wrap_pending = 0;
    }
    if (t->row >= 25 || t->col >= 80) term_fault(t, "wrote outside the display");
    int drawing = t->shifted ? t->g1_drawing : t->g0_drawing;
    if (drawing && codepoint < 128) codepoint += LINE_DRAWING;
    term_cell(t, t->row, t->col) = TermCell{ codepoint, t->pen };
    if (t->col == t->cols - 1) t->wrap_pending = 1;
    else ++t->col;
}

static void term_sgr(Term* t, const std::vector<int>& p) {
    const Profile* prof = t->profile;
    for (size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        int ansi = prof->colour_form == PROFILE_COLOUR_ANSI || prof->colour_form == PROFILE_COLOUR_BRIGHT;
        if (v <= 0) t->pen = OWN_COLOURS;
        else if (v >= 30 && v <= 37) term_needs(t, ansi, "SGR 3x"), t->pen.fg = SWAP_ORDER[v - 30];
        else if (v >= 90 && v <= 97) term_needs(t, prof->colour_form == PROFILE_COLOUR_BRIGHT, "SGR 9x"), t->pen.fg = SWAP_ORDER[v - 90] + 8;
        else if (v >= 40 && v <= 47) term_needs(t, ansi, "SGR 4x"), t->pen.bg = SWAP_ORDER[v - 40];
        else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            term_needs(t, prof->colour_form == PROFILE_COLOUR_INDEXED, "SGR 38;5");
            int colour = SWAP_ORDER[p[i + 2] & 7] | (p[i + 2] & 8);
            if (v == 38) t->pen.fg = colour;
            else t->pen.bg = colour & 7;
            i += 2;
        }
        else if (v == 39) term_needs(t, prof->colours > 0, "SGR 39"), t->pen.fg = -1;
        else if (v == 49) term_needs(t, prof->colours > 0, "SGR 49"), t->pen.bg = -1;
        else if (v == 7) term_needs(t, prof->rev, "SGR 7"), t->pen.reverse = 1;
        else if (v == 1) term_needs(t, prof->bold, "SGR 1"), t->pen.bold = 1;
        else if (v == 5) term_needs(t, prof->blink, "SGR 5"), t->pen.blink = 1;
        else if (v == 25) term_needs(t, prof->blink && prof->colours >= 16, "SGR 25"), t->pen.blink = 0;
        else term_fault(t, "SGR " + std::to_string(v));
    }
}

static int arg(const std::vector<int>& p, size_t i, int dflt) {
    return i < p.size() && p[i] > 0 ? p[i] : dflt;
}

// CSI sequences that do not move the cursor or that set a mode.
static int term_csi_mode(Term* t, char lead, char mid, char final, const std::vector<int>& p) {
    std::string name = std::string(1, lead) + mid + final;
    if (lead == '?') {
        if (arg(p, 0, 0) == 25 && final == 'h') term_needs(t, t->profile->cnorm, "cursor shown"), t->visible = 1;
        else if (arg(p, 0, 0) == 25 && final == 'l') term_needs(t, t->profile->civis, "cursor hidden"), t->visible = 0;
        else term_fault(t, "private mode " + name);
        return 1;
    }
    if (mid == ' ' && final == 'q') {
        term_needs(t, t->profile->shape, "cursor style");
        t->style = p.empty() ? 0 : p[0] < 0 ? 0 : p[0];
        return 1;
    }
    if (mid || lead) {
        term_fault(t, "unknown CSI " + name);
        return 1;
    }
    switch (final) {
    case 'm': term_sgr(t, p.empty() ? std::vector<int>{ 0 } : p); return 1;
    case 'J':
        term_needs(t, t->profile->ed, "ED");
        if (arg(p, 0, 0) != 0 || t->row != 0 || t->col != 0) term_fault(t, "ED other than from home");
        for (auto& c : t->cells) c = term_blank(t);
        return 1;
    case 'X':
        term_needs(t, t->profile->ech, "ECH");
        for (int c = t->col; c < std::min(t->col + arg(p, 0, 1), t->cols); ++c) term_cell(t, t->row, c) = term_blank(t);
        return 1;
    case 'K':
        term_needs(t, t->profile->el, "EL");
        if (arg(p, 0, 0) != 0) term_fault(t, "EL other than to the end");
        for (int c = t->col; c < t->cols; ++c) term_cell(t, t->row, c) = term_blank(t);
        return 1;
    default: return 0;
    }
}

static void term_csi(Term* t, char lead, char mid, char final, const std::vector<int>& p) {
    if (term_csi_mode(t, lead, mid, final, p)) return;
    // terminals differ on where a pending wrap leaves the cursor for these
    if (t->wrap_pending && std::strchr("ABCD", final)) term_fault(t, "relative step from a pending wrap");
    if (std::strchr("ABCD", final)) term_needs(t, t->profile->moves, "relative move");
    switch (final) {
    case 'H':
        t->row = std::min(arg(p, 0, 1), t->rows) - 1;
        t->col = std::min(arg(p, 1, 1), t->cols) - 1;
        break;
    case 'A': t->row = std::max(t->row - arg(p, 0, 1), 0); break;
    case 'B': t->row = std::min(t->row + arg(p, 0, 1), t->rows - 1); break;
    case 'C': t->col = std::min(t->col + arg(p, 0, 1), t->cols - 1); break;
    case 'D': t->col = std::max(t->col - arg(p, 0, 1), 0); break;
    case 'r': {
        term_needs(t, t->profile->csr, "scroll region");
        // a region of less than two rows is ignored
        int top = arg(p, 0, 1) - 1, bottom = std::min(arg(p, 1, t->rows), t->rows) - 1;
        if (top >= bottom) return;
        t->top = top;
        t->bottom = bottom;
        t->row = t->col = 0;
        break;
    }
    case 'M':
    case 'L': {
        int n = arg(p, 0, 1);
        const Profile* prof = t->profile;
        if (final == 'M') term_needs(t, p.empty() ? prof->dl1 || prof->dl : prof->dl, "DL");
        else term_needs(t, p.empty() ? prof->il1 || prof->il : prof->il, "IL");
        // deleting or inserting lines scrolls the region from the cursor's row down
        if (t->row < t->top || t->row > t->bottom) term_fault(t, "lines deleted outside the region");
        int top = t->top;
        t->top = t->row;
        term_scroll(t, final == 'M' ? n : -n);
        t->top = top;
        t->col = 0;
        break;
    }
    default: term_fault(t, "unknown CSI " + std::string(1, final)); return;
    }
    t->wrap_pending = 0;
}

// Reads one CSI sequence from bytes[i] on (just after "ESC ["); returns the index after it.
static size_t term_read_csi(Term* t, const std::string& bytes, size_t i) {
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
        term_fault(t, "cut-off sequence");
        return i;
    }
    term_csi(t, lead, mid, bytes[i], p);
    return i + 1;
}

// ESC ( and ESC ) choose the set of G0 and G1: 0 the line-drawing set, B ASCII.
static size_t term_read_escape(Term* t, const std::string& bytes, size_t i) {
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') return term_read_csi(t, bytes, i + 2);
    if (i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')') &&
        (bytes[i + 2] == '0' || bytes[i + 2] == 'B')) {
        int drawing = bytes[i + 2] == '0';
        if (bytes[i + 1] == '(') t->g0_drawing = drawing;
        else t->g1_drawing = drawing;
        return i + 3;
    }
    term_fault(t, "lone ESC");
    return i + 1;
}

static size_t term_read_utf8(Term* t, const std::string& bytes, size_t i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || i + size_t(len) > bytes.size()) {
        term_fault(t, "bad UTF-8");
        return i + 1;
    }
    uint32_t cp = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + size_t(k)]) & 0x3F);
    term_print(t, cp);
    return i + size_t(len);
}

static void term_feed(Term* t, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            i = term_read_escape(t, bytes, i);
        } else if (b == '\r') {
            t->col = 0, t->wrap_pending = 0, ++i;
        } else if (b == '\n') {
            if (t->wrap_pending) term_fault(t, "line feed from a pending wrap");
            if (t->row == t->bottom) term_fault(t, "line feed scrolled"), term_scroll(t, 1);
            else if (t->row < t->rows - 1) ++t->row;
            ++i;
        } else if (b == '\b') {
            if (t->wrap_pending) term_fault(t, "backspace from a pending wrap");
            if (t->col > 0) --t->col;
            ++i;
        } else if (b == 0x0E || b == 0x0F) {
            t->shifted = b == 0x0E, ++i;
        } else if (b < 0x20 || b == 0x7F) {
            term_fault(t, "control byte " + std::to_string(b)), ++i;
        } else if (b >= 0x80) {
            i = term_read_utf8(t, bytes, i);
        } else {
            term_print(t, b), ++i;
        }
    }
}

// How the attribute is meant to look on a terminal with the profile: the normal attribute and
// its reverse in the terminal's own colours, other attributes in their PC colours; without
// colours a lit background in reverse video; without 16 colours intensity as bold.
static TermLook wanted_look(const Profile* p, int attr) {
    TermLook look = OWN_COLOURS;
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
static int blank_background(const TermLook& look) {
    if (!look.reverse) return look.bg;
    return look.fg < 0 ? -2 : look.fg & 7;   // -2: the terminal's own foreground colour
}

// The code point the model holds for a code's glyph on that profile.
static uint32_t glyph_codepoint(const Profile* p, int code, int utf8) {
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
static std::string term_differs(const Term& t, const Frame& w, int utf8, int view_top) {
    if (!t.faults.empty()) return "fault: " + t.faults[0];
    int view_rows = std::min(t.rows, DISPLAY_ROWS);
    for (int r = view_top; r < view_top + view_rows; ++r) {
        for (int c = 0; c < DISPLAY_COLS; ++c) {
            const TermCell& got = t.cells[size_t((r - view_top) * t.cols + c)];
            Cell want = w.cells[r][c];
            uint32_t glyph = glyph_codepoint(t.profile, cell_char(want), utf8);
            TermLook look = wanted_look(t.profile, cell_attr(want));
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
static std::string pen_differs(const Shown& s, const Term& t) {
    if (s.pen_row >= 0 && s.pen_row - s.view_top != t.row) return "pen row";
    if (s.pen_col >= 0 && (s.pen_col != t.col || t.wrap_pending)) return "pen column";
    if (s.pen_attr >= 0 && !(wanted_look(t.profile, s.pen_attr) == t.pen)) return "pen attribute";
    if (s.acs_shift >= 0 && s.acs_shift != (t.shifted ? t.g1_drawing : t.g0_drawing)) return "character set";
    return "";
}

// ---------------------------------------------------------------------------
// A writer and the terminal it drives.

// The profile of an installed terminfo entry, loaded once; "NO_COLOR" is xterm-256color
// with NO_COLOR set, "unknown" the profile of a TERM without an entry.
static const Profile* profile_for(const std::string& term) {
    static std::map<std::string, Profile> loaded;
    auto found = loaded.find(term);
    if (found != loaded.end()) return &found->second;
    Profile& p = loaded[term];
    int no_color = term == "NO_COLOR";
    const char* entry = no_color ? "xterm-256color" : term == "unknown" ? "qv-no-such-terminal" : term.c_str();
    if (profile_load(entry, no_color, &p) != (term == "unknown" ? -1 : 0))
        ADD_FAILURE() << "the terminfo entry for " << term;
    return &p;
}

struct Rig {
    Shown shown;
    Term term;
    int utf8;
};

static Rig rig_with(const Profile* profile, int utf8, int rows = 30, int cols = 100) {
    Rig rig;
    render_init(&rig.shown, utf8, profile);
    rig.term = term_new(profile, rows, cols);
    rig.utf8 = utf8;
    return rig;
}

static Rig rig_new(int utf8, int rows = 30, int cols = 100, const char* term = "xterm-256color") {
    return rig_with(profile_for(term), utf8, rows, cols);
}

// Renders wanted and checks the terminal shows it; returns the bytes sent. A terminal of 24 rows
// shows the display's rows 1-24 while the cursor is on row 24, as the display has it.
static std::string rig_show(Rig* rig, const Frame& wanted, const ScrollHint* hint = nullptr) {
    std::string bytes;
    if (rig->term.rows < DISPLAY_ROWS)
        render_set_view(&rig->shown, DISPLAY_VIEW_ROWS, wanted.cursor_row == DISPLAY_ROWS - 1 ? 1 : 0, &bytes);
    render_changes(&rig->shown, wanted, hint, &bytes);
    term_feed(&rig->term, bytes);
    EXPECT_EQ(term_differs(rig->term, wanted, rig->utf8, rig->shown.view_top), "");
    EXPECT_EQ(pen_differs(rig->shown, rig->term), "");
    return bytes;
}

static void print_bytes(const char* what, size_t n) { std::printf("[    bytes ] %s: %zu\n", what, n); }

// ---------------------------------------------------------------------------

TEST(Render, FirstFrameClearsInTheTerminalsOwnColours) {
    Rig rig = rig_new(1);
    EXPECT_EQ(rig_show(&rig, blank_frame()), "\x1b[H\x1b[0m\x1b[J\x1b[?25h\x1b[3 q");
}

TEST(Render, FirstScreenFromUnknownContent) {
    for (int utf8 : { 1, 0 }) {
        SCOPED_TRACE(utf8);
        Rig rig = rig_new(utf8);
        std::string bytes = rig_show(&rig, first_screen());
        print_bytes(utf8 ? "first screen, UTF-8" : "first screen, ASCII", bytes.size());
        EXPECT_EQ(rig_show(&rig, first_screen()), "");
    }
}

TEST(Render, InvalidatedScreenIsDrawnAgain) {
    Rig rig = rig_new(1);
    rig_show(&rig, first_screen());
    rig.term.cells.assign(rig.term.cells.size(), TermCell{ 'x', TermLook{ 14, 1, 0, 0, 0 } });
    rig.shown.valid = 0;
    rig_show(&rig, first_screen());
}

// From a line holding "XY" at row 10, column 40, with the cursor after it.
TEST(Render, SmallChangesSendExactBytes) {
    struct Case {
        const char* name;
        void (*edit)(Frame*);
        const char* bytes;
    };
    const Case cases[] = {
        { "typed key", [](Frame* f) { put_text(f, 10, 42, "Z", 0x07); f->cursor_col = 43; }, "Z" },
        { "cell further on the row", [](Frame* f) { put_text(f, 10, 70, "Z", 0x07); },
          "\x1b[28CZ\x1b[29D" },
        { "cell on another row", [](Frame* f) { put_text(f, 17, 5, "Z", 0x07); f->cursor_col = 41; },
          "\x1b[18;6HZ\x1b[11;42H" },
        { "backspace", [](Frame* f) { put_text(f, 10, 41, " ", 0x07); f->cursor_col = 41; }, "\b \b" },
        { "last column, then the next row",
          [](Frame* f) { put_text(f, 5, 79, "A", 0x07); put_text(f, 6, 0, "B", 0x07); },
          "\x1b[6;80HA\r\nB\x1b[11;43H" },
        { "attribute alone", [](Frame* f) { f->cells[10][40] = make_cell('X', 0x70); },
          "\b\b\x1b[7mX\x1b[C" },
        { "blink and intensity", [](Frame* f) { f->cells[10][42] = make_cell('Z', 0x8E); f->cursor_col = 43; },
          "\x1b[93;40;5mZ" },
        { "bright on a background", [](Frame* f) { f->cells[10][42] = make_cell('Z', 0x4F); f->cursor_col = 43; },
          "\x1b[97;41mZ" },
        { "cursor moved only", [](Frame* f) { f->cursor_row = 12; f->cursor_col = 30; }, "\n\n\x1b[12D" },
        { "cursor moved up", [](Frame* f) { f->cursor_row = 9; }, "\x1b[A" },
        { "cursor moved far", [](Frame* f) { f->cursor_row = 20; f->cursor_col = 3; }, "\x1b[21;4H" },
        { "cursor hidden", [](Frame* f) { f->shape_start = 0x26; }, "\x1b[?25l" },
        { "block cursor", [](Frame* f) { f->shape_start = 0; }, "\x1b[1 q" },
        { "cursor off the display is hidden", [](Frame* f) { f->cursor_row = 25; }, "\x1b[?25l" },
    };
    Frame base = blank_frame();
    put_text(&base, 10, 40, "XY", 0x07);
    base.cursor_row = 10;
    base.cursor_col = 42;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig = rig_new(1);
        rig_show(&rig, base);
        Frame wanted = base;
        c.edit(&wanted);
        EXPECT_EQ(rig_show(&rig, wanted), c.bytes);
    }
}

TEST(Render, AttributesSendOnlyWhatChanged) {
    struct Step {
        int attr;
        const char* bytes;
    };
    const Step steps[] = {
        { 0x8E, "\x1b[93;40;5mZ" },    // bright brown (yellow) on black, blinking
        { 0x0E, "\x1b[25mZ" },         // blink off alone
        { 0x06, "\x1b[33mZ" },         // intensity off: the normal colour
        { 0x16, "\x1b[44mZ" },         // background alone
        { 0xF1, "\x1b[34;47;5mZ" },    // everything at once, in one sequence
    };
    Rig rig = rig_new(1);
    Frame f = blank_frame();
    f.cursor_row = 3;
    f.cursor_col = 4;
    rig_show(&rig, f);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.attr);
        f.cells[3][4] = make_cell('Z', s.attr);
        // the cursor stays on the cell, so each step writes there and steps back
        std::string bytes = rig_show(&rig, f);
        EXPECT_EQ(bytes, std::string(s.bytes) + "\b");
    }
}

TEST(Render, CursorShapeSentOnlyWhenItChanges) {
    struct Step {
        int start, end;
        const char* bytes;
    };
    const Step steps[] = {
        { 6, 7, "" },
        { 0x20, 7, "\x1b[?25l" },
        { 6, 7, "\x1b[?25h" },          // the style sent before still holds
        { 0, 7, "\x1b[1 q" },
        { 2, 7, "" },                   // still a block
        { 0x26, 7, "\x1b[?25l" },
        { 0, 13, "\x1b[?25h" },
        { 11, 12, "\x1b[3 q" },
    };
    Rig rig = rig_new(1);
    Frame f = blank_frame();
    rig_show(&rig, f);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.start);
        f.shape_start = s.start;
        f.shape_end = s.end;
        EXPECT_EQ(rig_show(&rig, f), s.bytes);
    }
}

TEST(Render, LineDrawingSetOutsideUtf8) {
    Rig rig = rig_new(0);
    Frame f = blank_frame();
    rig_show(&rig, f);
    put_run(&f, 0, 0, 0xC4, 3, 0x07);
    f.cells[0][3] = make_cell(0xCD, 0x07);      // a double line shows as the single one
    put_text(&f, 0, 4, "ab", 0x07);
    f.cursor_col = 6;
    EXPECT_EQ(rig_show(&rig, f), "\x1b(0qqqq\x1b(Bab");
    // the same glyph in the set sends nothing
    f.cells[0][3] = make_cell(0xC4, 0x07);
    EXPECT_EQ(rig_show(&rig, f), "");
    std::string bytes;
    render_finish(&rig.shown, 0, &bytes);
    EXPECT_EQ(bytes.find("\x1b(B"), std::string::npos);   // the set is already back to ASCII
}

TEST(Render, AsciiModeSendsLookAlikes) {
    static Profile no_line_drawing = *profile_for("xterm-256color");
    no_line_drawing.smacs.bytes[0] = '\0';
    Rig rig = rig_with(&no_line_drawing, 0);
    Frame f = blank_frame();
    rig_show(&rig, f);
    put_run(&f, 0, 0, 0xC4, 3, 0x07);
    f.cells[0][3] = make_cell(0xB3, 0x07);
    f.cursor_col = 4;
    EXPECT_EQ(rig_show(&rig, f), "---|");
    // a change the terminal cannot show sends nothing
    put_text(&f, 0, 0, "---", 0x07);
    EXPECT_EQ(rig_show(&rig, f), "");
}

TEST(Render, EveryCodeShowsItsGlyph) {
    Frame f = blank_frame();
    for (int code = 0; code < 256; ++code) f.cells[2 + code / 64][8 + code % 64] = make_cell(code, 0x1E);
    for (int utf8 : { 1, 0 }) {
        SCOPED_TRACE(utf8);
        Rig rig = rig_new(utf8);
        rig_show(&rig, f);
    }
}

TEST(Render, BlankRunsAreErasedWhenShorter) {
    Rig rig = rig_new(1);
    Frame f = blank_frame();
    put_run(&f, 4, 0, 'x', 80, 0x07);
    f.cursor_row = 4;
    rig_show(&rig, f);
    put_run(&f, 4, 10, ' ', 60, 0x07);
    EXPECT_EQ(rig_show(&rig, f), "\x1b[10C\x1b[60X\r");
    // a blinking blank cannot be erased: erasing drops blink
    put_run(&f, 4, 10, ' ', 60, 0x87);
    std::string bytes = rig_show(&rig, f);
    EXPECT_EQ(bytes.find('X'), std::string::npos);
}

TEST(Render, LastCellOfALargerOrExactTerminal) {
    for (int rows : { 25, 30 }) {
        SCOPED_TRACE(rows);
        Rig rig = rig_new(1, rows, rows == 25 ? 80 : 100);
        Frame f = blank_frame();
        rig_show(&rig, f);
        put_run(&f, 24, 70, 'z', 10, 0x07);
        put_run(&f, 23, 79, 'y', 1, 0x07);
        f.cursor_row = 24;
        f.cursor_col = 79;
        rig_show(&rig, f);
    }
}

TEST(Render, FullWidthScrollUsesTheTerminal) {
    struct Case {
        const char* name;
        ScrollHint hint;
    };
    const Case cases[] = {
        { "whole screen up", { 1, 0, 0, 24, 79 } },
        { "rows 3-20 down 2", { -2, 3, 0, 20, 79 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame before = text_screen(0);
        Frame after = before;
        scroll_rect(&after, c.hint, 0x07);
        int fresh = c.hint.lines > 0 ? c.hint.bottom : c.hint.top;
        put_text(&after, fresh, 0, help_line(99, 80).c_str(), 0x07);

        Rig with = rig_new(1), without = rig_new(1);
        rig_show(&with, before);
        rig_show(&without, before);
        size_t hinted = rig_show(&with, after, &c.hint).size();
        size_t plain = rig_show(&without, after).size();
        print_bytes(c.name, hinted);
        print_bytes("  without the hint", plain);
        EXPECT_LE(hinted, plain);
        EXPECT_LT(hinted, plain / 4);
    }
}

TEST(Render, NarrowViewportScrollRepairsTheColumnsBeside) {
    const ScrollHint hint = { 1, 2, 8, 21, 77 };
    Rig with = rig_new(1), without = rig_new(1);
    rig_show(&with, help_screen(10));
    rig_show(&without, help_screen(10));
    size_t hinted = rig_show(&with, help_screen(11), &hint).size();
    size_t plain = rig_show(&without, help_screen(11)).size();
    print_bytes("help viewport one line up", hinted);
    print_bytes("  without the hint", plain);
    EXPECT_LE(hinted, plain);
    // and back down
    const ScrollHint down = { -1, 2, 8, 21, 77 };
    rig_show(&with, help_screen(10), &down);
}

TEST(Render, WrongHintStillGivesTheWantedPicture) {
    struct Case {
        const char* name;
        ScrollHint hint;
    };
    const Case cases[] = {
        { "nothing scrolled", { 3, 5, 0, 15, 79 } },
        { "the other way", { -1, 2, 8, 21, 77 } },
        { "more lines than the rectangle", { 40, 2, 8, 21, 77 } },
        { "rectangle off the screen", { 1, 20, 0, 30, 79 } },
        { "upside-down rectangle", { 1, 20, 0, 10, 79 } },
        { "one row", { 1, 12, 8, 12, 77 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig = rig_new(1);
        rig_show(&rig, help_screen(10));
        rig_show(&rig, help_screen(11), &c.hint);
    }
}

TEST(Render, FinishGivesBackTheTerminalsOwnState) {
    Rig rig = rig_new(1);
    Frame f = first_screen();
    f.shape_start = 0x20;
    rig_show(&rig, f);
    std::string bytes;
    render_finish(&rig.shown, 0, &bytes);
    // xterm's Se is a steady block
    EXPECT_EQ(bytes, "\x1b[0m\x1b[?25h\x1b[2 q");
    term_feed(&rig.term, bytes);
    EXPECT_TRUE(rig.term.faults.empty());
    EXPECT_EQ(rig.term.pen, OWN_COLOURS);
    EXPECT_EQ(rig.term.style, 2);
    EXPECT_TRUE(rig.term.visible);
    EXPECT_EQ(rig.term.row, 21);
    EXPECT_EQ(rig.term.col, 58);
    // drawing again after it sets the colours afresh
    f.cells[21][58] = make_cell('A', 0x70);
    f.cursor_col = 59;
    EXPECT_EQ(rig_show(&rig, f), "\x1b[0;7mA\x1b[?25l");
}

// Stopped or ended mid-screen, the program leaves the cursor at the start of a line under the
// picture (the last row of the view, then a new line), and draws the whole screen next time.
TEST(Render, FinishBelowStartsALineUnderThePicture) {
    Rig rig = rig_new(1);
    Frame f = first_screen();
    rig_show(&rig, f);
    std::string bytes;
    render_finish(&rig.shown, 1, &bytes);
    EXPECT_EQ(bytes, "\x1b[0m\x1b[?25h\x1b[2 q\x1b[25H\r\n");
    term_feed(&rig.term, bytes);
    EXPECT_TRUE(rig.term.faults.empty());
    EXPECT_EQ(rig.term.row, 25);
    EXPECT_EQ(rig.term.col, 0);
    EXPECT_EQ(rig.term.pen, OWN_COLOURS);
    EXPECT_EQ(rig_show(&rig, f).rfind("\x1b[H\x1b[0m\x1b[J", 0), 0u);
    // on 24 rows with the view moved down, the view's last row is the terminal's 24th
    Rig low = rig_new(1, 24, 80);
    f.cursor_row = 24;
    f.cursor_col = 0;
    rig_show(&low, f);
    ASSERT_EQ(low.shown.view_top, 1);
    bytes.clear();
    render_finish(&low.shown, 1, &bytes);
    EXPECT_EQ(bytes.substr(bytes.find("\x1b[2 q") + 5), "\x1b[24H\r\n");
}

// On 24 rows the view moves to the last row with the cursor, and back, by one scroll.
TEST(Render, ViewOfTwentyFourRowsMovesByOneScroll) {
    Rig rig = rig_new(1, 24, 80);
    Frame f = first_screen();
    rig_show(&rig, f);
    EXPECT_EQ(rig.shown.view_top, 0);
    put_text(&f, 24, 0, "the field", 0x70);
    f.cursor_row = 24;
    f.cursor_col = 9;
    std::string moved = rig_show(&rig, f);
    EXPECT_EQ(rig.shown.view_top, 1);
    EXPECT_NE(moved.find("\x1b[H\x1b[M"), std::string::npos) << moved;   // the scroll, then only the new row
    EXPECT_LT(moved.size(), 40u);
    print_bytes("view moved to the last row", moved.size());
    f.cursor_row = 12;
    std::string back = rig_show(&rig, f);
    EXPECT_EQ(rig.shown.view_top, 0);
    EXPECT_NE(back.find("\x1b[H\x1b[L"), std::string::npos) << back;
    // the scroll, and the title box's top edge that comes back into view
    EXPECT_LT(back.size(), 300u);
    print_bytes("view moved back to the top", back.size());
}

// The notice is the longest sentence that fits the width, on one row, and below it the way
// out; a terminal of one row has room for the first alone.
TEST(Render, SizeNoticeIsOneSentenceThatFitsAndTheWayOut) {
    struct Case { int rows, cols; const char* text; const char* way_out; };
    const Case cases[] = {
        { 20, 100, "QV needs a terminal of at least 80 columns and 24 rows; this one has 100x20.",
          "Make the terminal larger, or press Ctrl-C to end QV." },
        { 20, 79,  "QV needs a terminal of at least 80 columns and 24 rows; this one has 79x20.",
          "Make the terminal larger, or press Ctrl-C to end QV." },
        { 20, 70,  "QV needs at least 80x24; this terminal is 70x20.",
          "Make the terminal larger, or press Ctrl-C to end QV." },
        { 20, 40,  "QV needs 80x24, not 40x20.", "Ctrl-C ends QV." },
        { 20, 20,  "QV needs 80x24.", "Ctrl-C ends QV." },
        { 20, 10,  "80x24", "Ctrl-C" },
        { 20, 4,   "80x", "Ctr" },
        { 1,  60,  "QV needs at least 80x24; this terminal is 60x1.", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cols);
        Rig rig = rig_new(1);
        std::string bytes;
        render_size_notice(&rig.shown, c.rows, c.cols, &bytes);
        std::string text = bytes.substr(bytes.rfind("\x1b[J") + 3);
        size_t row_end = text.find("\r\n");
        EXPECT_EQ(text.substr(0, row_end), c.text);
        if (c.way_out) {
            ASSERT_NE(row_end, std::string::npos);
            EXPECT_EQ(text.substr(row_end + 2), c.way_out);
        } else {
            EXPECT_EQ(row_end, std::string::npos);
        }
    }
}

// ---------------------------------------------------------------------------
// Random edits of the kinds the system makes, each frame checked on the model.

static int random_char(std::mt19937* rng) {
    static const int chars[] = { ' ', ' ', 'a', 'Q', '-', 0, 255, 0xC4, 0xB3, 0xDB, 0x01, 0x82 };
    return chars[(*rng)() % (sizeof chars / sizeof chars[0])];
}

static int random_attr(std::mt19937* rng) {
    static const int attrs[] = { 0x07, 0x07, 0x70, 0x1F, 0x0F, 0x87, 0x4E, 0x30 };
    return attrs[(*rng)() % (sizeof attrs / sizeof attrs[0])];
}

// One edit to f; a scroll also fills *hint, true or (sometimes) not.
static void random_edit(std::mt19937* rng, Frame* f, ScrollHint* hint) {
    auto pick = [&](int n) { return int((*rng)() % uint32_t(n)); };
    int top = pick(DISPLAY_ROWS), left = pick(DISPLAY_COLS);
    int bottom = top + pick(DISPLAY_ROWS - top), right = left + pick(DISPLAY_COLS - left);
    switch (pick(6)) {
    case 0:
        for (int r = top; r <= bottom; ++r) put_run(f, r, left, random_char(rng), right - left + 1, random_attr(rng));
        break;
    case 1: put_text(f, top, left, help_line(pick(500), 80).c_str(), random_attr(rng)); break;
    case 2: {
        int height = bottom - top + 1;
        ScrollHint h = { (1 + pick(height + 1)) * (pick(2) ? 1 : -1), top, left, bottom, right };
        scroll_rect(f, h, random_attr(rng));
        *hint = h;
        if (pick(4) == 0) hint->lines = -hint->lines;
        break;
    }
    case 3:
        f->cursor_row = pick(8) == 0 ? DISPLAY_ROWS : top;
        f->cursor_col = left;
        break;
    case 4:
        f->shape_start = pick(3) == 0 ? 0x20 : pick(14);
        f->shape_end = pick(14);
        break;
    default:
        for (int k = 0; k < 5; ++k) f->cells[pick(DISPLAY_ROWS)][pick(DISPLAY_COLS)] = make_cell(random_char(rng), random_attr(rng));
        break;
    }
}

// For the terminals the system names and a monochrome one, in UTF-8 and outside it.
TEST(Render, RandomEditsAlwaysEndEqual) {
    struct Config {
        int utf8, rows, cols;
    };
    const char* const terms[] = { "xterm-256color", "screen", "tmux-256color", "vt100", "vt220", "linux", "NO_COLOR",
                                  "unknown" };
    Frame start = help_screen(0);
    for (const char* term : terms) {
        for (Config cfg : { Config{ 1, 30, 100 }, Config{ 1, 25, 80 }, Config{ 0, 25, 80 }, Config{ 1, 24, 80 } }) {
            SCOPED_TRACE(std::string(term) + (cfg.utf8 ? " UTF-8 " : " ASCII ") + std::to_string(cfg.rows));
            std::mt19937 rng(uint32_t(20 + cfg.rows + cfg.utf8));
            Rig rig = rig_new(cfg.utf8, cfg.rows, cfg.cols, term);
            Frame f = start;
            rig_show(&rig, f);
            for (int step = 0; step < 300 && !HasFailure(); ++step) {
                SCOPED_TRACE(step);
                ScrollHint hint = { 0, 0, 0, 0, 0 };
                for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k) random_edit(&rng, &f, &hint);
                rig_show(&rig, f, &hint);
            }
        }
    }
}

// The writer: the fewest bytes that bring a terminal from the frame it shows to the wanted one.
#include "platform/render.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include "platform/cp437.h"
#include "platform/profile.h"

// The cost of a way that cannot be taken.
static constexpr int COST_NEVER = 1 << 20;
static constexpr int ATTR_BRIGHT = 0x08;
static constexpr int ATTR_BLINK = 0x80;
static constexpr int ATTR_REVERSE = 0x70;   // the normal attribute's reverse
// A cell the terminal may show anything in: after a clear it could not send.
static constexpr Cell CELL_UNKNOWN = 0xFFFF;
// ANSI colour index of each PC colour
static constexpr int ANSI_COLOUR[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
// Shorter blank runs are never cheaper erased (ECH) than written.
static constexpr int ERASE_MIN_RUN = 5;
// Only a long redraw can lose to clearing the screen and drawing anew.
static constexpr size_t CLEAR_WORTH_TRYING = 400;

// Where the terminal's cursor stands and the attribute it writes with; -1: unknown.
struct Pen {
    int attr;
    int row;
    int col;
};

// How the cursor reaches a cell: a start, a step up or down that keeps the column,
// then a step along the row.
enum {
    START_HERE,       // from the pen
    START_CR,         // carriage return
    START_ROW_CUP,    // CUP to the row's first column
    START_CUP,        // CUP to the cell itself, nothing after
};

enum {
    ALONG_NONE,
    ALONG_CUF,
    ALONG_THROUGH,    // writing the cells between once more
    ALONG_BACK,       // backspaces or CUB
};

struct Move {
    int cost;
    int start;
    int down;         // rows, < 0 up
    int along;
};

static int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

static void append_number(std::string* out, int n) {
    char buf[12];
    char* end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out->append(buf, end);
}

static Pen pen_of(const Shown* s) { return { s->pen_attr, s->pen_row, s->pen_col }; }

// ---------------------------------------------------------------------------
// How an attribute looks on this terminal.

// The SGR state that shows an attribute; fg and bg -1: the terminal's own colours.
struct Look {
    int fg, bg;
    int reverse, bold, blink;
};

// The normal attribute and its reverse are the terminal's own colours and their reverse, so
// that the screen follows the user's theme; the others keep their PC colours where the terminal
// has colours. Without colours a lit background is reverse video; without 16 colours
// intensity is bold.
static Look look_of(const Profile* p, int attr) {
    Look l = { -1, -1, 0, 0, 0 };
    l.blink = p->blink && (attr & ATTR_BLINK);
    if (p->colours == 0) {
        l.reverse = p->rev && (attr & 0x70) != 0;
        l.bold = p->bold && (attr & ATTR_BRIGHT);
        return l;
    }
    int base = attr & 0x7F;
    if (base == DISPLAY_BLANK_ATTR) return l;
    if (base == ATTR_REVERSE && p->rev) {
        l.reverse = 1;
        return l;
    }
    l.fg = attr & 0x0F;
    l.bg = (attr >> 4) & 7;
    if (p->colours < 16) {
        l.fg &= 7;
        l.bold = p->bold && (attr & ATTR_BRIGHT);
    }
    return l;
}

// The attribute that stands for all those that look alike: the one the writer keeps.
static int shown_attr(const Profile* p, int attr) {
    Look l = look_of(p, attr);
    int blink = l.blink ? ATTR_BLINK : 0;
    int bold = l.bold ? ATTR_BRIGHT : 0;
    if (l.fg < 0) return (l.reverse ? ATTR_REVERSE : DISPLAY_BLANK_ATTR) | bold | blink;
    return l.fg | (l.bg << 4) | bold | blink;
}

// The attribute of the cells the terminal erases while writing in attr: its background only
// where the terminal erases in the current colour (bce); never in reverse; never blinking.
static int erased_attr(const Shown* s, int attr) {
    Look l = look_of(s->profile, attr);
    if (l.fg < 0 || !s->profile->bce) return DISPLAY_BLANK_ATTR;
    return attr & ~ATTR_BLINK;
}

// 1 when erasing in attr gives blanks in attr itself.
static int erases_as(const Shown* s, int attr) { return erased_attr(s, attr) == attr; }

// ---------------------------------------------------------------------------
// Glyphs: UTF-8, the terminal's line-drawing set, or ASCII look-alikes.

// The byte that shows ch outside UTF-8; *shifted: 1 when it is in the line-drawing set.
static char glyph_byte(const Profile* p, int ch, int* shifted) {
    char letter = p->smacs.bytes[0] ? cp437_line_drawing(ch) : 0;
    char mapped = letter ? p->acs[int(letter)] : 0;
    *shifted = mapped != 0;
    return mapped ? mapped : cp437_ascii(ch);
}

// Outside UTF-8: the byte of each code, 0x100 added for one in the line-drawing set.
static void fill_glyphs(Shown* s) {
    for (int ch = 0; ch < 256; ++ch) {
        int shifted = 0;
        char byte = glyph_byte(s->profile, ch, &shifted);
        s->glyphs[ch] = uint16_t(static_cast<unsigned char>(byte) | (shifted ? 0x100 : 0));
    }
}

static int glyph_len(const Shown* s, int ch) { return s->utf8 ? int(std::strlen(cp437_utf8(ch))) : 1; }

static void send_shift(Shown* s, int shifted, std::string* out) {
    if (s->acs_shift == shifted || !s->profile->smacs.bytes[0]) return;
    out->append(shifted ? s->profile->smacs.bytes : s->profile->rmacs.bytes);
    s->acs_shift = shifted;
}

static void send_glyph(Shown* s, int ch, std::string* out) {
    if (s->utf8) {
        out->append(cp437_utf8(ch));
        return;
    }
    uint16_t glyph = s->glyphs[ch & 0xFF];
    send_shift(s, glyph >> 8, out);
    out->push_back(char(glyph & 0xFF));
}

// 1 when the terminal shows both cells alike: the same attribute and the same glyph
// (codes 0, 32 and 255 are all a blank; in ASCII many codes share a look-alike).
static int look_same(const Shown* s, Cell a, Cell b) {
    if (a == CELL_UNKNOWN || b == CELL_UNKNOWN) return 0;
    if (a == b) return 1;
    if (cell_attr(a) != cell_attr(b)) return 0;
    if (!s->utf8) return s->glyphs[cell_char(a)] == s->glyphs[cell_char(b)];
    const char* glyph_a = cp437_utf8(cell_char(a));
    const char* glyph_b = cp437_utf8(cell_char(b));
    return glyph_a[0] == glyph_b[0] && std::strcmp(glyph_a, glyph_b) == 0;
}

// Finds the first cell at or after (row, col), row by row, that the terminal shows
// otherwise than wanted. Returns 0, or -1 when every cell is up to date.
static int next_changed(const Shown* s, const Frame& w, int* row, int* col) {
    int c = *col;
    if (*row < s->view_top) *row = s->view_top, c = 0;
    for (int r = *row; r < s->view_top + s->view_rows; ++r, c = 0) {
        if (c == 0 && std::memcmp(s->frame.cells[r], w.cells[r], sizeof w.cells[r]) == 0) continue;
        for (; c < DISPLAY_COLS; ++c) {
            if (look_same(s, s->frame.cells[r][c], w.cells[r][c])) continue;
            *row = r;
            *col = c;
            return 0;
        }
    }
    return -1;
}

// 1 when the cursor is on a row the terminal shows.
static int cursor_on_screen(const Shown* s, const Frame& w) {
    return w.cursor_row >= s->view_top && w.cursor_row < s->view_top + s->view_rows &&
           w.cursor_col >= 0 && w.cursor_col < DISPLAY_COLS;
}

// The SGR parameters of a colour, foreground or background (40 more), in the terminal's form.
static void put_colour(const Profile* p, int colour, int background, std::string* params) {
    auto put = [&](int v) {
        if (!params->empty()) params->push_back(';');
        char buf[4];
        params->append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    int ansi = ANSI_COLOUR[colour & 7];
    if (p->colour_form == PROFILE_COLOUR_INDEXED) {
        put(background ? 48 : 38);
        put(5);
        put(ansi + (colour & 8));
        return;
    }
    int bright = p->colour_form == PROFILE_COLOUR_BRIGHT && (colour & 8);
    put((background ? 40 : bright ? 90 : 30) + ansi);
}

// The SGR parameters from attribute `from` (-1: unknown) to `to`. A mode that ends is
// ended by a reset, which every terminal has; only with 16 colours does blink end alone.
static std::string sgr_params(const Profile* p, int from, int to) {
    std::string params;
    Look was = look_of(p, from < 0 ? DISPLAY_BLANK_ATTR : from);
    Look now = look_of(p, to);
    int blink_off_alone = p->colours >= 16;
    int reset = from < 0 || (was.reverse && !now.reverse) || (was.bold && !now.bold) ||
                (was.blink && !now.blink && !blink_off_alone);
    if (reset) {
        params = "0";
        was = Look { -1, -1, 0, 0, 0 };
    }
    auto put = [&](int v) {
        if (!params.empty()) params.push_back(';');
        char buf[4];
        params.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    if (now.fg != was.fg) {
        if (now.fg < 0) put(39);
        else put_colour(p, now.fg, 0, &params);
    }
    if (now.bg != was.bg) {
        if (now.bg < 0) put(49);
        else put_colour(p, now.bg, 1, &params);
    }
    if (now.reverse && !was.reverse) put(7);
    if (now.bold && !was.bold) put(1);
    if (now.blink != was.blink) put(now.blink ? 5 : 25);
    return params;
}

static void send_attr(Shown* s, int attr, std::string* out) {
    if (s->pen_attr == attr) return;
    out->append("\x1b[");
    out->append(sgr_params(s->profile, s->pen_attr, attr));
    out->push_back('m');
    s->pen_attr = attr;
}

// The terminal's row that shows the display's row.
static int terminal_row(const Shown* s, int row) { return row - s->view_top; }

static int cup_cost(const Shown* s, int row, int col) {
    row = terminal_row(s, row);
    if (col == 0) return row == 0 ? 3 : 3 + digits(row + 1);
    return 4 + digits(row + 1) + digits(col + 1);
}

// CUF, CUB, CUU or CUD by n; one step needs no count.
static int step_cost(const Shown* s, int n) {
    if (!s->profile->moves) return COST_NEVER;
    return n == 1 ? 3 : 3 + digits(n);
}

static void send_cup(Shown* s, int row, int col, std::string* out) {
    int on_terminal = terminal_row(s, row);
    out->append("\x1b[");
    if (on_terminal > 0 || col > 0) append_number(out, on_terminal + 1);
    if (col > 0) {
        out->push_back(';');
        append_number(out, col + 1);
    }
    out->push_back('H');
    s->pen_row = row;
    s->pen_col = col;
}

// Writes one wanted cell where the pen stands.
static void send_cell(Shown* s, const Frame& w, int row, int col, std::string* out) {
    Cell cell = w.cells[row][col];
    send_attr(s, cell_attr(cell), out);
    send_glyph(s, cell_char(cell), out);
    s->frame.cells[row][col] = cell;
    // After the last column the cursor waits to wrap, or stands beyond the display
    // on a wider terminal: only an absolute move or CR is safe from there.
    s->pen_col = col + 1 < DISPLAY_COLS ? col + 1 : -1;
}

// Bytes to go from `from` to `to` on row by writing the cells between once more: first
// those in the pen's attribute, then those in next_attr. COST_NEVER when other attributes
// stand between, or when it costs limit or more.
static int through_cost(const Pen& pen, const Shown* s, const Frame& w, int row, int from, int to,
                        int next_attr, int limit) {
    int cost = 0;
    int attr = pen.attr;
    for (int c = from; c < to; ++c) {
        Cell cell = w.cells[row][c];
        if (cell_attr(cell) != attr) {
            if (cell_attr(cell) != next_attr) return COST_NEVER;
            attr = next_attr;
        }
        cost += glyph_len(s, cell_char(cell));
        if (cost >= limit) return COST_NEVER;
    }
    return cost;
}

// Line feeds, CUD or CUU: rows down (< 0 up), the column kept.
static int vertical_cost(const Shown* s, int down) {
    if (down < 0) return step_cost(s, -down);
    return std::min(down, step_cost(s, down));
}

// The cheapest step from `from` to `to` on the row: CUF or writing through forward,
// backspaces or CUB back. Returns its cost and puts its kind in *along.
static int along_cost(const Pen& pen, const Shown* s, const Frame& w, int row, int from, int to,
                      int next_attr, int* along) {
    *along = ALONG_NONE;
    if (to == from) return 0;
    if (to < from) {
        *along = ALONG_BACK;
        return std::min(from - to, step_cost(s, from - to));
    }
    *along = ALONG_CUF;
    int cuf = step_cost(s, to - from);
    int written = through_cost(pen, s, w, row, from, to, next_attr, cuf);
    if (written >= cuf) return cuf;
    *along = ALONG_THROUGH;
    return written;
}

// The shortest way from the pen to (row, col), where a cell in next_attr (-1: none) is to
// be written. The cells between are up to date, so wanted's cells stand for them.
static Move plan_move(const Pen& pen, const Shown* s, const Frame& w, int row, int col, int next_attr) {
    Move best = { cup_cost(s, row, col), START_CUP, 0, ALONG_NONE };
    auto consider = [&](int start, int fixed, int down, int from) {
        int along;
        int cost = fixed + vertical_cost(s, down) + along_cost(pen, s, w, row, from, col, next_attr, &along);
        if (cost < best.cost) best = { cost, start, down, along };
    };
    if (pen.row >= 0) {
        if (pen.col >= 0) consider(START_HERE, 0, row - pen.row, pen.col);
        consider(START_CR, 1, row - pen.row, 0);
    }
    if (col > 0) consider(START_ROW_CUP, cup_cost(s, row, 0), 0, 0);
    return best;
}

static void send_vertical(Shown* s, int down, std::string* out) {
    if (down == 0) return;
    s->pen_row += down;
    if (down > 0 && down <= step_cost(s, down)) {
        out->append(size_t(down), '\n');
        return;
    }
    int n = down < 0 ? -down : down;
    out->append("\x1b[");
    if (n > 1) append_number(out, n);
    out->push_back(down < 0 ? 'A' : 'B');
}

static void send_along(Shown* s, const Frame& w, int along, int row, int col, std::string* out) {
    int n = col > s->pen_col ? col - s->pen_col : s->pen_col - col;
    if (along == ALONG_THROUGH) {
        for (int c = s->pen_col; c < col; ++c) send_cell(s, w, row, c, out);
        return;
    }
    if (along == ALONG_BACK && n <= step_cost(s, n)) {
        out->append(size_t(n), '\b');
    } else if (along != ALONG_NONE) {
        out->append("\x1b[");
        if (n > 1) append_number(out, n);
        out->push_back(along == ALONG_BACK ? 'D' : 'C');
    }
    s->pen_col = col;
}

static void send_move(Shown* s, const Frame& w, const Move& m, int row, int col, std::string* out) {
    switch (m.start) {
    case START_CUP: send_cup(s, row, col, out); return;
    case START_ROW_CUP: send_cup(s, row, 0, out); break;
    case START_CR:
        out->push_back('\r');
        s->pen_col = 0;
        break;
    default: break;
    }
    send_vertical(s, m.down, out);
    send_along(s, w, m.along, row, col, out);
}

// The bytes from pen to the next cell to change after (row, col), or to the cursor.
static int cost_on(const Shown* s, const Frame& w, const Pen& pen, int row, int col) {
    int next_attr = -1;
    if (next_changed(s, w, &row, &col) == 0) next_attr = cell_attr(w.cells[row][col]);
    else if (cursor_on_screen(s, w)) row = w.cursor_row, col = w.cursor_col;
    else return 0;
    return plan_move(pen, s, w, row, col, next_attr).cost;
}

// How many cells from the changed cell (row, col) to erase, with ECH or, for a run to the
// row's end, EL, or 0 when writing them is as short. Only blanks that the terminal's erase
// gives as they are wanted are erased (*to_end: 1 for EL).
static int erase_run(const Shown* s, const Frame& w, int row, int col, int* to_end) {
    const Profile* p = s->profile;
    Cell blank = w.cells[row][col];
    *to_end = 0;
    if (cell_char(blank) != ' ' || !erases_as(s, cell_attr(blank)) || !(p->ech || p->el)) return 0;
    int end = col + 1;
    while (end < DISPLAY_COLS && w.cells[row][end] == blank) ++end;
    if (end - col < ERASE_MIN_RUN) return 0;
    if (!p->ech && end < DISPLAY_COLS) return 0;
    int written = 1, last = col, gap = 0;
    for (int c = col + 1; c < end; ++c) {
        if (look_same(s, s->frame.cells[row][c], blank)) {
            ++gap;
            continue;
        }
        written += (gap > 0 ? std::min(gap, step_cost(s, gap)) : 0) + 1;
        gap = 0;
        last = c;
    }
    int attr = cell_attr(blank);
    Pen after_write = { attr, row, last + 1 < DISPLAY_COLS ? last + 1 : -1 };
    Pen after_erase = { attr, row, col };
    *to_end = !p->ech;
    int by_write = written + cost_on(s, w, after_write, row, end);
    int by_erase = (*to_end ? 3 : 3 + digits(end - col)) + cost_on(s, w, after_erase, row, end);
    return by_erase < by_write ? end - col : 0;
}

static void send_erase(Shown* s, const Frame& w, int row, int col, int n, int to_end, std::string* out) {
    send_attr(s, cell_attr(w.cells[row][col]), out);
    out->append("\x1b[");
    if (!to_end) append_number(out, n);
    out->push_back(to_end ? 'K' : 'X');
    for (int c = col; c < col + n; ++c) s->frame.cells[row][c] = w.cells[row][col];
}

// Brings the changed cell (row, col), and maybe a blank run from it, up to date.
// Returns the column to look on from.
static int send_changes_at(Shown* s, const Frame& w, int row, int col, std::string* out) {
    int to_end = 0;
    int erase = erase_run(s, w, row, col, &to_end);
    if (s->pen_row != row || s->pen_col != col) {
        Move m = plan_move(pen_of(s), s, w, row, col, cell_attr(w.cells[row][col]));
        send_move(s, w, m, row, col, out);
    }
    if (erase > 0) {
        send_erase(s, w, row, col, erase, to_end, out);
        return col + erase;
    }
    send_cell(s, w, row, col, out);
    return col + 1;
}

// The cursor hidden or shown, and its style, as far as the terminal declares them.
static void send_shape(Shown* s, int shape, std::string* out) {
    const Profile* p = s->profile;
    if (shape == s->shape_sent) return;
    int was = s->shape_sent;
    s->shape_sent = shape;
    if (shape == CURSOR_SHAPE_HIDDEN) {
        if (p->civis) out->append("\x1b[?25l");
        return;
    }
    if ((was < 0 || was == CURSOR_SHAPE_HIDDEN) && p->cnorm) out->append("\x1b[?25h");
    if (shape == s->style_sent || !p->shape) return;
    out->append(shape == CURSOR_SHAPE_BLOCK ? "\x1b[1 q" : p->underline.bytes);
    s->style_sent = shape;
}

// Puts the cursor where wanted has it, in its shape; a cursor off the display is not shown.
static void send_cursor(Shown* s, const Frame& w, std::string* out) {
    int shape = CURSOR_SHAPE_HIDDEN;
    if (cursor_on_screen(s, w)) {
        Move m = plan_move(pen_of(s), s, w, w.cursor_row, w.cursor_col, -1);
        send_move(s, w, m, w.cursor_row, w.cursor_col, out);
        shape = render_shape_of(w.shape_start, w.shape_end);
    }
    send_shape(s, shape, out);
    s->frame.cursor_row = w.cursor_row;
    s->frame.cursor_col = w.cursor_col;
    s->frame.shape_start = w.shape_start;
    s->frame.shape_end = w.shape_end;
}

static void send_frame(Shown* s, const Frame& w, std::string* out) {
    int row = 0, col = 0;
    while (next_changed(s, w, &row, &col) == 0) col = send_changes_at(s, w, row, col, out);
    send_cursor(s, w, out);
}

// Clears the terminal in the terminal's own colours, which every terminal erases in; a
// terminal that cannot clear gets every cell written.
static void send_clear(Shown* s, std::string* out) {
    out->append("\x1b[H");
    s->pen_col = 0;
    if (!s->utf8 && s->profile->enacs.bytes[0] && s->acs_shift < 0) out->append(s->profile->enacs.bytes);
    send_attr(s, DISPLAY_BLANK_ATTR, out);
    Cell now = CELL_UNKNOWN;
    if (s->profile->ed) {
        out->append("\x1b[J");
        now = make_cell(' ', DISPLAY_BLANK_ATTR);
    }
    for (int r = 0; r < DISPLAY_ROWS; ++r) {
        int shown = r >= s->view_top && r < s->view_top + s->view_rows;
        std::fill(s->frame.cells[r], s->frame.cells[r] + DISPLAY_COLS, shown ? now : CELL_UNKNOWN);
    }
    s->pen_row = s->view_top;
    s->valid = 1;
}

// A terminal ignores a scroll region of one row, so a one-row hint is repaired by the diff.
// The scroll needs a region and lines deleted or inserted in it.
static int hint_usable(const Shown* s, const ScrollHint* h) {
    const Profile* p = s->profile;
    if (!h || h->lines == 0 || !p->csr) return 0;
    if (h->lines > 0 ? !(p->dl || p->dl1) : !(p->il || p->il1)) return 0;
    return h->top >= s->view_top && h->top < h->bottom && h->bottom < s->view_top + s->view_rows &&
           h->left >= 0 && h->left <= h->right && h->right < DISPLAY_COLS;
}

// Moves rows top..bottom by lines (> 0 up) as the terminal's scroll does, full width.
static void shift_rows(Frame* f, int top, int bottom, int lines, Cell blank) {
    int n = std::min(lines < 0 ? -lines : lines, bottom - top + 1);
    for (int i = 0; i <= bottom - top; ++i) {
        int row = lines > 0 ? top + i : bottom - i;
        int from = lines > 0 ? row + n : row - n;
        if (from >= top && from <= bottom) std::memcpy(f->cells[row], f->cells[from], sizeof f->cells[row]);
        else std::fill(f->cells[row], f->cells[row] + DISPLAY_COLS, blank);
    }
}

// Scrolls the hint's rows on the terminal, the new lines erased in fill_attr (-1: the pen's).
static void send_scroll(Shown* s, const ScrollHint& h, int fill_attr, std::string* out) {
    const Profile* p = s->profile;
    if (fill_attr >= 0) send_attr(s, fill_attr, out);
    int n = std::min(h.lines < 0 ? -h.lines : h.lines, h.bottom - h.top + 1);
    int top = terminal_row(s, h.top), bottom = terminal_row(s, h.bottom);
    out->append("\x1b[");
    append_number(out, top + 1);
    out->push_back(';');
    append_number(out, bottom + 1);
    // Lines deleted or inserted at the region's top row scroll it on every terminal,
    // also those that know no scroll sequence of their own.
    out->append("r\x1b[");
    if (top > 0) append_number(out, top + 1);
    out->push_back('H');
    const char* one = h.lines > 0 ? "\x1b[M" : "\x1b[L";
    if (n == 1 || !(h.lines > 0 ? p->dl : p->il)) {
        for (int k = 0; k < n; ++k) out->append(one);
    } else {
        out->append("\x1b[");
        append_number(out, n);
        out->push_back(h.lines > 0 ? 'M' : 'L');
    }
    // Resetting the region homes the cursor.
    out->append("\x1b[r");
    shift_rows(&s->frame, h.top, h.bottom, h.lines, make_cell(' ', erased_attr(s, s->pen_attr)));
    s->pen_row = -1;
    s->pen_col = -1;
}

static void keep_shorter(const Shown& trial, std::string* bytes, Shown* best, std::string* best_out) {
    if (bytes->size() >= best_out->size()) return;
    *best = trial;
    best_out->swap(*bytes);
}

// Draws wanted after a terminal scroll, and keeps it when it is shorter than the best so far.
static void try_scroll(const Shown* s, const Frame& w, const ScrollHint& h, int fill_attr,
                       Shown* best, std::string* best_out) {
    if (fill_attr < 0 && s->pen_attr < 0) return;
    // what a terminal erases in reverse video differs from one to the next
    if (look_of(s->profile, fill_attr < 0 ? s->pen_attr : fill_attr).reverse) return;
    Shown trial = *s;
    std::string bytes;
    send_scroll(&trial, h, fill_attr, &bytes);
    send_frame(&trial, w, &bytes);
    keep_shorter(trial, &bytes, best, best_out);
}

// Clears the screen and draws wanted anew, and keeps it when that is shorter.
static void try_clear(const Shown* s, const Frame& w, Shown* best, std::string* best_out) {
    if (!s->profile->ed) return;
    // every cell not blank in the normal attribute costs a byte at least
    size_t least = 0;
    for (const auto& row : w.cells)
        for (Cell cell : row) least += !look_same(s, cell, make_cell(' ', DISPLAY_BLANK_ATTR));
    if (least >= best_out->size()) return;
    Shown trial = *s;
    std::string bytes;
    send_clear(&trial, &bytes);
    send_frame(&trial, w, &bytes);
    keep_shorter(trial, &bytes, best, best_out);
}

// Wanted with each attribute as the one that stands for its look on this terminal.
static void as_shown(const Shown* s, const Frame& wanted, Frame* w) {
    *w = wanted;
    for (auto& row : w->cells)
        for (Cell& cell : row) cell = make_cell(cell_char(cell), s->attrs[cell_attr(cell)]);
}

int render_shape_of(int start, int end) {
    if (start & 0x20) return CURSOR_SHAPE_HIDDEN;
    // A cursor that starts in the upper half of the cell covers most of it: a block.
    return start <= end / 2 ? CURSOR_SHAPE_BLOCK : CURSOR_SHAPE_UNDERLINE;
}

void render_init(Shown* shown, int utf8, const Profile* profile) {
    *shown = Shown{};
    shown->profile = profile;
    shown->valid = 0;
    shown->pen_attr = -1;
    shown->pen_row = -1;
    shown->pen_col = -1;
    shown->shape_sent = -1;
    shown->style_sent = -1;
    shown->acs_shift = -1;
    shown->view_top = 0;
    shown->view_rows = DISPLAY_ROWS;
    shown->utf8 = utf8 ? 1 : 0;
    shown->attrs_as_they_are = 1;
    for (int a = 0; a < 256; ++a) {
        shown->attrs[a] = static_cast<unsigned char>(shown_attr(profile, a));
        if (shown->attrs[a] != a) shown->attrs_as_they_are = 0;
    }
    fill_glyphs(shown);
}

void render_forget(Shown* shown) { shown->valid = 0; }

void render_changes(Shown* shown, const Frame& wanted, const ScrollHint* hint, std::string* out) {
    if (shown->notice) {
        shown->notice = 0;
        render_forget(shown);
    }
    if (!shown->modes_on) {
        // "" where the terminal has no such mode
        out->append(shown->profile->paste_on.bytes);
        out->append(shown->profile->keypad_on.bytes);
        shown->modes_on = 1;
    }
    Frame mapped;
    if (!shown->attrs_as_they_are) as_shown(shown, wanted, &mapped);
    const Frame& w = shown->attrs_as_they_are ? wanted : mapped;
    int cleared = !shown->valid;
    if (cleared) send_clear(shown, out);
    Shown best = *shown;
    std::string best_out;
    send_frame(&best, w, &best_out);
    if (!cleared && hint_usable(shown, hint)) {
        // the new lines erased in the pen's colours, or in those the rectangle is filled with
        int fill_row = hint->lines > 0 ? hint->bottom : hint->top;
        int fill_attr = cell_attr(w.cells[fill_row][hint->left]);
        try_scroll(shown, w, *hint, -1, &best, &best_out);
        if (fill_attr != shown->pen_attr) try_scroll(shown, w, *hint, fill_attr, &best, &best_out);
    }
    if (!cleared && best_out.size() > CLEAR_WORTH_TRYING) try_clear(shown, w, &best, &best_out);
    *shown = best;
    out->append(best_out);
}

// The terminal's own state back: the normal character set, colours and cursor.
static void send_own_state(Shown* shown, std::string* out) {
    if (shown->acs_shift == 1) out->append(shown->profile->rmacs.bytes);
    out->append("\x1b[0m");
    if (shown->profile->cnorm) out->append("\x1b[?25h");
    if (shown->profile->shape) out->append(shown->profile->se.bytes);
    shown->acs_shift = -1;
    shown->pen_attr = -1;
    shown->shape_sent = -1;
    shown->style_sent = -1;
}

void render_finish(Shown* shown, int below, std::string* out) {
    if (shown->modes_on) {
        out->append(shown->profile->keypad_off.bytes);
        out->append(shown->profile->paste_off.bytes);
    }
    shown->modes_on = 0;
    if (shown->notice) {
        send_own_state(shown, out);
        out->append("\r\n");
        return;
    }
    if (below) {
        // own colours first, so that a line the terminal opens by scrolling is blank in them
        send_own_state(shown, out);
        send_cup(shown, shown->view_top + shown->view_rows - 1, 0, out);
        out->append("\r\n");
        shown->valid = 0;
        shown->pen_row = shown->pen_col = -1;
        return;
    }
    int row = std::clamp(shown->frame.cursor_row, shown->view_top, shown->view_top + shown->view_rows - 1);
    int col = std::clamp(shown->frame.cursor_col, 0, DISPLAY_COLS - 1);
    if (shown->pen_row != row || shown->pen_col != col) send_cup(shown, row, col, out);
    send_own_state(shown, out);
}

// The size notice, longest first: the first that fits the terminal's width is shown, as one
// sentence on one row (the size asked for, then the terminal's columns and rows), and below
// it the way out, which is Ctrl-C alone while the notice shows.
static constexpr const char* SIZE_NOTICES[] = {
    "QV needs a terminal of at least %d columns and %d rows; this one has %dx%d.",
    "QV needs at least %dx%d; this terminal is %dx%d.",
    "QV needs %dx%d, not %dx%d.",
    "QV needs %dx%d.",
    "%dx%d",
};
static constexpr const char* SIZE_NOTICE_WAYS_OUT[] = {
    "Make the terminal larger, or press Ctrl-C to end QV.",
    "Ctrl-C ends QV.",
    "Ctrl-C",
};

// Appends the first of notices that fits in cols, cut to it when none does; the row's last
// column is left free, so the cursor stays on the row.
template <size_t N>
static void append_fitting(const char* const (&notices)[N], int cols, int rows, std::string* out) {
    char text[128] = "";
    for (const char* notice : notices) {
        std::snprintf(text, sizeof text, notice, DISPLAY_COLS, DISPLAY_VIEW_ROWS, cols, rows);
        if (int(std::strlen(text)) < cols) break;
    }
    out->append(text, std::min(std::strlen(text), size_t(cols > 1 ? cols - 1 : 1)));
}

void render_size_notice(Shown* shown, int rows, int cols, std::string* out) {
    send_own_state(shown, out);
    out->append("\x1b[H");
    if (shown->profile->ed) out->append("\x1b[J");
    append_fitting(SIZE_NOTICES, cols, rows, out);
    if (rows > 1) {
        out->append("\r\n");
        append_fitting(SIZE_NOTICE_WAYS_OUT, cols, rows, out);
    }
    shown->valid = 0;
    shown->notice = 1;
}

void render_beep(std::string* out) { out->push_back('\a'); }

// Moving the view by one row is one scroll of the whole terminal: a line deleted at its top,
// the rows below coming up, or inserted there. In the display's rows, what the terminal
// shows stays where it was; the row that comes into view is blank.
static void scroll_view(Shown* s, int view_top, std::string* out) {
    int down = view_top > s->view_top;
    send_attr(s, DISPLAY_BLANK_ATTR, out);
    out->append(down ? "\x1b[H\x1b[M" : "\x1b[H\x1b[L");
    int gone = down ? s->view_top : s->view_top + s->view_rows - 1;
    std::fill(s->frame.cells[gone], s->frame.cells[gone] + DISPLAY_COLS, CELL_UNKNOWN);
    s->view_top = view_top;
    int fresh = down ? view_top + s->view_rows - 1 : view_top;
    std::fill(s->frame.cells[fresh], s->frame.cells[fresh] + DISPLAY_COLS, make_cell(' ', DISPLAY_BLANK_ATTR));
    s->pen_row = view_top;
    s->pen_col = 0;
}

void render_set_view(Shown* shown, int rows, int view_top, std::string* out) {
    if (rows != shown->view_rows) {
        shown->view_rows = rows;
        shown->view_top = view_top;
        shown->valid = 0;
        return;
    }
    if (view_top == shown->view_top) return;
    const Profile* p = shown->profile;
    int by_one = view_top - shown->view_top == 1 || shown->view_top - view_top == 1;
    if (!shown->valid || !by_one || !(view_top > shown->view_top ? p->dl1 || p->dl : p->il1 || p->il)) {
        shown->view_top = view_top;
        shown->valid = 0;
        return;
    }
    scroll_view(shown, view_top, out);
}

// The writer: the fewest bytes that bring a terminal from the frame it shows to the wanted one.
#include "platform/render.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include "platform/cp437.h"

// The cost of a way that cannot be taken.
static constexpr int COST_NEVER = 1 << 20;
static constexpr int ATTR_BRIGHT = 0x08;
static constexpr int ATTR_BLINK = 0x80;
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

static int glyph_len(int utf8, int ch) { return utf8 ? int(std::strlen(cp437_utf8(ch))) : 1; }

static void append_glyph(std::string* out, int utf8, int ch) {
    if (!utf8) {
        out->push_back(cp437_ascii(ch));
        return;
    }
    out->append(cp437_utf8(ch));
}

// 1 when the terminal shows both cells alike: the same attribute and the same glyph
// (codes 0, 32 and 255 are all a blank; in ASCII many codes share a look-alike).
static int look_same(int utf8, Cell a, Cell b) {
    if (a == b) return 1;
    if (cell_attr(a) != cell_attr(b)) return 0;
    if (!utf8) return cp437_ascii(cell_char(a)) == cp437_ascii(cell_char(b));
    const char* glyph_a = cp437_utf8(cell_char(a));
    const char* glyph_b = cp437_utf8(cell_char(b));
    return glyph_a[0] == glyph_b[0] && std::strcmp(glyph_a, glyph_b) == 0;
}

// Finds the first cell at or after (row, col), row by row, that the terminal shows
// otherwise than wanted. Returns 0, or -1 when every cell is up to date.
static int next_changed(const Shown* s, const Frame& w, int* row, int* col) {
    for (int r = *row, c = *col; r < DISPLAY_ROWS; ++r, c = 0) {
        if (c == 0 && std::memcmp(s->frame.cells[r], w.cells[r], sizeof w.cells[r]) == 0) continue;
        for (; c < DISPLAY_COLS; ++c) {
            if (look_same(s->utf8, s->frame.cells[r][c], w.cells[r][c])) continue;
            *row = r;
            *col = c;
            return 0;
        }
    }
    return -1;
}

static int cursor_on_screen(const Frame& w) {
    return w.cursor_row >= 0 && w.cursor_row < DISPLAY_ROWS &&
           w.cursor_col >= 0 && w.cursor_col < DISPLAY_COLS;
}

// The SGR parameters from attribute `from` (-1: unknown) to `to`, into buf; returns their length.
static int sgr_params(int from, int to, char* buf) {
    char* p = buf;
    auto put = [&](int v) {
        if (p != buf) *p++ = ';';
        p = std::to_chars(p, p + 3, v).ptr;
    };
    int changed = from < 0 ? 0xFF : from ^ to;
    if (from < 0) put(0);
    if (changed & 0x0F) put((to & ATTR_BRIGHT ? 90 : 30) + ANSI_COLOUR[to & 7]);
    if (changed & 0x70) put(40 + ANSI_COLOUR[(to >> 4) & 7]);
    if ((changed & ATTR_BLINK) && (from >= 0 || (to & ATTR_BLINK))) put(to & ATTR_BLINK ? 5 : 25);
    return int(p - buf);
}

static void send_attr(Shown* s, int attr, std::string* out) {
    if (s->pen_attr == attr) return;
    char params[16];
    int len = sgr_params(s->pen_attr, attr, params);
    out->append("\x1b[");
    out->append(params, size_t(len));
    out->push_back('m');
    s->pen_attr = attr;
}

static int cup_cost(int row, int col) {
    if (col == 0) return row == 0 ? 3 : 3 + digits(row + 1);
    return 4 + digits(row + 1) + digits(col + 1);
}

// CUF, CUB, CUU or CUD by n; one step needs no count.
static int step_cost(int n) { return n == 1 ? 3 : 3 + digits(n); }

static void send_cup(Shown* s, int row, int col, std::string* out) {
    out->append("\x1b[");
    if (row > 0 || col > 0) append_number(out, row + 1);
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
    append_glyph(out, s->utf8, cell_char(cell));
    s->frame.cells[row][col] = cell;
    // After the last column the cursor waits to wrap, or stands beyond the display
    // on a wider terminal: only an absolute move or CR is safe from there.
    s->pen_col = col + 1 < DISPLAY_COLS ? col + 1 : -1;
}

// Bytes to go from `from` to `to` on row by writing the cells between once more: first
// those in the pen's attribute, then those in next_attr. COST_NEVER when other attributes
// stand between, or when it costs limit or more.
static int through_cost(const Pen& pen, int utf8, const Frame& w, int row, int from, int to,
                        int next_attr, int limit) {
    int cost = 0;
    int attr = pen.attr;
    for (int c = from; c < to; ++c) {
        Cell cell = w.cells[row][c];
        if (cell_attr(cell) != attr) {
            if (cell_attr(cell) != next_attr) return COST_NEVER;
            attr = next_attr;
        }
        cost += glyph_len(utf8, cell_char(cell));
        if (cost >= limit) return COST_NEVER;
    }
    return cost;
}

// Line feeds, CUD or CUU: rows down (< 0 up), the column kept.
static int vertical_cost(int down) {
    if (down < 0) return step_cost(-down);
    return std::min(down, step_cost(down));
}

// The cheapest step from `from` to `to` on the row: CUF or writing through forward,
// backspaces or CUB back. Returns its cost and puts its kind in *along.
static int along_cost(const Pen& pen, int utf8, const Frame& w, int row, int from, int to,
                      int next_attr, int* along) {
    *along = ALONG_NONE;
    if (to == from) return 0;
    if (to < from) {
        *along = ALONG_BACK;
        return std::min(from - to, step_cost(from - to));
    }
    *along = ALONG_CUF;
    int cuf = step_cost(to - from);
    int written = through_cost(pen, utf8, w, row, from, to, next_attr, cuf);
    if (written >= cuf) return cuf;
    *along = ALONG_THROUGH;
    return written;
}

// The shortest way from the pen to (row, col), where a cell in next_attr (-1: none) is to
// be written. The cells between are up to date, so wanted's cells stand for them.
static Move plan_move(const Pen& pen, int utf8, const Frame& w, int row, int col, int next_attr) {
    Move best = { cup_cost(row, col), START_CUP, 0, ALONG_NONE };
    auto consider = [&](int start, int fixed, int down, int from) {
        int along;
        int cost = fixed + vertical_cost(down) + along_cost(pen, utf8, w, row, from, col, next_attr, &along);
        if (cost < best.cost) best = { cost, start, down, along };
    };
    if (pen.row >= 0) {
        if (pen.col >= 0) consider(START_HERE, 0, row - pen.row, pen.col);
        consider(START_CR, 1, row - pen.row, 0);
    }
    if (col > 0) consider(START_ROW_CUP, cup_cost(row, 0), 0, 0);
    return best;
}

static void send_vertical(Shown* s, int down, std::string* out) {
    if (down == 0) return;
    s->pen_row += down;
    if (down > 0 && down <= step_cost(down)) {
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
    if (along == ALONG_BACK && n <= step_cost(n)) {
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
    else if (cursor_on_screen(w)) row = w.cursor_row, col = w.cursor_col;
    else return 0;
    return plan_move(pen, s->utf8, w, row, col, next_attr).cost;
}

// How many cells from the changed cell (row, col) to erase with ECH, or 0 when writing
// them is as short. Erased cells take the pen's colours but lose blink.
static int erase_run(const Shown* s, const Frame& w, int row, int col) {
    Cell blank = w.cells[row][col];
    if (cell_char(blank) != ' ' || (cell_attr(blank) & ATTR_BLINK)) return 0;
    int end = col + 1;
    while (end < DISPLAY_COLS && w.cells[row][end] == blank) ++end;
    if (end - col < ERASE_MIN_RUN) return 0;
    int written = 1, last = col, gap = 0;
    for (int c = col + 1; c < end; ++c) {
        if (look_same(s->utf8, s->frame.cells[row][c], blank)) {
            ++gap;
            continue;
        }
        written += (gap > 0 ? std::min(gap, step_cost(gap)) : 0) + 1;
        gap = 0;
        last = c;
    }
    int attr = cell_attr(blank);
    Pen after_write = { attr, row, last + 1 < DISPLAY_COLS ? last + 1 : -1 };
    Pen after_erase = { attr, row, col };
    int by_write = written + cost_on(s, w, after_write, row, end);
    int by_erase = 3 + digits(end - col) + cost_on(s, w, after_erase, row, end);
    return by_erase < by_write ? end - col : 0;
}

static void send_erase(Shown* s, const Frame& w, int row, int col, int n, std::string* out) {
    send_attr(s, cell_attr(w.cells[row][col]), out);
    out->append("\x1b[");
    append_number(out, n);
    out->push_back('X');
    for (int c = col; c < col + n; ++c) s->frame.cells[row][c] = w.cells[row][col];
}

// Brings the changed cell (row, col), and maybe a blank run from it, up to date.
// Returns the column to look on from.
static int send_changes_at(Shown* s, const Frame& w, int row, int col, std::string* out) {
    int erase = erase_run(s, w, row, col);
    if (s->pen_row != row || s->pen_col != col) {
        Move m = plan_move(pen_of(s), s->utf8, w, row, col, cell_attr(w.cells[row][col]));
        send_move(s, w, m, row, col, out);
    }
    if (erase > 0) {
        send_erase(s, w, row, col, erase, out);
        return col + erase;
    }
    send_cell(s, w, row, col, out);
    return col + 1;
}

static void send_shape(Shown* s, int shape, std::string* out) {
    if (shape == s->shape_sent) return;
    int was = s->shape_sent;
    s->shape_sent = shape;
    if (shape == CURSOR_SHAPE_HIDDEN) {
        out->append("\x1b[?25l");
        return;
    }
    if (was < 0 || was == CURSOR_SHAPE_HIDDEN) out->append("\x1b[?25h");
    if (shape == s->style_sent) return;
    out->append(shape == CURSOR_SHAPE_BLOCK ? "\x1b[1 q" : "\x1b[3 q");
    s->style_sent = shape;
}

// Puts the cursor where wanted has it, in its shape; a cursor off the display is not shown.
static void send_cursor(Shown* s, const Frame& w, std::string* out) {
    int shape = CURSOR_SHAPE_HIDDEN;
    if (cursor_on_screen(w)) {
        Move m = plan_move(pen_of(s), s->utf8, w, w.cursor_row, w.cursor_col, -1);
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

// Clears the terminal in 0x07 (terminals erase in the pen's background).
static void send_clear(Shown* s, std::string* out) {
    out->append("\x1b[H");
    s->pen_row = 0;
    s->pen_col = 0;
    send_attr(s, DISPLAY_BLANK_ATTR, out);
    out->append("\x1b[2J");
    std::fill(&s->frame.cells[0][0], &s->frame.cells[0][0] + DISPLAY_ROWS * DISPLAY_COLS,
              make_cell(' ', DISPLAY_BLANK_ATTR));
    s->valid = 1;
}

// A terminal ignores a scroll region of one row, so a one-row hint is repaired by the diff.
static int hint_usable(const ScrollHint* h) {
    return h && h->lines != 0 && h->top >= 0 && h->top < h->bottom && h->bottom < DISPLAY_ROWS &&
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
    if (fill_attr >= 0) send_attr(s, fill_attr, out);
    int n = std::min(h.lines < 0 ? -h.lines : h.lines, h.bottom - h.top + 1);
    out->append("\x1b[");
    append_number(out, h.top + 1);
    out->push_back(';');
    append_number(out, h.bottom + 1);
    // Lines deleted or inserted at the region's top row scroll it on every terminal,
    // also those that know no scroll sequence of their own.
    out->append("r\x1b[");
    if (h.top > 0) append_number(out, h.top + 1);
    out->append("H\x1b[");
    if (n > 1) append_number(out, n);
    out->append(h.lines > 0 ? "M" : "L");
    // Resetting the region homes the cursor.
    out->append("\x1b[r");
    shift_rows(&s->frame, h.top, h.bottom, h.lines, make_cell(' ', s->pen_attr & ~ATTR_BLINK));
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
    Shown trial = *s;
    std::string bytes;
    send_scroll(&trial, h, fill_attr, &bytes);
    send_frame(&trial, w, &bytes);
    keep_shorter(trial, &bytes, best, best_out);
}

// Clears the screen and draws wanted anew, and keeps it when that is shorter.
static void try_clear(const Shown* s, const Frame& w, Shown* best, std::string* best_out) {
    // every cell not blank in 0x07 costs a byte at least
    size_t least = 0;
    for (const auto& row : w.cells)
        for (Cell cell : row) least += !look_same(s->utf8, cell, make_cell(' ', DISPLAY_BLANK_ATTR));
    if (least >= best_out->size()) return;
    Shown trial = *s;
    std::string bytes;
    send_clear(&trial, &bytes);
    send_frame(&trial, w, &bytes);
    keep_shorter(trial, &bytes, best, best_out);
}

int render_shape_of(int start, int end) {
    if (start & 0x20) return CURSOR_SHAPE_HIDDEN;
    return start <= end / 2 ? CURSOR_SHAPE_BLOCK : CURSOR_SHAPE_UNDERLINE;
}

void render_init(Shown* shown, int utf8) {
    *shown = Shown{};
    shown->valid = 0;
    shown->pen_attr = -1;
    shown->pen_row = -1;
    shown->pen_col = -1;
    shown->shape_sent = -1;
    shown->style_sent = -1;
    shown->utf8 = utf8 ? 1 : 0;
}

void render_changes(Shown* shown, const Frame& wanted, const ScrollHint* hint, std::string* out) {
    int cleared = !shown->valid;
    if (cleared) send_clear(shown, out);
    Shown best = *shown;
    std::string best_out;
    send_frame(&best, wanted, &best_out);
    if (!cleared && hint_usable(hint)) {
        // the new lines erased in the pen's colours, or in those the rectangle is filled with
        int fill_row = hint->lines > 0 ? hint->bottom : hint->top;
        int fill_attr = cell_attr(wanted.cells[fill_row][hint->left]);
        try_scroll(shown, wanted, *hint, -1, &best, &best_out);
        if (fill_attr != shown->pen_attr) try_scroll(shown, wanted, *hint, fill_attr, &best, &best_out);
    }
    if (!cleared && best_out.size() > CLEAR_WORTH_TRYING) try_clear(shown, wanted, &best, &best_out);
    *shown = best;
    out->append(best_out);
}

void render_finish(Shown* shown, std::string* out) {
    if (shown->notice) {
        out->append("\x1b[0m\r\n");
        return;
    }
    int row = std::clamp(shown->frame.cursor_row, 0, DISPLAY_ROWS - 1);
    int col = std::clamp(shown->frame.cursor_col, 0, DISPLAY_COLS - 1);
    if (shown->pen_row != row || shown->pen_col != col) send_cup(shown, row, col, out);
    out->append("\x1b[0m\x1b[?25h\x1b[0 q");
    shown->pen_attr = -1;
    shown->shape_sent = -1;
    shown->style_sent = -1;
}

void render_size_notice(Shown* shown, int rows, int cols, std::string* out) {
    out->append("\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
    out->append("QV needs a terminal of at least 80 columns and 25 rows; this one has ");
    append_number(out, cols);
    out->push_back('x');
    append_number(out, rows);
    out->append(". Make it larger to go on.");
    shown->valid = 0;
    shown->notice = 1;
}

void render_beep(std::string* out) { out->push_back('\a'); }

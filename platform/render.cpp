// A plain first writer: sends the whole frame each time.
#include "platform/render.h"
#include "platform/cp437.h"
#include <cstdio>
int render_shape_of(int start, int end) { if (start & 0x20) return 0; return start <= end / 2 ? 2 : 1; }
void render_init(Shown* s, int utf8) { s->valid = 0; s->pen_attr = -1; s->pen_row = -1; s->pen_col = -1; s->shape_sent = -1; s->utf8 = utf8; }
static const int ANSI[8] = {0,4,2,6,1,5,3,7};
void render_changes(Shown* s, const Frame& w, const ScrollHint*, std::string* out) {
    char b[96];
    out->append("\x1b[H");
    for (int r = 0; r < 25; ++r) {
        snprintf(b, sizeof b, "\x1b[%d;1H", r + 1); out->append(b);
        for (int c = 0; c < 80; ++c) {
            int a = cell_attr(w.cells[r][c]);
            if (a != s->pen_attr) { snprintf(b, sizeof b, "\x1b[0;%d;%d%sm", (a & 8 ? 90 : 30) + ANSI[a & 7], 40 + ANSI[(a >> 4) & 7], a & 0x80 ? ";5" : ""); out->append(b); s->pen_attr = a; }
            out->append(s->utf8 ? cp437_utf8(cell_char(w.cells[r][c])) : std::string(1, cp437_ascii(cell_char(w.cells[r][c]))));
        }
    }
    snprintf(b, sizeof b, "\x1b[%d;%dH", w.cursor_row + 1, w.cursor_col + 1); out->append(b);
    int shape = render_shape_of(w.shape_start, w.shape_end);
    out->append(shape == 0 ? "\x1b[?25l" : shape == 2 ? "\x1b[?25h\x1b[1 q" : "\x1b[?25h\x1b[3 q");
    s->frame = w; s->valid = 1;
}
void render_finish(Shown* s, std::string* out) { char b[32]; snprintf(b, sizeof b, "\x1b[0m\x1b[?25h\x1b[0 q\x1b[%d;%dH", s->frame.cursor_row + 1, s->frame.cursor_col + 1); out->append(b); }

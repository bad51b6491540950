/* The peer of the menu's first screen: a minimal ncurses program that draws the same cells.
   ncurses_screen FILE: FILE holds 25 lines of the screen's text (UTF-8), then 25 lines of
   80 attribute letters ('n' the normal colours, 'r' their reverse), then "ROW COL" for the
   cursor. It draws them, shows them with one refresh, and ends with endwin at a key. */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>

enum { ROWS = 25, COLS_ = 80, LINE_MAX_ = 1024 };

static wchar_t text[ROWS][COLS_ + 1];
static char attrs[ROWS][COLS_ + 2];

static int read_screen(const char* path, int* cursor_row, int* cursor_col) {
    FILE* file = fopen(path, "r");
    if (!file) return -1;
    char line[LINE_MAX_];
    for (int r = 0; r < ROWS; ++r) {
        if (!fgets(line, sizeof line, file)) return -1;
        line[strcspn(line, "\n")] = '\0';
        if (mbstowcs(text[r], line, COLS_) == (size_t)-1) return -1;
    }
    for (int r = 0; r < ROWS; ++r) {
        if (!fgets(attrs[r], sizeof attrs[r], file)) return -1;
    }
    int ok = fscanf(file, "%d %d", cursor_row, cursor_col) == 2;
    fclose(file);
    return ok ? 0 : -1;
}

int main(int argc, char** argv) {
    setlocale(LC_ALL, "");
    int cursor_row = 0, cursor_col = 0;
    if (argc != 2 || read_screen(argv[1], &cursor_row, &cursor_col) != 0) {
        fprintf(stderr, "ncurses_screen: give it a screen file\n");
        return 2;
    }
    initscr();
    raw();
    noecho();
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLS_ && text[r][c]; ++c) {
            wchar_t glyph[2] = { text[r][c], 0 };
            cchar_t cell;
            setcchar(&cell, glyph, attrs[r][c] == 'r' ? A_REVERSE : A_NORMAL, 0, NULL);
            mvadd_wch(r, c, &cell);
        }
    }
    move(cursor_row, cursor_col);
    refresh();
    getch();
    endwin();
    return 0;
}

#pragma once
// The line editor and its highlighted input field.

// The widest input field, from column 0: no field reaches column 78.
constexpr int FIELD_WIDTH = 78;

// Which characters a field takes.
constexpr int FILTER_ANY = 0;         // every code the key map does not take
constexpr int FILTER_PRINTABLE = 1;   // 32-126
constexpr int FILTER_DIGITS = 2;      // 0-9
constexpr int FILTER_HEX = 3;         // 0-9, A-F, a-f

// A highlighted field of width cells at the cursor; returns when Enter ends it, with the
// text in buffer and the cursor at the start of the next row. Esc ends the program.
void input_field(char* buffer, int filter, int width);

// The paste that the KEY_PASTE read last stands for, as one line of a field: each line end
// (CR, LF or CR LF) and tab a blank, the line ends and blanks at its end dropped. Returns its
// length, with the line in line; -1, line untouched, when the filter refuses a character of
// it or it is longer than room: a paste is taken whole or not at all.
int pasted_line(char* line, int room, int filter);

// Edits the text in buffer, taken to be on the screen already and to end at the cursor.
// 0: ended with Enter; 1: ended with Esc, the buffer as it was on entry.
int edit_line(char* buffer, int filter, int width);

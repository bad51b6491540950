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

// Edits the text in buffer, taken to be on the screen already and to end at the cursor.
// 0: ended with Enter; 1: ended with Esc, the buffer as it was on entry.
int edit_line(char* buffer, int filter, int width);

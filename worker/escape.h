#pragma once
// Bytes as a terminal may show them without being changed by them.
#include <string>
#include <string_view>

// Whether bytes 0x80-0xff are shown as UTF-8; read from the locale unless a test sets it.
void escape_set_utf8(bool on);

// Appends text as it is safe to show: control bytes as ^X (^[ for Esc), DEL as ^?,
// C1 controls and bytes that are no character as M-x. With tab_column >= 0 a tab is
// blanks up to the next multiple of 8, counted from that column; otherwise ^I.
// Returns the column after the text.
int escape_text(std::string_view text, int tab_column, std::string* out);

// As escape_text with tabs, for text that holds lines: each newline ends one and starts the
// next at column 0, and a CR just before a newline is left out. Returns the column after text.
int escape_lines(std::string_view text, int column, std::string* out);

// How much of text's start can be shown apart from what follows it: all but a UTF-8
// character cut at its end, which waits for the rest.
size_t escape_cut(std::string_view text);

// A file name fit for a report line.
std::string shown(std::string_view name);

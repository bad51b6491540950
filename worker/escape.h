#pragma once
// Bytes as a terminal may show them without being changed by them.
#include <string>
#include <string_view>

// Whether bytes 0x80-0xff are shown as UTF-8; read from the locale unless a test sets it.
void escape_set_utf8(bool on);
// Whether the locale's characters are UTF-8, as bytes 0x80-0xff are shown and as SEARCH
// folds the case of letters.
bool escape_utf8();

// Appends text as it is safe to show: control bytes as ^X (^[ for Esc), DEL as ^?,
// C1 controls and bytes that are no character as M-x. With tab_column >= 0 a tab is
// blanks up to the next multiple of 8, counted from that column; otherwise ^I.
// Returns the column after the text.
int escape_text(std::string_view text, int tab_column, std::string* out);

// The name escaper: a file name fit for a report line, as escape_text shows it, and with
// every character by which it could disguise itself (a format character, a line or
// paragraph separator) as its code point: "invoice<U+202E>fdp.exe".
std::string escape_name(std::string_view name);
// The same appended to a line being made.
void escape_name_to(std::string_view name, std::string* out);

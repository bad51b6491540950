#pragma once
// The 256 glyphs of code page 437.
#include <cstdint>

// The glyph as UTF-8 (zero-terminated); never a control character.
const char* cp437_utf8(int code);
// An ASCII look-alike (32-126) for a terminal without UTF-8.
char cp437_ascii(int code);
// The VT100 line-drawing character that shows the glyph (the set of acsc), or 0 when none does.
char cp437_line_drawing(int code);
// The code page 437 code of a Unicode character, or -1 when it has none.
int cp437_from_unicode(uint32_t codepoint);

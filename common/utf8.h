#pragma once
// UTF-8 characters: whether bytes are one, as the terminal sends them, as the code page's
// glyphs are written and as a file name shows them.
#include <cstdint>

// The length (1-4) of the UTF-8 character that starts bytes, with *codepoint set (it may be
// null); 0 while it is valid so far but incomplete; -1 when it is invalid: a stray
// continuation byte, an overlong form, a surrogate or a code point past U+10FFFF. len >= 1.
int utf8_decode(const char* bytes, int len, uint32_t* codepoint);

#pragma once
// A terminal's string as the entry gives it, without what only a slow line needs.
#include <string>

// The text without terminfo's padding ("$<5>"), which a terminal on a pseudo-terminal or a
// fast line never needs.
std::string term_without_padding(const char* s);

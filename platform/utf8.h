#pragma once
// UTF-8 characters as the terminal sends them and as the code page's glyphs are written:
// the decoder both programs share.
#include "common/utf8.h"

#include "common/utf8.h"

// The second byte of a sequence has a narrower range after some lead bytes, which keeps out
// overlong forms, surrogates and code points past U+10FFFF.
static bool second_fits(unsigned char lead, unsigned char second) {
    unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    return second >= low && second <= high;
}

int utf8_decode(const char* bytes, int len, uint32_t* codepoint) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    unsigned char lead = u[0];
    int need = lead < 0x80 ? 1
             : lead >= 0xc2 && lead <= 0xdf ? 2
             : lead >= 0xe0 && lead <= 0xef ? 3
             : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (need == 0) return -1;
    uint32_t value = need == 1 ? lead : lead & (0x7f >> need);
    for (int i = 1; i < need; ++i) {
        if (i >= len) return 0;
        bool fits = i == 1 ? second_fits(lead, u[i]) : (u[i] & 0xc0) == 0x80;
        if (!fits) return -1;
        value = (value << 6) | (u[i] & 0x3fu);
    }
    if (codepoint) *codepoint = value;
    return need;
}

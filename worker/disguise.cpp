#include "worker/disguise.h"

#include <algorithm>
#include <iterator>

namespace {

struct CodeRange {
    unsigned first, last;
};

// In order, each range a run of code points; the format characters are those of Unicode 15.
constexpr CodeRange DISGUISING[] = {
    // Latin-1: the soft hyphen
    { 0x00AD,  0x00AD  },
    // Arabic and Syriac: number signs, the letter mark, the end of ayah
    { 0x0600,  0x0605  },
    { 0x061C,  0x061C  },
    { 0x06DD,  0x06DD  },
    { 0x070F,  0x070F  },
    { 0x0890,  0x0891  },
    { 0x08E2,  0x08E2  },
    // Mongolian vowel separator
    { 0x180E,  0x180E  },
    // zero width space, non-joiner, joiner, left-to-right and right-to-left marks
    { 0x200B,  0x200F  },
    // line and paragraph separators; embeddings, pops and overrides
    { 0x2028,  0x202E  },
    // word joiner, invisible operators
    { 0x2060,  0x2064  },
    // isolates, and the deprecated shaping and digit controls
    { 0x2066,  0x206F  },
    // byte order mark (zero width no-break space)
    { 0xFEFF,  0xFEFF  },
    // interlinear annotation
    { 0xFFF9,  0xFFFB  },
    // Kaithi number signs
    { 0x110BD, 0x110BD },
    { 0x110CD, 0x110CD },
    // Egyptian hieroglyph format controls
    { 0x13430, 0x1343F },
    // shorthand format controls
    { 0x1BCA0, 0x1BCA3 },
    // musical symbol beams, ties, slurs and phrases
    { 0x1D173, 0x1D17A },
    // language tag and the tag characters
    { 0xE0001, 0xE0001 },
    { 0xE0020, 0xE007F },
};

static_assert(std::adjacent_find(std::begin(DISGUISING), std::end(DISGUISING), [](const CodeRange& a, const CodeRange& b) {
                  return a.last >= b.first || a.first > a.last;
              }) == std::end(DISGUISING), "ranges in order, apart");

}  // namespace

bool is_disguising(unsigned code) {
    const CodeRange* end = std::end(DISGUISING);
    const CodeRange* range = std::lower_bound(std::begin(DISGUISING), end, code,
                                              [](const CodeRange& r, unsigned c) { return r.last < c; });
    return range != end && code >= range->first;
}

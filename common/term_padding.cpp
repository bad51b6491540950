/*
 * Copies a string in one pass, leaving out each "$<" through the next '>'.
 */
#include "common/term_padding.h"

#include <cstring>

std::string term_without_padding(const char* s) {
    std::string text;
    for (; *s; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = std::strchr(s, '>');
            if (end) {
                // The loop's ++s then steps past the '>'; a "$<" never closed is copied as text.
                s = end;
                continue;
            }
        }
        text.push_back(*s);
    }
    return text;
}

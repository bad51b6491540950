/*
 * Feeds escape_text strings with control bytes and compares what it appends with the visible form
 * expected. The encoding is set before each case, because the same byte can be a control in
 * Latin-1 and part of a letter in UTF-8.
 */
#include <gtest/gtest.h>

#include "tests/worker/sandbox.h"
#include "worker/escape.h"

TEST(Escape, ControlBytesAreShownNotSent) {
    struct Case {
        const char* name;
        std::string text;
        bool utf8;
        std::string shown;
    };
    // A control byte shows as a caret and the byte with bit 0x40 flipped: 0x1b gives ^[ and 0x7f
    // gives ^?. From 0x80 up, M- stands for the high bit, so 0x9b is M- and then 0x1b, M-^[. The
    // tab after two letters fills columns 2 to 7 with six blanks.
    const Case cases[] = {
        { "Esc and a bell",           "a\x1b[2J\x07z",    false, "a^[[2J^Gz"     },
        { "DEL",                      "x\x7fy",           false, "x^?y"          },
        { "NUL and CR",               std::string("\0\r", 2), false, "^@^M"      },
        { "tab to the next stop",     "ab\tc",            false, "ab      c"     },
        { "C1 byte, Latin-1",         "\x9b" "2J",        false, "M-^[2J"        },
        { "Latin-1 letter stays",     "caf\xe9",          false, "caf\xe9"       },
        { "C1 in UTF-8",              "\xc2\x9b" "2J",    true,  "M-^[2J"        },
        { "UTF-8 letter stays",       "caf\xc3\xa9",      true,  "caf\xc3\xa9"   },
        { "a stray byte in UTF-8",    "\x9b\xff",         true,  "M-^[M-^?"      },
        { "overlong form in UTF-8",   "\xc0\x9b",         true,  "M-@M-^["       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        escape_set_utf8(c.utf8);
        std::string out;
        escape_text(c.text, 0, &out);
        EXPECT_EQ(out, c.shown);
        EXPECT_TRUE(harmless(out, c.utf8));
    }
    escape_set_utf8(false);
}

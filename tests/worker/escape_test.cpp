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

// Plain text is copied a run at a time: a byte to show otherwise is found wherever the
// run breaks, and the column counts on from it.
TEST(Escape, PlainRunsBreakAnywhere) {
    struct Case {
        const char* name;
        std::string byte;
        bool utf8;
        std::string shown;
        int width;
    };
    const Case cases[] = {
        { "Esc",            "\x1b",     false, "^[",       2 },
        { "DEL",            "\x7f",     false, "^?",       2 },
        { "C1 byte",        "\x9b",     false, "M-^[",     4 },
        { "UTF-8 letter",   "\xc3\xa9", true,  "\xc3\xa9", 1 },
        { "Latin-1 letter", "\xe9",     false, "\xe9",     1 },
    };
    for (const Case& c : cases) {
        escape_set_utf8(c.utf8);
        for (int at = 0; at <= 40; at++) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
            std::string out, tail(40 - at, '~');
            int column = escape_text(std::string(at, ' ') + c.byte + tail + "\t", 0, &out);
            int before_tab = at + c.width + 40 - at;
            EXPECT_EQ(out, std::string(at, ' ') + c.shown + tail + std::string(8 - before_tab % 8, ' '));
            EXPECT_EQ(column, before_tab + 8 - before_tab % 8);
        }
    }
    escape_set_utf8(false);
}

// Lines shown at once look as each shown alone: a CR goes only just before a newline,
// tabs count from each line's start, a character cut by a line's end is shown cut.
TEST(Escape, LinesAtOnceAsOneByOne) {
    const std::string texts[] = {
        "plain\nlines\n", "a\r\n\r\nb\r\r\n", "\rx\ry\r", "ab\tc\n\td\tx", "caf\xc3\n\xa9\r\n",
        std::string("nul\0\n\x1b[2J\t\n", 11), "\xe2\x82\xac\t\xe2\x82\n\x9b\n", std::string(40, '~') + "\t\n\t",
    };
    for (bool utf8 : { true, false }) {
        escape_set_utf8(utf8);
        for (const std::string& text : texts) {
            SCOPED_TRACE(text + (utf8 ? " in UTF-8" : ""));
            std::string one_by_one, at_once;
            int column = 0;
            for (size_t start = 0; start <= text.size();) {
                size_t end = std::min(text.find('\n', start), text.size());
                bool newline = end < text.size();
                size_t cut = newline && end > start && text[end - 1] == '\r' ? 1 : 0;
                column = escape_text(std::string_view(text).substr(start, end - start - cut), 0, &one_by_one);
                if (newline) one_by_one += '\n';
                start = end + 1;
            }
            EXPECT_EQ(escape_lines(text, 0, &at_once), text.back() == '\n' ? 0 : column);
            EXPECT_EQ(at_once, one_by_one);
        }
    }
    escape_set_utf8(false);
}

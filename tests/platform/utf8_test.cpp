/*
 * Runs utf8_decode over a table of byte strings, checking the length it returns and the code point
 * it stores. A positive result is the number of bytes used, 0 means the bytes so far could still
 * begin a character, and -1 means they cannot.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

TEST(Utf8, DecodesEachLengthAndRefusesWhatIsNoCharacter) {
    struct Case { const char* name; std::string bytes; int used; uint32_t codepoint; };
    // The last literal is split because a hex escape takes in the hex digits that follow: \x94A
    // would be one escape.
    const Case cases[] = {
        { "ASCII",                   "A",                 1, 'A' },
        { "two bytes",               "\xc3\xa9",          2, 0xE9 },
        { "three bytes",             "\xe2\x94\x80",      3, 0x2500 },
        { "four bytes",              "\xf0\x9f\x98\x80",  4, 0x1F600 },
        { "last code point",         "\xf4\x8f\xbf\xbf",  4, 0x10FFFF },
        { "incomplete",              "\xe2\x94",          0, 0 },
        { "lone continuation byte",  "\x80",             -1, 0 },
        { "overlong two bytes",      "\xc0\xaf",         -1, 0 },
        { "overlong three bytes",    "\xe0\x80\xaf",     -1, 0 },
        { "surrogate",               "\xed\xa0\x80",     -1, 0 },
        { "past U+10FFFF",           "\xf4\x90\x80\x80", -1, 0 },
        { "lead byte F5",            "\xf5\x80\x80\x80", -1, 0 },
        { "cut short by ASCII",      "\xe2\x94" "A",     -1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t codepoint = 0;
        EXPECT_EQ(utf8_decode(c.bytes.data(), int(c.bytes.size()), &codepoint), c.used);
        // The zeros given as code points for refused input are only fillers and are not compared.
        if (c.used > 0) {
            EXPECT_EQ(codepoint, c.codepoint);
        }
    }
}

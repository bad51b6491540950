/*
 * Checks the code page 437 conversions: code to UTF-8 glyph, code to printable ASCII, and Unicode
 * back to code.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "platform/cp437.h"
#include "platform/utf8.h"

TEST(Cp437, NoGlyphIsAControlCharacter) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        // Unsigned, because a UTF-8 lead byte such as 0xC3 would be negative in a signed char and
        // fail the lower bound.
        const unsigned char* g = reinterpret_cast<const unsigned char*>(cp437_utf8(code));
        ASSERT_GT(std::strlen(cp437_utf8(code)), 0u);
        EXPECT_GE(g[0], 0x20);
        EXPECT_NE(g[0], 0x7F);
        char a = cp437_ascii(code);
        EXPECT_GE(a, 0x20);
        EXPECT_LE(a, 0x7E);
    }
}

TEST(Cp437, KnownGlyphs) {
    struct Case { int code; const char* glyph; char ascii; };
    const Case cases[] = {
        { 0x41, "A", 'A' }, { 0xC4, "─", '-' }, { 0xB3, "│", '|' }, { 0xDA, "┌", '+' },
        { 0xAE, "«", '<' }, { 0x04, "♦", '*' }, { 0xDB, "█", '#' }, { 0x82, "é", 'e' },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(cp437_utf8(c.code), c.glyph);
        EXPECT_EQ(cp437_ascii(c.code), c.ascii);
    }
}

TEST(Cp437, UnicodeMapsBackToItsCode) {
    // Codes 0 and 255 are outside the loop, so the round trip is not checked for them.
    for (int code = 1; code < 255; ++code) {
        SCOPED_TRACE(code);
        const char* glyph = cp437_utf8(code);
        uint32_t cp = 0;
        // Decoding must use up the whole string, which proves that each glyph is a single code
        // point.
        ASSERT_EQ(utf8_decode(glyph, int(std::strlen(glyph)), &cp), int(std::strlen(glyph)));
        EXPECT_EQ(cp437_from_unicode(cp), code);
    }
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1);   // the euro sign has no code
}

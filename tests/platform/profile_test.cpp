#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/profile.h"

// What the installed entries declare, as the writer takes it.
TEST(Profile, ReadsWhatEachEntryDeclares) {
    struct Case {
        const char* term;
        int bce, ech, csr, dl, colours, colour_form, civis, shape, line_drawing, paste;
    };
    const Case cases[] = {
        { "xterm-256color", 1, 1, 1, 1, 256, PROFILE_COLOUR_BRIGHT,  1, 1, 1, 1 },
        { "screen",         0, 0, 1, 1, 8,   PROFILE_COLOUR_ANSI,    1, 0, 1, 1 },
        { "tmux-256color",  0, 0, 1, 1, 256, PROFILE_COLOUR_BRIGHT,  1, 1, 1, 1 },
        { "vt100",          0, 0, 1, 0, 0,   PROFILE_COLOUR_NONE,    0, 0, 1, 1 },
        { "vt220",          0, 1, 1, 1, 0,   PROFILE_COLOUR_NONE,    1, 0, 1, 1 },
        { "linux",          1, 1, 1, 1, 8,   PROFILE_COLOUR_ANSI,    1, 0, 1, 1 },
        { "rxvt-unicode",   1, 1, 1, 1, 88,  PROFILE_COLOUR_INDEXED, 1, 1, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        Profile p;
        ASSERT_EQ(profile_load(c.term, 0, &p), 0);
        EXPECT_EQ(p.found, 1);
        EXPECT_EQ(p.cup, 1);
        EXPECT_EQ(p.bce, c.bce);
        EXPECT_EQ(p.ech, c.ech);
        EXPECT_EQ(p.csr, c.csr);
        EXPECT_EQ(p.dl, c.dl);
        EXPECT_EQ(p.colours, c.colours);
        EXPECT_EQ(p.colour_form, c.colour_form);
        EXPECT_EQ(p.civis, c.civis);
        EXPECT_EQ(p.shape, c.shape);
        EXPECT_EQ(p.acs['q'] != 0, c.line_drawing);
        EXPECT_EQ(p.paste, c.paste);
        EXPECT_EQ(p.paste_on.bytes[0] != 0, c.paste);
    }
}

// Bracketed paste as xterm's entry declares it, marks and all.
TEST(Profile, BracketedPasteStringsOfTheEntry) {
    Profile p;
    ASSERT_EQ(profile_load("xterm", 0, &p), 0);
    EXPECT_STREQ(p.paste_on.bytes, "\x1b[?2004h");
    EXPECT_STREQ(p.paste_off.bytes, "\x1b[?2004l");
    EXPECT_STREQ(p.paste_start.bytes, "\x1b[200~");
    EXPECT_STREQ(p.paste_end.bytes, "\x1b[201~");
}

// Padding such as vt100's "$<5>" is left out of the strings kept.
TEST(Profile, KeptStringsHaveNoPadding) {
    Profile p;
    ASSERT_EQ(profile_load("vt100", 0, &p), 0);
    EXPECT_STREQ(p.rmacs.bytes, "\x0f");
    EXPECT_STREQ(p.smacs.bytes, "\x0e");
    EXPECT_EQ(std::strchr(p.enacs.bytes, '$'), nullptr);
}

TEST(Profile, NoColorMakesItMonochrome) {
    Profile p;
    // The same entry loaded with 0 gives 256 colours in the table above; with 1 the colours go but
    // reverse video stays.
    ASSERT_EQ(profile_load("xterm-256color", 1, &p), 0);
    EXPECT_EQ(p.colours, 0);
    EXPECT_EQ(p.colour_form, PROFILE_COLOUR_NONE);
    EXPECT_EQ(p.rev, 1);
}

// A TERM without an entry gets the conservative ANSI profile; one without cursor
// addressing says so by its cup.
TEST(Profile, UnknownTermIsConservativeAndDumbHasNoCursorAddressing) {
    Profile p;
    EXPECT_EQ(profile_load("qv-no-such-terminal", 0, &p), -1);
    EXPECT_EQ(p.found, 0);
    EXPECT_EQ(p.cup && p.el && p.ed && p.dl && p.il, 1);
    EXPECT_EQ(p.colours, 8);
    // One sum covers five flags: with flags of 0 or 1 it is 0 only if each is 0.
    EXPECT_EQ(p.bce + p.ech + p.csr + p.shape + p.civis, 0);
    EXPECT_EQ(p.smacs.bytes[0], '\0');
    // Returns 0, unlike the unknown name: the entry exists, so callers must look at cup as well as
    // the result.
    ASSERT_EQ(profile_load("dumb", 0, &p), 0);
    EXPECT_EQ(p.cup, 0);
}

// The marks where the entry declares none: the standard ones on a terminal that addresses the
// cursor the ANSI way, none on one that does not.
TEST(Profile, PasteMarksWhereTheEntryDeclaresNone) {
    Profile p;
    ASSERT_EQ(profile_load("screen", 0, &p), 0);
    EXPECT_STREQ(p.paste_on.bytes, "\x1b[?2004h");
    EXPECT_STREQ(p.paste_end.bytes, "\x1b[201~");
    ASSERT_EQ(profile_load("dumb", 0, &p), 0);
    EXPECT_EQ(p.paste, 0);
    EXPECT_STREQ(p.paste_on.bytes, "");
    EXPECT_STREQ(p.paste_start.bytes, "");
}

// The keypad's mode as the entry declares it, and the cursor's style by the entry or, where
// it says nothing, by TERM's family.
TEST(Profile, KeypadModeAndCursorStyle) {
    // underline: what stands for the overwrite cursor; rxvt-unicode draws an underline in
    // the text's colour, unseen on a highlighted field, so a steady block stands for it there
    struct Case { const char* term; const char* keypad_on; int shape; const char* se; const char* underline; };
    const Case cases[] = {
        { "xterm-256color",        "\x1b[?1h\x1b=", 1, "\x1b[2 q", "\x1b[3 q" },
        { "rxvt-unicode-256color", "\x1b=",         1, "\x1b[0 q", "\x1b[2 q" },
        { "rxvt-unicode",          "\x1b=",         1, "\x1b[0 q", "\x1b[2 q" },
        { "xterm-kitty",           "\x1b[?1h",      1, "\x1b[0 q", "\x1b[3 q" },
        { "screen",                "\x1b[?1h\x1b=", 0, "",         "\x1b[3 q" },
        { "vt220",                 "",               0, "",         "\x1b[3 q" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        Profile p;
        ASSERT_EQ(profile_load(c.term, 0, &p), 0);
        EXPECT_STREQ(p.keypad_on.bytes, c.keypad_on);
        EXPECT_EQ(p.keypad_off.bytes[0] != 0, c.keypad_on[0] != 0);
        EXPECT_EQ(p.shape, c.shape);
        EXPECT_STREQ(p.se.bytes, c.se);
        EXPECT_STREQ(p.underline.bytes, c.underline);
    }
}

#include <gtest/gtest.h>

#include <string>

#include "common/paste.h"

namespace {

constexpr char END[] = "\x1b[201~";

}  // namespace

// Where bytes stand to a mark: both programs wait on a beginning, and take a whole mark.
TEST(PasteMark, WholeBegunOrNone) {
    struct Case { const char* name; std::string bytes, mark; int at; };
    const Case cases[] = {
        { "the mark alone",         "\x1b[200~",     "\x1b[200~", PASTE_MARK_WHOLE },
        { "the mark, then text",    "\x1b[200~abc",  "\x1b[200~", PASTE_MARK_WHOLE },
        { "its beginning",          "\x1b[20",       "\x1b[200~", PASTE_MARK_BEGUN },
        { "the other mark",         "\x1b[201~",     "\x1b[200~", PASTE_MARK_NONE },
        { "a key's sequence",       "\x1b[A",        "\x1b[200~", PASTE_MARK_NONE },
        { "no mark declared",       "\x1b[200~",     "",          PASTE_MARK_NONE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paste_mark_at(c.bytes, c.mark), c.at);
    }
}

// The reader takes the text up to the end mark and leaves what follows; a cut end mark
// waits, text past the bound is dropped to the end mark, a pause ends the paste.
TEST(PasteReader, TextToTheEndMarkTheBoundOrAPause) {
    PasteReader p;
    paste_begin(&p, END);
    EXPECT_EQ(paste_take(&p, "ab\x1b[20", 6), 2);
    EXPECT_EQ(p.state, PASTE_READING);
    EXPECT_EQ(paste_take(&p, "\x1b[201~q", 7), 6);
    EXPECT_EQ(p.state, PASTE_IDLE);
    EXPECT_EQ(p.text, "ab");
    EXPECT_EQ(p.ended, 1);

    const std::string big(PASTE_TEXT_MAX + 10, 'x');
    paste_begin(&p, END);
    EXPECT_EQ(paste_take(&p, big.data(), int(big.size())), int(big.size()));
    EXPECT_EQ(p.state, PASTE_DROPPING);
    EXPECT_EQ(p.text.size(), size_t(PASTE_TEXT_MAX));
    EXPECT_EQ(paste_take(&p, "yy\x1b[201~", 8), 8);
    EXPECT_EQ(p.state, PASTE_IDLE);
    EXPECT_EQ(p.text.size(), size_t(PASTE_TEXT_MAX));

    paste_begin(&p, END);
    EXPECT_EQ(paste_take(&p, "half", 4), 4);
    paste_pause(&p);
    EXPECT_EQ(p.state, PASTE_IDLE);
    EXPECT_EQ(p.text, "half");
    EXPECT_EQ(p.ended, 1);
}

// Where a terminal can keep a paste apart: the entry's own marks where it declares all four,
// the standard ones where it addresses the cursor the ANSI way, else none.
TEST(PasteMarks, TheEntrysOwnTheStandardOnesOrNone) {
    const char* cup = "\x1b[%i%p1%d;%p2%dH";
    struct Case {
        const char* name;
        const char *be, *bd, *ps, *pe, *cup;
        std::string on, start;
    };
    const Case cases[] = {
        { "all four declared",      "\x1b[?2004h$<2>", "\x1b[?2004l", "\x1b[200~", "\x1b[201~", cup,
                                    "\x1b[?2004h", "\x1b[200~" },
        { "marks of its own",       "\x1b[?9h", "\x1b[?9l", "\x1b[9~", "\x1b[8~", "\x1b=%p1%d", "\x1b[?9h", "\x1b[9~" },
        { "none, an ANSI cup",      nullptr, nullptr, nullptr, nullptr, cup, "\x1b[?2004h", "\x1b[200~" },
        { "only some, an ANSI cup", "\x1b[?2004h", nullptr, nullptr, nullptr, cup, "\x1b[?2004h", "\x1b[200~" },
        { "a mark too long",        "\x1b[?2004h", "\x1b[?2004l", "\x1b[200~", "\x1b[201~........................",
                                    nullptr, "", "" },
        { "no cup (dumb)",          nullptr, nullptr, nullptr, nullptr, nullptr, "", "" },
        { "a cup of another form",  nullptr, nullptr, nullptr, nullptr, "\x1b=%p1%' '%+%c", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteMarks m = paste_marks_for(c.be, c.bd, c.ps, c.pe, c.cup);
        EXPECT_EQ(m.on, c.on);
        EXPECT_EQ(m.start, c.start);
        EXPECT_EQ(m.off.empty(), c.on.empty());
        EXPECT_EQ(m.end.empty(), c.on.empty());
    }
}

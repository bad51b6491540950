#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worker/tty.h"

namespace {

constexpr char START[] = "\x1b[200~";
constexpr char END[] = "\x1b[201~";

std::string pasted(const std::string& text) { return START + text + END; }

Paste marked(bool keep_line, bool cut_marks) {
    Paste p;
    p.start = START;
    p.end = END;
    p.keep_line = keep_line;
    p.cut_marks = cut_marks;
    return p;
}

struct Taken {
    std::string out;
    int begun = 0;
    bool open = false;
};

// The reads one after another, as a prompt gets them; a line prompt gets a byte at a time.
Taken take(Paste p, const std::vector<std::string>& reads, bool quiet_at_end = false) {
    Taken t;
    for (const std::string& bytes : reads) {
        if (p.cut_marks) {
            for (char c : bytes) t.begun += paste_take(&p, &c, 1, &t.out);
        } else {
            t.begun += paste_take(&p, bytes.data(), bytes.size(), &t.out);
        }
    }
    if (quiet_at_end) paste_quiet(&p, &t.out);
    t.open = paste_open(p);
    return t;
}

}  // namespace

TEST(PasteAtAKeyWait, APasteIsDroppedWholeAndTypedKeysStayKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string out;
        int begun;
        bool open;
    };
    const Case cases[] = {
        { "a key", { "y" }, "y", 0, false },
        { "a key's sequence", { "\x1b[A" }, "\x1b[A", 0, false },
        { "Esc alone", { "\x1b" }, "\x1b", 0, false },
        { "a pasted y", { pasted("y") }, "", 1, false },
        { "an empty paste", { pasted("") }, "", 1, false },
        { "a pasted line", { pasted("yes\r") }, "", 1, false },
        { "several lines, tabs and control characters", { pasted("y\r\n\tn\x03\x1b[Ay\n") }, "", 1, false },
        { "a paste, then a key", { pasted("yes") + "n" }, "n", 1, false },
        { "a key, then a paste", { "n" + pasted("y") }, "n", 1, false },
        { "two pastes", { pasted("y") + pasted("y") }, "", 2, false },
        { "split over reads, its end mark cut", { START + std::string("yes"), "\r\x1b[2", "01~" }, "", 1, false },
        { "split over reads, then a key", { START + std::string("ye"), "s" + std::string(END) + "n" }, "n", 1, false },
        { "no end mark yet", { START + std::string("yes") }, "", 1, true },
        { "an end mark of no paste", { END + std::string("y") }, "y", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Taken t = take(marked(false, false), c.reads);
        EXPECT_EQ(t.out, c.out);
        EXPECT_EQ(t.begun, c.begun);
        EXPECT_EQ(t.open, c.open);
    }
}

TEST(PasteAtAKeyWait, WithoutAnEndMarkAPasteEndsASecondAfterItsLastByte) {
    Paste p = marked(false, false);
    std::string out;
    EXPECT_EQ(paste_take(&p, pasted("yes").data(), 9, &out), 1);   // the start and "yes"
    EXPECT_TRUE(paste_open(p));
    paste_quiet(&p, &out);
    EXPECT_FALSE(paste_open(p));
    EXPECT_EQ(paste_take(&p, "y", 1, &out), 0);
    EXPECT_EQ(out, "y");
}

TEST(PasteAtALinePrompt, TheFirstLineIsTypedAsText) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string out;
    };
    const Case cases[] = {
        { "typed keys", { "ab\x1b[Dc\r" }, "ab\x1b[Dc\r" },
        { "one line", { pasted("notes.txt") }, "notes.txt" },
        { "its line end dropped", { pasted("notes.txt\r") }, "notes.txt" },
        { "only the first line", { pasted("one\r\ntwo\nthree") }, "one" },
        { "a line end alone", { pasted("\n") }, "" },
        { "tabs as blanks", { pasted("say\thello") }, "say hello" },
        { "control characters dropped", { pasted("a\x04" "b\x15" "c\x1b[Ad\x7f") }, "abc[Ad" },
        { "UTF-8 as it is", { pasted("caf\xc3\xa9") }, "caf\xc3\xa9" },
        { "between typed keys", { "x", pasted("y\rz"), "w" }, "xyw" },
        { "split over reads", { "\x1b[2", "00~ab", "c\x1b[20", "1~d" }, "abcd" },
        { "a start mark inside a paste is text", { pasted("a" + std::string(START) + "b") }, "a[200~b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Taken t = take(marked(true, true), c.reads);
        EXPECT_EQ(t.out, c.out);
        EXPECT_FALSE(t.open);
    }
}

TEST(PasteAtALinePrompt, ACutMarkWaitsForItsRestAndIsTypedIfNoneComes) {
    Taken esc = take(marked(true, true), { "\x1b" });
    EXPECT_EQ(esc.out, "");
    EXPECT_TRUE(esc.open);
    EXPECT_EQ(take(marked(true, true), { "\x1b[20" }, true).out, "\x1b[20");
    // a paste without its end mark ends a second after its last byte
    Taken cut = take(marked(true, true), { START + std::string("ab") }, true);
    EXPECT_EQ(cut.out, "ab");
    EXPECT_FALSE(cut.open);
}

TEST(PasteAtALinePrompt, NoMoreThanTheLimitIsTyped) {
    std::string line(PASTE_TEXT_MAX + 100, 'x');
    Taken t = take(marked(true, false), { pasted(line) + "y" });
    EXPECT_EQ(t.out, std::string(PASTE_TEXT_MAX, 'x') + "y");
    EXPECT_FALSE(t.open);
}

TEST(PasteWithoutMarks, EveryByteIsTyped) {
    Paste none;
    std::string bytes = pasted("y\r");
    std::string out;
    EXPECT_EQ(paste_take(&none, bytes.data(), bytes.size(), &out), 0);
    EXPECT_EQ(out, bytes);
    EXPECT_FALSE(paste_open(none));
}

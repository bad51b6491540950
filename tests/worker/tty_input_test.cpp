/*
 * Feeds terminal bytes to a TtyInput read by read and checks which keys come out, how many pastes
 * were dropped and how long it would wait for more. Each case starts a fresh input with the paste
 * marks and a mode, then hands it reads and pauses in order, since what a byte means depends on
 * what is still open before it. At a key wait a paste is dropped whole and counted; at a line
 * prompt its first line joins the typed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worker/tty_input.h"

namespace {

constexpr char START[] = "\x1b[200~";
constexpr char END[] = "\x1b[201~";
constexpr char PAUSE[] = "";   // a read that is a pause: no byte came in time

std::string pasted(const std::string& text) { return START + text + END; }

// The brackets show where one key ends and the next begins: "xy" comes out as [x][y], an arrow's
// three bytes as a single key. A wait of -1 means that no sequence or paste is left open.
struct Taken {
    std::string keys;   // the keys one after another, each in brackets
    int dropped = 0;
    int wait_ms = -1;   // what the input asks for at the end
};

// The reads one after another, as a prompt gets them (a line prompt a byte at a time, a pause
// where a read is ""), and the keys taken from them.
Taken take(bool keep_line, const std::vector<std::string>& reads) {
    TtyInput in;
    tty_input_start(&in, START, END, keep_line);
    Taken t;
    for (const std::string& bytes : reads) {
        // A pause settles what is still open: a lone Esc becomes a key, and a paste without its
        // end mark is over, which at a key wait adds 1 to the dropped count.
        if (bytes.empty()) t.dropped += tty_input_pause(&in);
        else if (keep_line) for (char c : bytes) t.dropped += tty_input_take(&in, &c, 1);
        else t.dropped += tty_input_take(&in, bytes.data(), bytes.size());
    }
    t.wait_ms = tty_input_wait_ms(in);
    // tty_input_key gives 0 for each key it hands out, so the loop ends at the first call that
    // finds none.
    for (std::string key; tty_input_key(&in, &key) == 0;) t.keys += "[" + key + "]";
    return t;
}

}  // namespace

TEST(TtyInputAtAKeyWait, KeysOneAfterAnotherPastesAndReportsDroppedWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string keys;
        int dropped;
        int wait_ms;
    };
    // Reports count neither as keys nor as dropped; only pastes are counted, even empty ones. In
    // the split case, Esc [ 2 at the end of the second read may be the start of the end mark, and
    // 01~ in the third completes it: no key, one paste dropped.
    const Case cases[] = {
        { "a key", { "y" }, "[y]", 0, -1 },
        { "a key's sequence", { "\x1b[A" }, "[\x1b[A]", 0, -1 },
        { "a burst of keys", { "xy\x1bOPn" }, "[x][y][\x1bOP][n]", 0, -1 },
        { "a UTF-8 character", { "\xc3\xa9y" }, "[\xc3\xa9][y]", 0, -1 },
        { "Esc alone waits the Esc pause", { "\x1b" }, "", 0, TERM_ESC_WAIT_MS },
        { "Esc alone, then a pause", { "\x1b", PAUSE }, "[\x1b]", 0, -1 },
        { "Esc, then a sequence", { "\x1b\x1b[B" }, "[\x1b][\x1b[B]", 0, -1 },
        { "a DA1 reply, then y", { "\x1b[?64;1;2cy" }, "[y]", 0, -1 },
        { "an OSC reply, then y", { "\x1b]11;rgb:0000/0000/0000\x1b\\y" }, "[y]", 0, -1 },
        { "y inside reports", { "\x1b[?1;2cy\x1b]10;rgb:1/1/1\a" }, "[y]", 0, -1 },
        { "a report cut over reads", { "\x1b[?6", "4;1c", "y" }, "[y]", 0, -1 },
        { "a pasted y", { pasted("y") }, "", 1, -1 },
        { "an empty paste", { pasted("") }, "", 1, -1 },
        { "several lines, tabs and control characters", { pasted("y\r\n\tn\x03\x1b[Ay\n") }, "", 1, -1 },
        { "a paste, then a key", { pasted("yes") + "n" }, "[n]", 1, -1 },
        { "a key, then a paste", { "n" + pasted("y") }, "[n]", 1, -1 },
        { "two pastes", { pasted("y") + pasted("y") }, "", 2, -1 },
        { "split over reads, its end mark cut", { START + std::string("yes"), "\r\x1b[2", "01~" }, "", 1, -1 },
        { "no end mark yet", { START + std::string("yes") }, "", 0, PASTE_WAIT_MS },
        { "no end mark, then a pause", { START + std::string("yes"), PAUSE }, "", 1, -1 },
        { "an end mark of no paste", { END + std::string("y") }, "[y]", 0, -1 },
        { "Insert split after Esc [ 2", { "\x1b[2", "~" }, "[\x1b[2~]", 0, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Taken t = take(false, c.reads);
        EXPECT_EQ(t.keys, c.keys);
        EXPECT_EQ(t.dropped, c.dropped);
        EXPECT_EQ(t.wait_ms, c.wait_ms);
    }
}

// A start mark's beginning waits the Esc pause up to Esc [ 2, which may be Insert, and the
// paste wait from Esc [ 2 0 on; whatever comes later, the paste is whole.
TEST(TtyInputAtAKeyWait, AStartMarkSplitOverReadsWaitsForItsRest) {
    EXPECT_EQ(take(false, { "\x1b[" }).wait_ms, TERM_ESC_WAIT_MS);
    EXPECT_EQ(take(false, { "\x1b[2" }).wait_ms, TERM_ESC_WAIT_MS);
    EXPECT_EQ(take(false, { "\x1b[20" }).wait_ms, PASTE_WAIT_MS);
    EXPECT_EQ(take(false, { "\x1b[200" }).wait_ms, PASTE_WAIT_MS);
    // The second read completes the start mark, so y belongs to the paste and is dropped with it,
    // while n after the end mark is a key.
    Taken t = take(false, { "\x1b[20", "0~y" + std::string(END) + "n" });
    EXPECT_EQ(t.keys, "[n]");
    EXPECT_EQ(t.dropped, 1);
}

TEST(TtyInputAtALinePrompt, APastesFirstLineIsTypedAsText) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string typed;
    };
    // Inside a paste only the Esc byte of a sequence is dropped, so Esc [ A leaves "[A" as text.
    // The literal after \x04 is split because a hex escape takes in every hex digit that follows:
    // "\x04b" would be the one byte 0x4b. A start mark broken by a pause is given up as a mark,
    // and all its bytes stay typed.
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
        { "the start mark split by a pause", { "\x1b[20", PAUSE, "0~ab" }, "\x1b[200~ab" },
        { "a start mark inside a paste is text", { pasted("a" + std::string(START) + "b") }, "a[200~b" },
        { "a DA1 and an OSC reply between keys", { "ab\x1b[?64;1;2c", "c\x1b]11;rgb:0/0/0\ad" }, "abcd" },
        { "st's Del and Ins are keys", { "\x1b[P\x1b[4h" }, "\x1b[P\x1b[4h" },
        { "without an end mark, at a pause", { START + std::string("ab"), PAUSE }, "ab" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TtyInput in;
        tty_input_start(&in, START, END, true);
        for (const std::string& bytes : c.reads) {
            // Nothing counts as dropped at a line prompt, not even a paste that a pause ends.
            if (bytes.empty()) EXPECT_EQ(tty_input_pause(&in), 0);
            else for (char ch : bytes) EXPECT_EQ(tty_input_take(&in, &ch, 1), 0);
        }
        EXPECT_EQ(in.keys, c.typed);
        EXPECT_EQ(tty_input_wait_ms(in), -1);
    }
}

TEST(TtyInputAtALinePrompt, NoMoreThanTheLimitIsTyped) {
    std::string line(PASTE_TEXT_MAX + 100, 'x');
    TtyInput in;
    tty_input_start(&in, START, END, true);
    // The y after the end mark must still arrive: the limit cuts the last 100 x's of the paste,
    // not the keys typed after it.
    std::string bytes = pasted(line) + "y";
    tty_input_take(&in, bytes.data(), bytes.size());
    EXPECT_EQ(in.keys, std::string(PASTE_TEXT_MAX, 'x') + "y");
}

// On a terminal that marks no paste, the marks are a key's sequence and the text keys.
TEST(TtyInputWithoutMarks, APasteIsKeys) {
    TtyInput in;
    tty_input_start(&in, "", "", true);
    std::string bytes = pasted("y\r");
    // Although the input keeps lines, \r stays and cuts nothing off: without marks there is no
    // paste to take a first line from.
    EXPECT_EQ(tty_input_take(&in, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(in.keys, bytes);
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/term_input.h"

namespace {

constexpr char START[] = "\x1b[200~";
constexpr char END[] = "\x1b[201~";

// What the reader gives for the reads one after another ("" is a pause), as "K:" key bytes,
// "P:" a paste's text, "R:" a report dropped.
std::vector<std::string> pieces_of(const std::vector<std::string>& reads) {
    TermInput in;
    term_input_start(&in, START, END);
    std::vector<std::string> pieces;
    auto note = [&](int given, const std::string& piece) {
        const char* kind = given == TERM_INPUT_KEYS ? "K:" : given == TERM_INPUT_PASTE ? "P:" : "R:";
        if (given != TERM_INPUT_NONE) pieces.push_back(kind + piece);
    };
    std::string piece;
    for (const std::string& bytes : reads) {
        if (bytes.empty()) note(term_input_pause(&in, &piece), piece);
        else term_input_add(&in, bytes.data(), int(bytes.size()));
        for (int given; (given = term_input_next(&in, &piece)) != TERM_INPUT_NONE;) note(given, piece);
    }
    return pieces;
}

}  // namespace

// Reports are dropped whole wherever they come, the keys around them kept in their order; a
// key's sequence is given whole, never cut where a read ends.
TEST(TermInput, ReportsApartKeysInTheirOrder) {
    using P = std::vector<std::string>;
    EXPECT_EQ(pieces_of({ "ab\x1b[?64;1;2c" "c" }), (P{ "K:ab", "R:\x1b[?64;1;2c", "K:c" }));
    EXPECT_EQ(pieces_of({ "\x1b]11;rgb:0/0/0\x1b\\y" }), (P{ "R:\x1b]11;rgb:0/0/0\x1b\\", "K:y" }));
    EXPECT_EQ(pieces_of({ "\x1bP1$r0m\x1b\\" }), (P{ "R:\x1bP1$r0m\x1b\\" }));
    EXPECT_EQ(pieces_of({ "\x1b[<0;3;4M" }), (P{ "R:\x1b[<0;3;4M" }));
    EXPECT_EQ(pieces_of({ "\x1b[1;5", "Cx" }), (P{ "K:\x1b[1;5C", "K:x" }));
    EXPECT_EQ(pieces_of({ "\x1b[?6", "4c" }), (P{ "R:\x1b[?64c" }));
    EXPECT_EQ(pieces_of({ "\x1b", "" }), (P{ "K:\x1b" }));
    EXPECT_EQ(pieces_of({ "\x1b]11;rgb", "" }), (P{ "R:\x1b]11;rgb" }));
    EXPECT_EQ(pieces_of({ END + std::string("y") }), (P{ "R:" + std::string(END), "K:y" }));
}

// Reports without a private marker, by their form; the keys of the same final bytes stay keys.
TEST(TermInput, ReportsOfAFormNoKeySends) {
    struct Case { const char* bytes; bool report; };
    const Case cases[] = {
        { "\x1b[24;80R", true },   { "\x1b[0n", true },       { "\x1b[8;25;80t", true },
        { "\x1b[2;1;1;112;112;1;0x", true },                  { "\x1b[4;2$y", true },
        { "\x1b[I", true },        { "\x1b[O", true },
        { "\x1b[1;5R", false },    { "\x1b[1;2P", false },    { "\x1b[c", false },
        { "\x1b[2$", false },      { "\x1b[3~", false },      { "\x1b[4h", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<std::string> pieces = pieces_of({ c.bytes, "" });
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0], (c.report ? "R:" : "K:") + std::string(c.bytes));
    }
}

TEST(TermInput, APasteIsWholeHoweverItsReadsFall) {
    using P = std::vector<std::string>;
    EXPECT_EQ(pieces_of({ "x" + std::string(START) + "a\x1b[?1cb" + END + "y" }), (P{ "K:x", "P:a\x1b[?1cb", "K:y" }));
    EXPECT_EQ(pieces_of({ "\x1b[20", "0~ab", "c\x1b[2", "01~" }), (P{ "P:abc" }));
    EXPECT_EQ(pieces_of({ START + std::string("ab"), "" }), (P{ "P:ab" }));
}

// Esc and the start of a mark up to Esc [ 2 wait the Esc pause; from Esc [ 2 0 on, the paste
// wait; a paste being read, the paste wait.
TEST(TermInput, WaitsByWhatHasBegun) {
    struct Case { std::string bytes; int wait_ms; };
    const Case cases[] = {
        { "", -1 }, { "a", -1 }, { "\x1b", TERM_ESC_WAIT_MS }, { "\x1b[", TERM_ESC_WAIT_MS },
        { "\x1b[2", TERM_ESC_WAIT_MS }, { "\x1b[20", PASTE_WAIT_MS }, { "\x1b[200~", PASTE_WAIT_MS },
        { "\x1b]11;", TERM_ESC_WAIT_MS }, { "\x1b[1;5", TERM_ESC_WAIT_MS },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        TermInput in;
        term_input_start(&in, START, END);
        term_input_add(&in, c.bytes.data(), int(c.bytes.size()));
        std::string piece;
        while (term_input_next(&in, &piece) != TERM_INPUT_NONE) {}
        EXPECT_EQ(term_input_wait_ms(&in), c.wait_ms);
    }
}

// A sequence still open at its bound is dropped, and its rest with it as it comes.
TEST(TermInput, ASequencePastItsBoundIsDroppedToItsEnd) {
    std::string body(TERM_REPORT_MAX + 100, 'c');
    std::vector<std::string> pieces =
        pieces_of({ "\x1b]" + body.substr(0, TERM_REPORT_MAX), body.substr(TERM_REPORT_MAX) + "\ay" });
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].substr(0, 2), "R:");
    EXPECT_EQ(pieces[1], "K:y");
}

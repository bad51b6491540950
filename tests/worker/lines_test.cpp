/*
 * Checks the line helpers against simple models: phrase_find against std::search on random bytes,
 * count_newlines against std::count, and LineReader by joining its pieces back into the file. The
 * inputs crowd the places where block-wise code goes wrong, such as odd starts, short tails and
 * lines across a piece border.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/lines.h"

namespace {

// What the phrase search must find: the first place, letters compared as tolower says.
const char* model_find(const std::string& bytes, const std::string& phrase, bool exact) {
    // tolower is defined only for EOF and values of unsigned char, and a plain char may be
    // negative, hence the casts.
    auto same = [exact](char a, char b) {
        return exact ? a == b : tolower((unsigned char)a) == tolower((unsigned char)b);
    };
    auto at = std::search(bytes.begin(), bytes.end(), phrase.begin(), phrase.end(), same);
    // The result points into bytes itself, so comparing it with phrase_find's compares the place
    // found, not just whether there is one.
    return at == bytes.end() ? nullptr : bytes.data() + (at - bytes.begin());
}

}  // namespace

TEST(Lines, PhraseIsFoundWhereALineByLineSearchFindsIt) {
    // A fixed seed gives the same rounds on each run, so a failing round number can be run again.
    std::mt19937 random(11);
    const std::string alphabet = "abAB\n\r\t\0\xc3\xa9\x80 zZ";
    for (int round = 0; round < 400; round++) {
        std::string bytes(random() % 200, ' ');
        for (char& c : bytes) c = alphabet[random() % alphabet.size()];
        std::string phrase(1 + random() % 4, ' ');
        // Only the first six characters are drawn, a, b, A, B, LF and CR, so that phrases of one
        // to four often occur and may span a line end.
        for (char& c : phrase) c = alphabet[random() % 6];
        for (bool exact : { false, true }) {
            SCOPED_TRACE(::testing::Message() << "round " << round << (exact ? " exact" : ""));
            Phrase p;
            phrase_start(&p, phrase, exact);
            EXPECT_EQ(phrase_find(p, bytes.data(), bytes.size()), model_find(bytes, phrase, exact));
        }
    }
}

TEST(Lines, NewlinesAreCountedAtEveryOffsetAndLength) {
    std::string bytes;
    for (int i = 0; i < 100; i++) bytes += i % 3 ? 'x' : '\n';
    for (size_t from = 0; from < 9; from++)
        for (size_t size = 0; from + size <= bytes.size(); size += 7)
            EXPECT_EQ(count_newlines(bytes.data() + from, size),
                      size_t(std::count(bytes.begin() + long(from), bytes.begin() + long(from + size), '\n')));
    // more newlines than a byte counts in each place of the vector before the sums are taken
    std::string all(20011, '\n');
    EXPECT_EQ(count_newlines(all.data(), all.size()), all.size());
}

class LinePieces : public Sandbox {};

TEST_F(LinePieces, PiecesHoldWholeLinesAndGiveTheFileBack) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In the border case LINES_PIECE - 1 letters and the newline fill one piece exactly, so "b"
    // has to start the next.
    const Case cases[] = {
        { "empty",                        "" },
        { "no final newline",             "a\nb" },
        { "a line longer than two pieces", "x\n" + std::string(2 * LINES_PIECE + 5, 'y') + "\nz\n" },
        { "a newline right at the border", std::string(LINES_PIECE - 1, 'a') + "\n" + "b\n" },
        { "lines across the border",      std::string(LINES_PIECE + 10, '\n') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("f", c.bytes);
        int fd = open(path("f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        LineReader reader;
        lines_start(&reader, fd);
        std::string whole;
        // An empty piece ends the loop, and the check of reader.err below makes sure that no read
        // error ended it. For the empty file the body never runs.
        for (std::string_view piece; !(piece = lines_next(&reader)).empty();) {
            whole.append(piece);
            // only the file's last piece may end without a newline
            if (piece.back() != '\n') {
                EXPECT_EQ(whole.size(), c.bytes.size());
            }
        }
        close(fd);
        EXPECT_EQ(reader.err, 0);
        EXPECT_EQ(whole, c.bytes);
    }
}

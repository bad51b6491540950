#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <random>
#include <tuple>
#include <unistd.h>

#include "common/utf8.h"
#include "tests/worker/sandbox.h"
#include "worker/case_fold.h"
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

// Text as SEARCH compares it folded by letters: each character folded, a byte of no valid
// character as PHRASE_BYTE + the byte; *widths the bytes each takes.
std::vector<uint32_t> model_units(std::string_view text, std::vector<size_t>* widths) {
    std::vector<uint32_t> units;
    for (size_t at = 0; at < text.size();) {
        uint32_t code;
        int used = utf8_decode(text.data() + at, int(std::min<size_t>(text.size() - at, 4)), &code);
        units.push_back(used > 0 ? case_fold(code) : PHRASE_BYTE + (unsigned char)text[at]);
        widths->push_back(used > 0 ? size_t(used) : 1);
        at += widths->back();
    }
    return units;
}

// The first place a match begins, looked for at every byte, and its length.
const char* model_find_letters(const std::string& bytes, const std::string& phrase, size_t* length) {
    std::vector<size_t> phrase_widths;
    std::vector<uint32_t> sought = model_units(phrase, &phrase_widths);
    for (size_t at = 0; at < bytes.size(); at++) {
        std::vector<size_t> widths;
        std::vector<uint32_t> units = model_units(std::string_view(bytes).substr(at), &widths);
        if (units.size() < sought.size() || !std::equal(sought.begin(), sought.end(), units.begin())) continue;
        *length = 0;
        for (size_t k = 0; k < sought.size(); k++) *length += widths[k];
        return bytes.data() + at;
    }
    return nullptr;
}

}  // namespace

TEST(Lines, PhraseIsFoundWhereALineByLineSearchFindsIt) {
    std::mt19937 random(11);
    const std::string alphabet = "abAB\n\r\t\0\xc3\xa9\x80 zZ";
    for (int round = 0; round < 400; round++) {
        std::string bytes(random() % 200, ' ');
        for (char& c : bytes) c = alphabet[random() % alphabet.size()];
        std::string phrase(1 + random() % 4, ' ');
        for (char& c : phrase) c = alphabet[random() % 6];
        for (bool exact : { false, true }) {
            SCOPED_TRACE(::testing::Message() << "round " << round << (exact ? " exact" : ""));
            Phrase p;
            phrase_start(&p, phrase, exact ? PHRASE_EXACT : PHRASE_BYTES);
            EXPECT_EQ(phrase_find(p, bytes.data(), bytes.size()), model_find(bytes, phrase, exact));
        }
    }
}

// The search that counts as it goes finds what phrase_find finds, with the newlines and NUL
// bytes before the match (all of them where there is none), across the filters' blocks of
// 64 and 32 places and the bytes after them, in every road: exact, case folded, by letters
// (the Kelvin sign, the long s, the tall в, forms of another width, stop the filter; a match
// may begin before them).
TEST(Lines, PassingSearchCountsTheBytesBeforeTheMatch) {
    std::mt19937 random(17);
    const std::vector<std::string> pieces = { "a", "b", "A", "B", "\n", std::string(1, '\0'), "k", "K", "s", "\u212a",
                                              "\u017f", "\u00e9", "\u00c9", "\u0432", "\u0412", "\u1c80", " " };
    const std::vector<std::string> letters = { "a", "b", "A", "B", "k", "s", "\u00e9", "\u0432" };
    // a match that begins just before the block where a form of another width stands
    const std::pair<std::string, std::string> edges[] = {
        { "ak", "\n" + std::string(62, 'x') + "a\u212a" },
        { "ak", std::string(30, 'x') + "\na\u212a\n" },
        { "as", std::string(60, '\n') + "xxxA\u017f" + std::string(100, 'x') },
        { "kk", std::string(125, 'x') + std::string("\n\0k\u212a", 6) + std::string(40, 'x') },
        { "\u0432a", std::string(61, 'x') + "\n\u0412a" + std::string(70, 'x') + "\u1c80a" },
        { "\u0432a", std::string(61, 'x') + "\n\u1c80a" + std::string(70, 'x') + "\u0412a" },
        // and one of the phrase's own width with such a form just after it
        { "\u00e9k", std::string(61, '\n') + "\u00c9k\u212a" + std::string(70, 'x') },
    };
    for (int round = 0; round < 4000 + int(std::size(edges)); round++) {
        std::string bytes, phrase;
        if (round < int(std::size(edges))) {
            std::tie(phrase, bytes) = edges[round];
        } else {
            for (size_t n = random() % 400; n > 0; n--) bytes += random() % 4 ? "x" : pieces[random() % pieces.size()];
            // k, s and в fold to forms of another width: the Kelvin sign, the long s, the tall в
            for (size_t n = 1 + random() % 5; n > 0; n--) phrase += letters[random() % (round % 2 ? 6 : letters.size())];
            if (round % 7 == 0) phrase[0] = '\n';
        }
        const int compare = round < int(std::size(edges)) ? PHRASE_LETTERS : int(round % 3);
        SCOPED_TRACE(::testing::Message() << "round " << round << " compare " << compare << ": " << phrase);
        Phrase p;
        phrase_start(&p, phrase, compare);
        size_t length = 0, model_length = 0;
        const char* model_at = phrase_find(p, bytes.data(), bytes.size(), &model_length);
        TextPassed passed;
        passed.newlines = 3;
        const char* at = phrase_find_passing(p, bytes.data(), bytes.size(), &length, &passed);
        ASSERT_EQ(at, model_at);
        if (at) {
            EXPECT_EQ(length, model_length);
        }
        std::string_view before(bytes.data(), size_t((at ? at : bytes.data() + bytes.size()) - bytes.data()));
        EXPECT_EQ(passed.newlines, 3 + size_t(std::count(before.begin(), before.end(), '\n')));
        EXPECT_EQ(passed.nul, before.find('\0') != std::string_view::npos);
    }
}

// Folded by letters, a match may be wider or narrower than the phrase, a byte of no valid
// character matches only itself, and the first match is found, however long the text runs
// before it (past the filter's blocks) and whatever forms of another width stand near it.
TEST(Lines, LettersAreFoundWhereACharacterByCharacterSearchFindsThem) {
    // forms of another width in the last bytes, after the filter's blocks, and just past one
    const std::pair<std::string, std::string> edges[] = {
        { "abs",   std::string(40, 'x') + "ab\u017f" },
        { "kk",    std::string(31, 'x') + "k\u212a" },
        { "в",     std::string(45, 'x') + "\u1c80" },
        { "σοφια", std::string(40, 'x') + "\u03a3\u039f\u03a6\u0399\u0391" },
    };
    for (const auto& [phrase, bytes] : edges) {
        SCOPED_TRACE(phrase);
        Phrase p;
        phrase_start(&p, phrase, PHRASE_LETTERS);
        size_t length = 0, model_length = 0;
        EXPECT_EQ(phrase_find(p, bytes.data(), bytes.size(), &length), model_find_letters(bytes, phrase, &model_length));
        EXPECT_EQ(length, model_length);
    }
    std::mt19937 random(29);
    const std::vector<std::string> pieces = {
        "k", "K", "\u212a", "s", "S", "\u017f", "\u00e9", "\u00c9", "e", "\u03c3", "\u03c2", "\u03a3", "\u0432", "\u0412",
        "\u1c80", "\u00df", "\u1e9e", "\u023a", "\u2c65", "\x80", "\xc3", "\xe2\x84", "x", "\n", " ", "ab",
    };
    for (int round = 0; round < 10000; round++) {
        std::string bytes, phrase;
        size_t filler = random() % 3 == 0 ? random() % 100 : 0;
        bytes.append(filler, 'x');
        for (size_t n = random() % 40; n > 0; n--) bytes += pieces[random() % pieces.size()];
        // every other phrase of ASCII, which is found as bytes are but near the long s and the Kelvin sign
        const std::vector<std::string> ascii = { "k", "K", "s", "S", "e", "x", "ab" };
        for (size_t n = 1 + random() % 3; n > 0; n--)
            phrase += round % 2 ? ascii[random() % ascii.size()] : pieces[random() % (pieces.size() - 4)];
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << phrase << " in " << bytes);
        Phrase p;
        phrase_start(&p, phrase, PHRASE_LETTERS);
        size_t length = 0, model_length = 0;
        const char* at = phrase_find(p, bytes.data(), bytes.size(), &length);
        const char* model_at = model_find_letters(bytes, phrase, &model_length);
        ASSERT_EQ(at, model_at);
        if (at) {
            EXPECT_EQ(length, model_length);
            // a cut line gives again as many bytes as a match may take
            EXPECT_LE(length, p.longest);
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

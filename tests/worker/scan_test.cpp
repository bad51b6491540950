/*
 * Holds the chunked scanner against simpler ways to the same result. One test scans a table of
 * edge-case files at several chunk sizes and compares line numbers, binary marks and text with a
 * plain search line by line. The other escapes a long line piece by piece and expects the same
 * output as from escaping it whole. In both, one open descriptor serves all scans of a file and is
 * rewound after each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/escape.h"
#include "worker/scan.h"

namespace {

struct Line {
    long number;
    bool binary;
    std::string text;
    bool operator==(const Line&) const = default;
};

// SEARCH as it read a file a line at a time: a NUL in the first 32 KiB, or in any line
// read so far, makes the next match the last, and binary.
std::vector<Line> lines_by_line(const std::string& file, const std::string& phrase, bool exact) {
    auto same = [](char a, char b) { return tolower((unsigned char)a) == tolower((unsigned char)b); };
    std::vector<Line> found;
    // With no NUL, find() gives npos, the largest size_t, so the comparison comes out false.
    bool binary = file.find('\0') < size_t(SCAN_HEAD);
    size_t start = 0;
    for (long number = 1; start < file.size(); number++) {
        size_t end = std::min(file.find('\n', start), file.size());
        std::string text = file.substr(start, end - start);
        // One CR goes with the newline, so the line "abc\r\n" has no match for "c\r", while
        // "abc\rd\n" has one.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        start = end + 1;
        // This is settled before the search, so a NUL in the matching line marks that very match.
        // It also stays set for later lines.
        binary = binary || text.find('\0') != std::string::npos;
        bool holds = exact ? text.find(phrase) != std::string::npos
                           : std::search(text.begin(), text.end(), phrase.begin(), phrase.end(), same) != text.end();
        if (!holds) continue;
        found.push_back({ number, binary, text });
        if (binary) break;
    }
    return found;
}

// The scanner over the same file, a line too long to hold read back by its pieces.
std::vector<Line> lines_by_scan(int fd, const std::string& phrase, bool exact, size_t chunk, int* error) {
    Scan scan;
    scan_start(&scan, phrase, exact, chunk);
    scan_file(&scan, fd);
    std::vector<Line> found;
    ScanHit hit;
    // Zero means a match, a negative number the end and a positive one an error. A line that is
    // not held comes through scan_piece(), whose negative result likewise ends the pieces. An
    // error returns the lines found so far, and the plain end is turned into 0 below.
    while ((*error = scan_next(&scan, &hit)) == 0) {
        std::string text(hit.text), piece;
        while (!hit.held && (*error = scan_piece(&scan, &hit, &piece)) == 0) text += piece;
        if (*error > 0) return found;
        found.push_back({ hit.number, hit.binary, text });
        if (hit.binary) break;
    }
    if (*error < 0) *error = 0;
    return found;
}

std::string lines_of(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += line;
    return text;
}

}  // namespace

class ScanFile : public Sandbox {};

// Every edge file, read with chunks that put the borders everywhere (a line and the
// phrase across them, matches on both sides), finds the same lines as line by line.
TEST_F(ScanFile, SameLinesAsReadingLineByLine) {
    // 800 lines of 44 bytes are 35,200, more than 32 KiB (32,768), so a NUL placed after them lies
    // outside the head of the file and is met only by reading on.
    const std::string filler = lines_of("the quick brown fox jumps over the lazy dog\n", 800);   // 35 KB
    const std::string long_line = std::string(450000, 'x') + "NEEDLE" + std::string(450000, 'y') + "\n";
    std::string utf8_line;
    for (int i = 0; i < 20000; i++) utf8_line += "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 ";
    struct Case {
        const char* name;
        std::string file;
        const char* phrase;
    };
    const Case cases[] = {
        { "empty file",               "",                                                     "needle" },
        { "CRLF lines",               "a needle\r\nNEEDLE\r\nnone\r\n",                       "needle" },
        { "phrase ends in the CR",    "abc\r\nabc\rd\n",                                      "c\r"    },
        { "no final newline",         "one\ntwo needle",                                      "needle" },
        { "a CR and no newline",      "needle\r",                                             "needle" },
        { "phrase is the whole line", "needle\nneedle\n\nneedle",                             "needle" },
        { "NUL before a match",       std::string("bin\0ary\nneedle\n", 15),                  "needle" },
        { "NUL near the start, after a match", std::string("needle\nx\0\nneedle\n", 17), "needle" },
        { "NUL after matches",        "needle\n" + filler + std::string("\0\nneedle\n", 9),   "needle" },
        { "NUL inside the match line", filler + std::string("nee\0needle\nneedle\n", 18),     "needle" },
        { "NUL after the last match", "needle\n" + filler + std::string("x\0\n", 3),          "needle" },
        { "900 KB line",              "first needle\n" + long_line + "last needle\n",         "needle" },
        { "UTF-8 across borders",     utf8_line + "\xe2\x82\xac needle\n" + utf8_line,        "\xe2\x82\xac" },
        { "control bytes",            "\x1b[2Jneedle\x07\n\tneedle\x7f\n",                    "needle" },
        { "first and last bytes, not the middle", lines_of("nestle nozzle nibble needle\n", 700), "needle" },
        { "many matches",             lines_of("xneedle needlex\n", 3000),                   "needle" },
        { "a one-byte phrase",        lines_of("ab\ncd\n", 500),                             "d"      },
        { "a phrase with a newline",  "a\nb\n",                                               "a\nb"   },
    };
    for (const Case& c : cases) {
        write("edge", c.file);
        int fd = open(path("edge").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // case blind, the phrase is asked for with other letters in capitals
        std::string blind = c.phrase;
        // Every second byte is raised: "needle" becomes "NeEdLe".
        for (size_t i = 0; i < blind.size(); i += 2) blind[i] = char(toupper((unsigned char)blind[i]));
        for (bool exact : { false, true }) {
            std::string phrase = exact ? c.phrase : blind;
            std::vector<Line> wanted = lines_by_line(c.file, phrase, exact);
            // A chunk of 5 is shorter than "needle", so the phrase can't fit in one chunk; 4099
            // keeps the borders off round offsets.
            for (size_t chunk : { size_t(5), size_t(64), size_t(4099), SCAN_CHUNK }) {
                SCOPED_TRACE(std::string(c.name) + (exact ? ", exact" : "") + ", chunk " + std::to_string(chunk));
                int error = -2;
                EXPECT_EQ(lines_by_scan(fd, phrase, exact, chunk, &error), wanted);
                EXPECT_EQ(error, 0);
                lseek(fd, 0, SEEK_SET);
            }
        }
        close(fd);
    }
}

// A line read by pieces and shown piece after piece looks as it did shown whole.
TEST_F(ScanFile, PiecesShowAsTheWholeLine) {
    std::string line = "\tneedle";
    // The tabs make the output depend on the column, and the escape bytes have to be made visible.
    // The line comes to 11,578 bytes, more than the largest chunk below, so that it is read by
    // pieces.
    for (int i = 0; i < 3000; i++) line += i % 7 ? "\xe2\x82\xac\t" : "\xc3\xa9\x1b";
    write("long", line + "\n");
    int fd = open(path("long").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (size_t chunk : { 5, 6, 7, 4096 }) for (bool utf8 : { true, false }) {
        SCOPED_TRACE((utf8 ? "UTF-8, chunk " : "bytes, chunk ") + std::to_string(chunk));
        escape_set_utf8(utf8);
        Scan scan;
        scan_start(&scan, "needle", true, chunk);
        scan_file(&scan, fd);
        ScanHit hit;
        ASSERT_EQ(scan_next(&scan, &hit), 0);
        ASSERT_FALSE(hit.held);
        // Both outputs start after the same 5-column prefix. The column returned for one piece
        // goes into the next, or a tab after a border would be measured from the wrong place.
        std::string whole = "f:1: ", pieces = whole, piece;
        escape_text(line, int(whole.size()), &whole);
        int column = int(pieces.size());
        while (scan_piece(&scan, &hit, &piece) == 0) column = escape_text(piece, column, &pieces);
        EXPECT_EQ(pieces, whole);
        EXPECT_EQ(scan_next(&scan, &hit), -1);
        lseek(fd, 0, SEEK_SET);
    }
    // The setting belongs to the process and would otherwise carry over into later tests.
    escape_set_utf8(false);
    close(fd);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/job.h"
#include "worker/lines.h"

namespace {

using Words = std::vector<std::string>;

}  // namespace

// The three files differ in what they can show: a.txt has the phrase in two letter cases and one
// CR LF ending, none.txt is searched without a match, and b.bin holds NUL bytes before its match.
// Expected counts in the tests depend on these contents, so a file added here changes every "*"
// case.
class Search : public Sandbox {
protected:
    // Sandbox::SetUp() has to come first, since the writes below need the sandbox in place.
    void SetUp() override {
        Sandbox::SetUp();
        write("a.txt", "Hello world\nnothing here\nsay hello\r\n");
        write("none.txt", "quiet\n");
        // The length 12 is given because the literal holds NULs, at which a plain conversion would
        // stop after 4 bytes. "\x7f" stands apart from "ELF" because E is a hex digit and would be
        // taken into the escape.
        write("b.bin", std::string("\x7f" "ELF\0\0hello\n", 12));
    }
};

TEST_F(Search, LinesCountsAndBinaryFiles) {
    struct Case {
        Words args;
        int status;   // as grep's: 1 when no line matched
        std::string out;
    };
    const Case cases[] = {
        { { "SEARCH", "*.txt", "/F:hello" }, STATUS_DONE,
          "a.txt:1: Hello world\na.txt:3: say hello\na.txt: 2 matching lines\n"
          "2 matching lines, 1 matching file, 2 files searched\n" },
        { { "SEARCH", "a.txt", "/C", "/F:Hello" }, STATUS_DONE,
          "a.txt:1: Hello world\na.txt: 1 matching line\n1 matching line, 1 matching file, 1 file searched\n" },
        { { "SEARCH", "b.bin", "/F:HELLO" }, STATUS_DONE,
          "b.bin: binary file matches\n1 matching line, 1 matching file, 1 file searched\n" },
        { { "SEARCH", "b.bin", "/F:absent" }, STATUS_FAILED,
          "0 matching lines, 0 matching files, 1 file searched\n" },
        { { "SEARCH", "*", "/C", "/F:hello" }, STATUS_DONE,
          "a.txt:3: say hello\na.txt: 1 matching line\nb.bin: binary file matches\n"
          "2 matching lines, 2 matching files, 3 files searched\n" },
        // a file that can't be read is not counted as searched
        { { "SEARCH", "a.txt", "gone.txt", "/F:absent" }, STATUS_FAILED,
          "0 matching lines, 0 matching files, 1 file searched, 1 failed\n" },
        // bare: the lines alone, as grep -Hn writes them; a binary file's line stands for its lines
        { { "SEARCH", "*", "/B", "/F:hello" }, STATUS_DONE,
          "a.txt:1:Hello world\na.txt:3:say hello\nb.bin: binary file matches\n" },
        { { "SEARCH", "*.txt", "/B", "/F:absent" }, STATUS_FAILED, "" },
        { { "SEARCH", "a.txt", "gone.txt", "/B", "/F:hello" }, STATUS_FAILED, "a.txt:1:Hello world\na.txt:3:say hello\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
}

// The lines of SEARCH /B /C are grep -Hn's, on one thread and on four, from files searched
// whole and from one large enough to be searched in pieces.
TEST_F(Search, BareLinesAreGrepsLines) {
    make_dir("tree/sub/deeper");
    write("tree/one.txt", "a needle\nno\nneedle: again, a:b:c\n");
    write("tree/sub/two.txt", "x\nneedles and Needle\n");
    write("tree/sub/deeper/three.md", "Needle\n");
    write("tree/none.txt", "nothing here\n");
    std::string big;
    for (int i = 0; big.size() < 5u << 20; i++) big += i % 997 == 0 ? "the needle in line " + std::to_string(i) + "\n" : "hay\n";
    write("tree/big.txt", big);
    FILE* grep = popen(("cd '" + dir + "' && grep -rHn -- needle tree | LC_ALL=C sort").c_str(), "r");
    ASSERT_NE(grep, nullptr);
    std::string expected;
    for (char chunk[4096]; size_t got = fread(chunk, 1, sizeof chunk, grep);) expected.append(chunk, got);
    ASSERT_EQ(pclose(grep), 0);
    ASSERT_GT(std::count(expected.begin(), expected.end(), '\n'), 20);
    for (const char* threads : { "1", "4" }) {
        SCOPED_TRACE(std::string("QV_THREADS=") + threads);
        RunOptions options;
        options.env = { { "QV_THREADS", threads } };
        Outcome o = run({ "SEARCH", "tree", "/B", "/C", "/F:needle" }, options);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = o.out.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(o.out.substr(at, end - at + 1));
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) sorted += line;
        EXPECT_EQ(sorted, expected);
    }
}

// "-" is standard input, read in order among the files, from a pipe or from a file;
// ./- and -- - are a file named -.
TEST_F(Search, ADashIsStandardInput) {
    write("-", "hello from a file named dash\n");
    for (InputSource from : { INPUT_PIPE, INPUT_FILE }) {
        SCOPED_TRACE(from == INPUT_PIPE ? "a pipe" : "a file");
        RunOptions options;
        options.input_from = from;
        options.input = "one hello\ntwo\nhello three\n";
        options.env = { { "QV_THREADS", "4" } };
        Outcome o = run({ "SEARCH", "a.txt", "-", "none.txt", "/F:hello" }, options);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out, "a.txt:1: Hello world\na.txt:3: say hello\na.txt: 2 matching lines\n"
                         "(standard input):1: one hello\n(standard input):3: hello three\n(standard input): 2 matching lines\n"
                         "4 matching lines, 2 matching files, 3 files searched\n");
        o = run({ "SEARCH", "-", "/B", "/F:hello" }, options);
        EXPECT_EQ(o.out, "(standard input):1:one hello\n(standard input):3:hello three\n");
        // a NUL in the input's first piece makes it binary, a match before it too
        options.input = std::string("hello\nx\0y\n", 10);
        o = run({ "SEARCH", "-", "/F:hello" }, options);
        EXPECT_EQ(o.out, "(standard input): binary file matches\n1 matching line, 1 matching file, 1 file searched\n");
        EXPECT_EQ(run({ "SEARCH", "/F:hello", "/B", "--", "-" }, options).out, "-:1:hello from a file named dash\n");
        EXPECT_EQ(run({ "SEARCH", "./-", "/F:hello", "/B" }, options).out, "./-:1:hello from a file named dash\n");
    }
}

TEST_F(Search, AsksForThePhraseWhenNoneIsGiven) {
    Outcome o = call({ "SEARCH", "a.txt" }, "nothing\n");
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "a.txt:2: nothing here\na.txt: 1 matching line\n1 matching line, 1 matching file, 1 file searched\n");
    o = run({ "SEARCH", "a.txt" });
    EXPECT_EQ(o.status, STATUS_USAGE);
    // rfind with position 0 can match at the start alone, so this checks how the message begins
    // and leaves the rest of it free.
    EXPECT_EQ(o.err.rfind("qv.exe: no phrase to search for", 0), 0u);
}

TEST_F(Search, ADirectoryOperandSearchesEveryFileBelowIt) {
    make_dir("docs/deep");
    write("docs/one.txt", "hello\n");
    write("docs/.hidden", "hello there\n");
    write("docs/deep/two.md", "nothing\nhello again\n");
    EXPECT_EQ(symlink("../a.txt", path("docs/link").c_str()), 0);
    Outcome o = run({ "SEARCH", "docs", "/F:hello" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(o.out, "docs/.hidden:1: hello there\ndocs/.hidden: 1 matching line\n"
                     "docs/one.txt:1: hello\ndocs/one.txt: 1 matching line\n"
                     "docs/deep/two.md:2: hello again\ndocs/deep/two.md: 1 matching line\n"
                     "3 matching lines, 3 matching files, 3 files searched\n");
    // a link met below is passed over without a line, as grep -r passes it
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(run({ "SEARCH", "docs", "/F:absent" }).status, STATUS_FAILED);
    // a directory a wildcard matches is searched only with /S
    o = run({ "SEARCH", "*", "/F:hello" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "docs: a directory matched by a wildcard, not searched (/S searches what it holds)\n");
    o = run({ "SEARCH", "*", "/F:hello", "/S" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.err, "");
}

// FIFOs and devices are never read, nor waited for: named, they are refused with a line;
// met while walking the subdirectories, they are skipped with one, as links are.
class SpecialFiles : public Sandbox {
protected:
    // The same pair of special files is put at the top and in sub, so that one run can meet them
    // both as operands and during a walk. Opening a FIFO that has no writer would block, and
    // /dev/zero has no end, so a command that tried to read either would hang. d stays empty as
    // the target for COPY.
    void fill() override {
        write("note.txt", "hello\n");
        make_dir("sub");
        write("sub/note.txt", "hello\n");
        make_dir("d");
        for (const char* dir : { "", "sub/" }) {
            EXPECT_EQ(mkfifo(path(std::string(dir) + "pipe").c_str(), 0644), 0);
            EXPECT_EQ(symlink("/dev/zero", path(std::string(dir) + "zero").c_str()), 0);
        }
    }
};

TEST_F(SpecialFiles, RefusedOrSkippedNeverWaitedFor) {
    struct Case {
        Words args;
        int status;
        Words lines;   // on standard error
    };
    // The same pipe gets a different answer by how it is reached: "LIST *" refuses it and fails,
    // while "LIST * /S" skips it and succeeds.
    const Case cases[] = {
        { { "LIST", "pipe" },                     STATUS_FAILED, { "pipe: not a regular file" } },
        { { "LIST", "zero" },                     STATUS_FAILED, { "zero: not a regular file" } },
        { { "LIST", "*" },                        STATUS_FAILED, { "pipe: not a regular file", "zero: not a regular file" } },
        { { "LIST", "*", "/S" },                  STATUS_DONE,   { "pipe: not a regular file, skipped", "zero: symbolic link, skipped",
                                                                   "sub/pipe: not a regular file, skipped", "sub/zero: symbolic link, skipped" } },
        { { "SEARCH", "pipe", "/F:x" },           STATUS_FAILED, { "pipe: not a regular file" } },
        { { "SEARCH", "*", "/S", "/F:hello" },    STATUS_DONE,   { "sub/pipe: not a regular file, skipped" } },
        { { "COPY", "pipe", "d" },                STATUS_FAILED, { "pipe: not a regular file" } },
        { { "COPY", "zero", "d" },                STATUS_FAILED, { "zero: not a regular file" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        // Each line is looked for anywhere in the output, so other messages may stand beside it.
        // The added newline matters: without it "pipe: not a regular file" would also be found in
        // the line that ends in ", skipped".
        for (const std::string& line : c.lines) EXPECT_NE(o.err.find(line + "\n"), std::string::npos) << o.err;
    }
    // The refused copies must leave nothing behind, not even an empty file under the target's
    // name.
    EXPECT_TRUE(names("d").empty());
}

// Every match is written as it is found: a file of two million matching lines takes no
// more memory than a file of one.
TEST_F(Search, MemoryDoesNotGrowWithTheMatches) {
    {
        // The inner block frees this string, 2,000,000 times 12 bytes or 24 MB, before the
        // commands are started.
        std::string lines;
        for (int i = 0; i < 2000000; i++) lines += "hello world\n";
        write("big.txt", lines);
    }
    RunOptions options = held_memory_only();
    long small_kb = 0, big_kb = 0;
    EXPECT_EQ(reap(spawn({ "SEARCH", "a.txt", "/F:hello" }, options), &small_kb), STATUS_DONE);
    EXPECT_EQ(reap(spawn({ "SEARCH", "big.txt", "/F:hello" }, options), &big_kb), STATUS_DONE);
    // The small run's figure is subtracted to take out what the command needs for any file. The 16
    // MB left is less than the 24 MB file and less than its output, at least 23 bytes a line or 46
    // MB, so holding either one whole would fail here.
    EXPECT_LT(big_kb - small_kb, 16 * 1024) << small_kb << " KB for one line, " << big_kb << " KB for two million";
}

// A line of many megabytes is searched in pieces and read again to be written: memory
// stays a few pieces, not the line.
TEST_F(Search, MemoryDoesNotGrowWithTheLine) {
    const std::string head = "start ", tail = " needle end";
    write("a.txt", "hello\n");
    // The phrase comes after 12,582,912 bytes of x, so the match is known long after the start of
    // the line has gone by, though the output must begin with that start.
    write("long.txt", head + std::string(12u << 20, 'x') + tail + "\nnext\n");
    RunOptions options = held_memory_only();
    long small_kb = 0, big_kb = 0;
    EXPECT_EQ(reap(spawn({ "SEARCH", "a.txt", "/F:hello" }, options), &small_kb), STATUS_DONE);
    EXPECT_EQ(reap(spawn({ "SEARCH", "long.txt", "/F:needle" }, options), &big_kb), STATUS_DONE);
    EXPECT_LT(big_kb - small_kb, 16 * 1024) << small_kb << " KB for a short line, " << big_kb << " KB for 12 MB";
    Outcome o = run({ "SEARCH", "long.txt", "/F:needle" });
    // A plain == inside EXPECT_TRUE keeps a failure from printing two strings of 12 MB; the size
    // is reported instead.
    EXPECT_TRUE(o.out == "long.txt:1: " + head + std::string(12u << 20, 'x') + tail +
                             "\nlong.txt: 1 matching line\n1 matching line, 1 matching file, 1 file searched\n")
        << o.out.size() << " bytes written";
}

namespace {

// SEARCH's output for one file as reading it a line at a time gives it: the model that the
// search through whole pieces must match byte for byte.
// holds: whether a line holds the phrase.
std::string model_search(const std::string& name, const std::string& bytes, const std::function<bool(const std::string&)>& holds) {
    std::string out;
    bool binary = bytes.substr(0, 32768).find('\0') != std::string::npos;
    int found = 0;
    long number = 0;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = std::min(bytes.find('\n', at), bytes.size());
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        binary = binary || line.find('\0') != std::string::npos;
        if (!holds(line)) continue;
        found++;
        if (binary) break;
        std::string shown_line = name + ":" + std::to_string(number) + ": ";
        escape_text(line, int(shown_line.size()), &shown_line);
        out += shown_line + "\n";
    }
    if (binary && found) out += name + ": binary file matches\n";
    else if (found) out += name + ": " + std::to_string(found) + (found == 1 ? " matching line\n" : " matching lines\n");
    return out + std::to_string(found) + (found == 1 ? " matching line, " : " matching lines, ") +
           (found ? "1 matching file" : "0 matching files") + ", 1 file searched\n";
}

// The same for a phrase whose letters compare as tolower compares ASCII's.
std::string model_search(const std::string& name, const std::string& bytes, const std::string& phrase, bool exact) {
    auto same = [exact](char a, char b) {
        return exact ? a == b : tolower((unsigned char)a) == tolower((unsigned char)b);
    };
    return model_search(name, bytes, [&](const std::string& line) {
        return std::search(line.begin(), line.end(), phrase.begin(), phrase.end(), same) != line.end();
    });
}

// LIST has no binary case: lines with NULs are escaped and written like others. Each line ends in
// a newline even if the file's last one does not, and an empty file gives just the heading and the
// count.
std::string model_list(const std::string& name, const std::string& bytes) {
    std::string out = "----- " + name + "\n";
    for (size_t at = 0; at < bytes.size();) {
        size_t end = std::min(bytes.find('\n', at), bytes.size());
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        escape_text(line, 0, &out);
        out += "\n";
    }
    return out + "1 file listed\n";
}

}  // namespace

class EdgeFiles : public Sandbox {};

TEST_F(EdgeFiles, SearchAndListGiveWhatALineAtATimeGives) {
    // Offsets are built from LINES_PIECE itself, so the cases stay on the borders if the piece
    // size changes.
    const size_t border = LINES_PIECE;
    std::string filler;
    for (int i = 0; filler.size() < 3 * border; i++) filler += std::to_string(i) + " filler text of the border check\n";
    std::string across = filler;
    // Three bytes fall before the border and three after. Each replacement swaps 6 bytes for 6, so
    // the later offsets still hold; the mixed-case one is a match without /C only.
    across.replace(border - 3, 6, "needle");      // the phrase across a piece border
    across.replace(border - 70, 6, "NeEdLe");     // and a match just before it
    across.replace(2 * border + 5, 6, "needle");  // and one after the next
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Many cases put one awkward byte on a border. With border - 1 bytes of filler, "\xc3" is the
    // last byte of the first piece and "\xa9" the first of the second, and a CR LF pair is parted
    // in the same way. The loop over cut starts a four-byte character 1 to 4 bytes before that
    // length.
    const Case cases[] = {
        { "crlf",                  "one needle\r\ntwo\r\nthree NEEDLE\r\n" },
        { "no final newline",      "a\nneedle at the end" },
        { "a CR at the very end",  "a\nneedle at the end\r" },
        { "empty",                 "" },
        { "NUL before a match",    std::string("x\0y\nneedle\n", 11) },
        { "NUL after the matches", std::string("needle one\nneedle two\nzz\0\nmore\n", 30) },
        { "NUL between matches",   std::string("needle one\nzz\0\nneedle three\n", 28) },
        { "NUL inside a match",    std::string("a\nneed\0le needle\nb needle\n", 26) },
        { "NUL far after a match", "needle\n" + std::string(40000, 'x') + std::string("\0\nneedle\n", 9) },
        { "a 900 KB line",         "start\n" + std::string(450000, 'x') + "needle" + std::string(450000, 'y') + "\nend needle\n" },
        { "UTF-8 across a border", std::string(border - 1, 'a') + "\xc3\xa9 needle\n" },
        { "matches about borders", across },
        { "control bytes and tabs", "bell \a needle \x1b[2J\ttab\x7f\x9b\n\tneedle\ttabs\n" },
        { "CRs inside",            "needle\r\rneedle\r\n" },
        { "the phrase over a CR",  "needl\r\nneedle\r\n" },
        // lines longer than a piece, searched in pieces and read again when they match
        { "a long line, phrase across a border", "a\n" + std::string(3 * border - 5, 'x') + "needle" + std::string(border, 'y') + "\nb needle\n" },
        { "a long line ending in its phrase", std::string(2 * border, 'x') + "needle\r\nneedle\n" },
        { "a long line ending at the file's end", "needle\n" + std::string(2 * border, '\t') + "needle\r" },
        { "a long line without a match", std::string(3 * border, 'z') + "\nneedle\n" },
        { "a long line with a NUL after the match", "needle " + std::string(2 * border, 'x') + std::string("\0\nneedle\n", 9) },
        { "a long line after a NUL line", std::string("x\0\n", 3) + std::string(40000, 'a') + "\n" + std::string(2 * border, 'x') + "needle\n" },
        { "long lines one after another", std::string(2 * border, 'p') + "needle\n" + std::string(border + 7, 'q') + "\n" + std::string(border, 'r') + "NEEDLE" },
        { "UTF-8 in a long line", "needle" + [] { std::string t; while (t.size() < 3 * border) t += "\xc3\xa9 z"; return t; }() + "\n" },
        { "a CR at a piece's end in long lines", std::string(border - 1, 'x') + "\r\n" + std::string(border - 1, 'y') + "\rz\n" + std::string(border, 'w') + "\r" },
        { "characters begun at a piece's end", [&] { std::string t; for (size_t cut = 1; cut <= 4; cut++) t += std::string(border - cut, 'a') + "\xf0\x9f\x98\x80\xe2\x82\xac\xc3\xa9\x80\xc3\n"; return t; }() },
        { "controls and tabs in a long line", "needle" + [] { std::string t; while (t.size() < 3 * border) t += "\x1b\x7f\tab "; return t; }() + "\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("f.txt", c.bytes);
        for (bool exact : { false, true }) {
            Outcome o = run(exact ? Words{ "SEARCH", "f.txt", "/F:needle", "/C" } : Words{ "SEARCH", "f.txt", "/F:needle" });
            EXPECT_EQ(o.out, model_search("f.txt", c.bytes, "needle", exact)) << (exact ? "/C" : "");
        }
        // LIST in both kinds of locale: in UTF-8 a character's bytes must not part
        for (bool utf8 : { false, true }) {
            // This sets the mode for the model in the test process, while LC_ALL below sets it for
            // the command. Both must change together or the two would escape differently.
            escape_set_utf8(utf8);
            RunOptions options;
            options.env = { { "LC_ALL", utf8 ? "C.UTF-8" : "C" } };
            EXPECT_EQ(run({ "LIST", "f.txt" }, options).out, model_list("f.txt", c.bytes)) << options.env[0].second;
        }
        // The loop ends with UTF-8 on. Left so, the setting would carry over into model_search for
        // the next case and into later tests.
        escape_set_utf8(false);
    }
}

class CaseFolding : public Sandbox {};

// Without /C every letter's case is folded in a UTF-8 locale, by Unicode's simple folding,
// with no normalisation, a byte of no character matching only itself; the same on one thread
// and on several, in short lines and in long ones cut inside a character. In the C locale
// only ASCII letters fold.
TEST_F(CaseFolding, EveryLetterInAUtf8LocaleAsciiInTheCLocale) {
    const std::vector<std::string> lines = {
        "Привет, мир",           // 0
        "ПРИВЕТ всем",           // 1
        "École normale",         // 2
        "une école",             // 3
        "ΣΟΦΙΑ",                 // 4
        "σοφία",                 // 5: with a tonos, no other form of ΣΟΦΙΑ
        "Straße",                // 6
        "STRASSE",               // 7
        "5 \u212a",              // 8: the Kelvin sign
        "kelvin",                // 9
        "\u017ftop",             // 10: a long s
        "ASCII only",            // 11
        "invalid \xc3( byte",    // 12
        "E\u0301cole",           // 13: E and a combining acute, no É
        "οδος",                  // 14: a final sigma
    };
    struct Case {
        const char* phrase;
        std::vector<int> folded, exact, c_locale;   // the lines found: without /C, with it, in the C locale
    };
    const Case cases[] = {
        { "привет", { 0, 1 },  {},     {} },
        { "Привет", { 0, 1 },  { 0 },  { 0 } },
        { "école",  { 2, 3 },  { 3 },  { 3 } },
        { "ÉCOLE",  { 2, 3 },  {},     { 2 } },
        { "σοφια",  { 4 },     {},     {} },
        { "ΟΔΟΣ",   { 14 },    {},     {} },
        { "ss",     { 7 },     {},     { 7 } },
        { "ß",      { 6 },     { 6 },  { 6 } },
        { "k",      { 8, 9 },  { 9 },  { 9 } },
        { "stop",   { 10 },    {},     {} },
        { "\xc3(",  { 12 },    { 12 }, { 12 } },
        { "ascii",  { 11 },    {},     { 11 } },
        { "e\u0301", { 13 },   {},     { 13 } },
    };
    std::string short_lines, long_lines;
    for (const std::string& line : lines) short_lines += line + "\n";
    // each line at the end of one longer than a piece, cut 1 to 5 bytes into its text
    for (size_t cut : { 1, 2, 3, 4, 5 })
        for (const std::string& line : lines) long_lines += std::string(LINES_PIECE - cut, 'x') + line + "\n";
    for (const std::string& bytes : { short_lines, long_lines }) {
        write("f.txt", bytes);
        for (const Case& c : cases) {
            for (int mode = 0; mode < 3; mode++) {
                const std::vector<int>& found = mode == 0 ? c.folded : mode == 1 ? c.exact : c.c_locale;
                auto holds = [&](const std::string& line) {
                    for (int k : found)
                        if (line.size() >= lines[k].size() && line.compare(line.size() - lines[k].size(), std::string::npos, lines[k]) == 0)
                            return true;
                    return false;
                };
                // the C locale shows the bytes past ASCII escaped
                escape_set_utf8(mode != 2);
                std::string expected = model_search("f.txt", bytes, holds);
                for (const char* threads : { "1", "4" }) {
                    SCOPED_TRACE(std::string(c.phrase) + (mode == 1 ? " /C" : mode == 2 ? " in C" : "") + ", threads " + threads +
                                 (bytes == short_lines ? "" : ", long lines"));
                    RunOptions options;
                    options.env = { { "LC_ALL", mode == 2 ? "C" : "C.UTF-8" }, { "QV_THREADS", threads } };
                    Words args = { "SEARCH", "f.txt", std::string("/F:") + c.phrase };
                    if (mode == 1) args.push_back("/C");
                    Outcome o = run(args, options);
                    EXPECT_TRUE(o.out == expected) << o.out.substr(0, 2000);
                }
            }
        }
    }
    escape_set_utf8(false);
}

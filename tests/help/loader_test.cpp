/*
 * Help topics are loaded from small qv.hlp files written on the spot, and what the loader leaves
 * behind is checked: its result, the stored line slots, the view's state and the screen. A test
 * builds the file's text, load writes it to the scratch directory and opens a topic by its index,
 * and stored_lines reads the slots back for comparison. The slots, the view and the screen are
 * globals that outlive a load, so table-driven tests reset them between cases, while the tests
 * about a second load keep them on purpose. Paging keys are scripted before pager_keys runs, with
 * Esc last to end it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "help/loader.h"
#include "help/pager.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/menu.h"
#include "shell/search_path.h"
#include "support/scratch_dir.h"
#include "support/help_fixture.h"
#include "support/screen_fixture.h"

// A scratch directory as the current one, where each test (each case of a table) writes
// its qv.hlp; the viewport as the help window sets it.
class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enter_scratch_dir(&scratch, "qv-loader"), 0);
        dir = scratch.dir;
        // PATH has to point nowhere before init_search_dirs runs, so that the qv.hlp written to
        // the current directory is the one the tests load.
        setenv("PATH", "/nonexistent", 1);
        init_search_dirs();
        fresh_help_view();
    }
    void TearDown() override { leave_scratch_dir(&scratch); }
    int load(const std::string& file, int topic) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the loader opens it. Binary mode keeps CR LF and NUL bytes as the case
        // wrote them, and a file from an earlier load is replaced.
        std::ofstream(dir + "/qv.hlp", std::ios::binary) << file;
        return load_help_topic(topic);
    }
    ScratchDir scratch;
    std::string dir;
};

// Indexes into help_topics. They must follow that table's order, as the files below spell the
// keywords out.
constexpr int TOPIC_COPY = 1;
constexpr int TOPIC_DEL = 2;

// last_line is the index of the last slot in use, not a count, hence the <=. Slots after it are
// not compared.
static std::vector<std::string> stored_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i <= help_view.last_line; ++i) lines.push_back(help_lines[i]);
    return lines;
}

static std::string rep(int n, char ch) { return std::string(size_t(n), ch); }

TEST(FindText, FirstPositionOrNone) {
    struct Case { const char* line; const char* text; int at; };
    // An empty text is found at 0 in a line that has characters, but nothing is found in an empty
    // line, not even an empty text.
    const Case cases[] = {
        { "abc", "b", 1 }, { "abc", "x", -1 }, { "a>>>b>>>", ">>>", 1 }, { ">>>", ">>>", 0 },
        { "abc", "", 0 }, { "", "", -1 }, { "", "a", -1 }, { "ab", "abc", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.text);
        EXPECT_EQ(find_text(c.line, c.text), c.at);
    }
}

TEST_F(Loader, FindsTheBlockByItsMarkerAndKeywordLine) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> lines;   // empty: the topic is not found
    };
    // The line after a marker is taken as the keyword line even when it looks like a marker
    // itself. With two markers the second is used up that way and DEL is passed over; with three
    // the third is a marker again and DEL opens. Long lines are read in pieces of 99 characters:
    // 96 x and ">>>" fill the first, so the second begins with DEL. In the CR LF case 98 q and the
    // CR fill a piece, and the LF comes with the next one.
    const Case cases[] = {
        { "a keyword line beginning with DELETE opens DEL",
          ">>>\nDELETE - files\nbody\n>>>\n", { "DELETE - files\n", "body\n" } },
        { "lower case does not", ">>>\ndel - files\nbody\n>>>\n", {} },
        { "a leading blank does not", ">>>\n DEL - files\n>>>\n", {} },
        { "two markers in a row: the second is the candidate", ">>>\n>>>\nDEL\nbody\n", {} },
        { "three markers in a row", ">>>\n>>>\n>>>\nDEL\nbody\n", { "DEL\n", "body\n" } },
        { "a keyword line followed by an end marker", ">>>\nDEL\n>>>\nmore\n", { "DEL\n" } },
        { "lines like markers inside a topic are text",
          ">>>\nDEL\n>> two\n> a >>> b\nx >>> y\n>>>> end\nafter\n",
          { "DEL\n", ">> two\n", "> a >>> b\n", "x >>> y\n" } },
        { ">>> further on in a line is a marker", "intro\nsee >>> here\nDEL\n>>>\n", { "DEL\n" } },
        { "a first character > is a marker", "> note\nDEL\n", { "DEL\n" } },
        { "the first matching block is the topic", ">>>\nDEL one\n>>>\nDEL two\n>>>\n", { "DEL one\n" } },
        { "without an end marker it runs to the end", ">>>\nDEL\nlast line", { "DEL\n", "last line" } },
        { "a marker on the last line opens nothing", "text\n>>>", {} },
        { "CR LF lines", ">>>\r\nDEL\r\nbody  \r\n>>>\r\n", { "DEL\n", "body  \n" } },
        { "a CR LF split by the read's limit", ">>>\nDEL\n" + rep(98, 'q') + "\r\nnext\r\n",
          { "DEL\n", rep(69, 'q'), rep(29, 'q') + "\n", "next\n" } },
        { "a last line without newline loses its trailing blanks", ">>>\nDEL\nend   ", { "DEL\n", "end" } },
        { "150 characters are two pieces: a marker in the first, the keyword line the second",
          rep(96, 'x') + ">>>" + "DEL" + rep(48, 'y') + "\nbody\n", { "DEL" + rep(48, 'y') + "\n", "body\n" } },
        { "a second piece beginning with >>> ends the topic",
          ">>>\nDEL\n" + rep(99, 'z') + ">>> rest\nmore\n", { "DEL\n", rep(69, 'z'), rep(30, 'z') } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_help_view();
        int result = load(c.file, TOPIC_DEL);
        EXPECT_EQ(result, c.lines.empty() ? -1 : 0);
        // Slots are compared only after a successful load, as a failed one stores nothing for the
        // topic.
        if (result == 0) {
            EXPECT_EQ(stored_lines(), c.lines);
        }
    }
}

TEST_F(Loader, NulEndsTheTextOfItsLineOnlyAndControlBytesStayText) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        // A std::string built from s literals, because a plain C string would end at the first NUL
        // and the case would lose the bytes it is about.
        std::string body;                  // the lines after the keyword line
        std::vector<std::string> lines;    // stored after "DEL\n"
    };
    // A NUL hides the rest of its line across pieces too: "ab", the NUL and 120 x make 123
    // characters, and the 24 in the second piece are dropped with the others. With 100 y before
    // the NUL, one y falls in the second piece and is kept, giving slots of 69 and 31.
    const Case cases[] = {
        { "the next line stays a line of its own", "ab\0cd\nnext\n"s, { "ab\n", "next\n" } },
        { "a NUL first", "\0hidden\nnext\n"s, { "\n", "next\n" } },
        { "a NUL in the first piece of a long line", "ab\0"s + rep(120, 'x') + "\nnext\n"s, { "ab\n", "next\n" } },
        { "a NUL in the second piece", rep(100, 'y') + "\0zz\nnext\n"s,
          { rep(69, 'y'), rep(31, 'y') + "\n", "next\n" } },
        { "a NUL before CR LF", "ab\0\r\nnext\r\n"s, { "ab\n", "next\n" } },
        { "a NUL on the last line", "end\0junk"s, { "end" } },
        { "an end marker after a NUL line still ends the topic", "ab\0>>>\n>>>\nafter\n"s, { "ab\n" } },
        { "CR, BS and Esc inside a line are text", "a\rb\bc\x1b[2J\n"s, { "a\rb\bc\x1b[2J\n" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // a fresh folder for each case, the one before it removed
        TearDown();
        SetUp();
        ASSERT_EQ(load(">>>\nDEL\n" + c.body, TOPIC_DEL), 0);
        std::vector<std::string> expected = { "DEL\n" };
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(stored_lines(), expected);
    }
}

TEST_F(Loader, WideLinesFoldIntoTheViewport) {
    const std::string words_far = rep(30, 'a') + " " + rep(60, 'b');
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> slots;
    };
    // A slot holds 69 columns, and only a line's last slot carries the newline. A blank at 65 is
    // near enough to fold at and is dropped; one at 30 is not, so that line is cut at 69 with its
    // blank kept. Blanks that trail a full slot get no slot of their own. A leading tab takes 7
    // columns, from screen column 9 to 16, which leaves room for 62 x.
    const Case cases[] = {
        { "no blank: at 69, across pieces", rep(150, 'w'), { rep(69, 'w'), rep(69, 'w'), rep(12, 'w') + "\n" } },
        { "at a blank near the end", rep(65, 'a') + " " + rep(10, 'b'), { rep(65, 'a'), rep(10, 'b') + "\n" } },
        { "a blank too far back", words_far, { words_far.substr(0, 69), words_far.substr(69) + "\n" } },
        { "69 characters and trailing blanks", rep(69, 'c') + "   ", { rep(69, 'c') } },
        { "a tab goes to the next tab stop", "\t" + rep(63, 'x'), { "\t" + rep(62, 'x'), "x\n" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_help_view();
        ASSERT_EQ(load(">>>\nDEL\n" + c.line + "\n>>>\n", TOPIC_DEL), 0);
        std::vector<std::string> expected = { "DEL\n" };
        expected.insert(expected.end(), c.slots.begin(), c.slots.end());
        EXPECT_EQ(stored_lines(), expected);
        // Text starts at column 9, so 69 columns end at 77; a character at 78 would mean a slot
        // was stored too wide.
        for (int r = 2; r <= 21; ++r) EXPECT_EQ(char_at(r, 78), ' ') << r;
    }
}

TEST_F(Loader, FoldedWordsLoseNoText) {
    std::string line;
    for (int i = 0; line.size() < 400; ++i) line += (i ? " " : "") + std::string("word") + std::to_string(i);
    // a line of 400 characters is read in five pieces, some cut inside a word
    ASSERT_EQ(load(">>>\nDEL\n" + line + "\n", TOPIC_DEL), 0);
    std::string joined;
    // Slot 0 is the keyword line. Each fold swallowed one blank, which is put back before every
    // slot but the first, so a lost or doubled character anywhere shows in the final comparison.
    for (int i = 1; i <= help_view.last_line; ++i) {
        std::string slot = help_lines[i];
        EXPECT_LE(slot.size(), 70u);
        // The factor is 0 for the last slot, which may be short. The others must fold at a blank
        // in their last 20 columns or so, not at the cut between two pieces read.
        EXPECT_GE(slot.size(), 49u * (i < help_view.last_line));
        if (!slot.empty() && slot.back() == '\n') slot.pop_back();
        joined += (i > 1 ? " " : "") + slot;
    }
    EXPECT_EQ(joined, line);
}

TEST_F(Loader, LongTopicKeepsItsFirstLinesAndSaysTheRestIsNotShown) {
    struct Case { const char* name; int lines; int width; int last_line; };
    const Case cases[] = {
        { "250 lines all fit", 250, 10, 249 },
        { "300 lines", 300, 10, 249 },
        { "200 lines of three slots each", 200, 150, 249 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_help_view();
        std::string file = ">>>\nDEL\n";
        for (int i = 1; i < c.lines; ++i) file += std::to_string(i) + rep(c.width, '.') + "\n";
        ASSERT_EQ(load(file + ">>>\n", TOPIC_DEL), 0);
        EXPECT_EQ(help_view.last_line, c.last_line);
        std::string last = help_lines[249];
        // The notice takes the last slot only when lines are left out: 250 one-slot lines fill
        // slots 0 to 249 exactly and show none, 300 do. Lines of 150 dots and their number need
        // three slots (69, 69 and the rest), so 200 of them overflow as well.
        EXPECT_EQ(last.find("not shown") != std::string::npos, c.lines * (c.width > 69 ? 3 : 1) > 250);
    }
}

TEST_F(Loader, ShowsTheFirstPageWithMoreOnlyWhenLinesFollow) {
    // Rows 2 to 21 hold 20 lines, so 20 and 21 are the counts on either side of the full page.
    for (int n : { 20, 21 }) {
        SCOPED_TRACE(n);
        fresh_help_view();
        std::string file = ">>>\nDEL line 0\n";
        for (int i = 1; i < n; ++i) file += "line " + std::to_string(i) + "\n";
        ASSERT_EQ(load(file, TOPIC_DEL), 0);
        EXPECT_EQ(trimmed(screen_row(2).substr(9)), "DEL line 0");
        EXPECT_EQ(trimmed(screen_row(21).substr(9)), "line 19");
        EXPECT_EQ(trimmed(screen_row(22).substr(9)), n > 20 ? "More..." : "");
        EXPECT_EQ(attr_at(22, 9), n > 20 ? 0x70 : 0x07);
        EXPECT_EQ(help_view.status_state, n > 20 ? STATUS_MORE : STATUS_END);
        EXPECT_EQ(display_frame().shape_start & 0x20, 0);
    }
}

TEST_F(Loader, MissingTopicLeavesLinesViewAndScreenAsTheyWere) {
    std::string file = ">>>\nDEL\n";
    for (int i = 1; i < 26; ++i) file += "del " + std::to_string(i) + "\n";
    ASSERT_EQ(load(file + ">>>\n", TOPIC_DEL), 0);
    // Paging first moves the view away from what a load leaves, so a failing load that reset it
    // would be noticed.
    console_script_key(KEY_PGDN);
    console_script_key(KEY_ESC);
    pager_keys();
    HelpView view = help_view;
    Frame before;
    snapshot(&before);
    std::vector<std::string> lines = stored_lines();
    // Called directly, not through load, so the file on disk is still the one with DEL alone.
    EXPECT_EQ(load_help_topic(TOPIC_COPY), -1);
    EXPECT_EQ(stored_lines(), lines);
    EXPECT_EQ(help_view.first_line, view.first_line);
    EXPECT_EQ(help_view.last_line, view.last_line);
    EXPECT_EQ(help_view.bottom_line, view.bottom_line);
    EXPECT_EQ(help_view.cur_row, view.cur_row);
    EXPECT_TRUE(same_cells(before, display_frame()));
}

TEST_F(Loader, SecondTopicAfterALongerOneShowsOnlyItsOwnLines) {
    std::string file = ">>>\nDEL\n";
    for (int i = 1; i < 30; ++i) file += "del " + std::to_string(i) + "\n";
    file += ">>>\nCOPY\n";
    for (int i = 1; i < 5; ++i) file += "copy " + std::to_string(i) + "\n";
    ASSERT_EQ(load(file, TOPIC_DEL), 0);
    ASSERT_EQ(load_help_topic(TOPIC_COPY), 0);
    EXPECT_EQ(help_view.last_line, 4);
    EXPECT_EQ(trimmed(screen_row(6).substr(9)), "copy 4");
    // COPY has five lines, in rows 2 to 6. Row 7 held "del 5" before, so it shows whether the
    // longer topic was cleared away.
    EXPECT_EQ(trimmed(screen_row(7)), "");
    console_script_key(KEY_PGDN);
    console_script_key(KEY_END);
    console_script_key(KEY_ESC);
    pager_keys();
    EXPECT_EQ(help_view.cur_row, 6);
    EXPECT_EQ(trimmed(screen_row(7)), "");
}

TEST_F(Loader, ShippedFileHasEveryTopicWithinTheViewport) {
    std::ifstream shipped(QV_TEST_DATA "/qv.hlp", std::ios::binary);
    ASSERT_TRUE(shipped);
    std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        // Stops the test here, as npos + 1 wraps round to 0 and the loop would start over without
        // end.
        ASSERT_NE(end, std::string::npos) << "the last line ends with a newline";
        std::string line = text.substr(start, end - start);
        EXPECT_LE(line.size(), size_t(HELP_TEXT_COLS)) << line;
        EXPECT_EQ(line.find_first_of("\r\t"), std::string::npos) << line;
    }
    for (int topic = 0; topic < HELP_TOPIC_COUNT; ++topic) {
        SCOPED_TRACE(help_topics[topic]);
        ASSERT_EQ(load(text, topic), 0);
        EXPECT_EQ(std::string(help_lines[0]).rfind(std::string(help_topics[topic]) + " - ", 0), 0u);
        EXPECT_GT(help_view.last_line, 5);
        // Staying below the last slot means that no shipped topic is long enough to be cut short.
        EXPECT_LT(help_view.last_line, HELP_LINE_SLOTS - 1);
    }
}

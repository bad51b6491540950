/*
 * Drives qvmenu's help through a pseudo-terminal and judges it by cells, attributes, cursor and
 * bells. The fixture gives each test scratch folders and one terminal record. A test puts help
 * files in place, calls start, opens the help with F1 and picks topics by key, waiting on the
 * cursor and text after each step before it sends the next key. Pictures of the full 25 x 80
 * screen, taken before and after, show that the help gives back what it covered. Rows and columns
 * count from 0 throughout.
 */
#include "tests/e2e/harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Tests that expect no help file to be found rely on these folders holding no qv.hlp; others
// append their own folder to this value.
constexpr const char* SEARCH_PATH = "/usr/bin:/bin";

// The row, a character a column: code points outside ASCII (the frame) as '#'.
static std::string ascii_row(const Term* t, int row) {
    std::string s;
    // One byte a column makes string offsets equal to columns. In the UTF-8 row the frame's U+2502
    // at column 7 takes three bytes, so text at column 9 would be found at offset 11.
    for (int c = 0; c < 80; ++c) {
        uint32_t ch = term_cell_char(t, row, c);
        s += ch < 0x80 ? char(ch) : '#';
    }
    return s;
}

// qvmenu in a pseudo-terminal, in a scratch folder that holds qv.hlp only where a test puts it.
// The program is a copy in a folder of its own, prefix/bin, since the help file is also
// looked for beside the program and in ../share/qv/ from there.
class HelpE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
        char templ[] = "/tmp/qv-help-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        char prefix_templ[] = "/tmp/qv-help-prefix-XXXXXX";
        ASSERT_NE(mkdtemp(prefix_templ), nullptr);
        prefix = prefix_templ;
        std::filesystem::create_directory(prefix + "/bin");
        std::filesystem::copy_file(QV_BIN_DIR "/qvmenu", prefix + "/bin/qvmenu");
    }
    void TearDown() override {
        // The program runs in dir, so it is ended before its folders go. Tests that already
        // stopped it may pass here again, since term_stop can be repeated.
        term_stop(&t);
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(prefix);
    }
    void put_shipped_file(const std::string& where) {
        // Missing parents are created too. copy_file throws when the target exists, so a test can
        // call this once for a folder.
        std::filesystem::create_directories(where);
        std::filesystem::copy_file(QV_BIN_DIR "/qv.hlp", where + "/qv.hlp");
    }
    // Starts the menu with PATH and waits for its function prompt.
    void start(const std::string& path = SEARCH_PATH) {
        ASSERT_EQ(term_start(&t, (prefix + "/bin/qvmenu").c_str(), {}, { "PATH=" + path }, dir.c_str()), 0);
        ASSERT_EQ(wait_cursor(21, 58, "Enter the first letter of the function you wish:"), 0);
    }
    // Waits for the cursor at (row, col), and for text anywhere on the screen.
    int wait_cursor(int row, int col, const std::string& text = "") {
        // Both conditions must hold on the same screen, and the text must lie within one row. An
        // empty text is found at offset 0 of the first row, so the default waits for the cursor
        // alone.
        return term_wait(&t, [&](Term* term) {
            int r = -1, c = -1;
            term_cursor(term, &r, &c);
            if (r != row || c != col) return false;
            for (int i = 0; i < term->rows; ++i)
                if (term_row_text(term, i).find(text) != std::string::npos) return true;
            return false;
        }, TERM_WAIT_MS);
    }
    int open_help() {
        term_send(&t, TERM_KEY_F1);
        // The result is returned rather than asserted here, because an ASSERT in a helper leaves
        // just the helper, while the caller's ASSERT ends the test.
        return wait_cursor(12, 47, "A-Z = First letter of an Quorvel function");
    }
    // Types a topic key and waits for the topic's first line on row 2.
    int choose(const std::string& key, const std::string& first_line) {
        term_send(&t, key);
        return term_wait(&t, [&](Term* term) {
            int r = -1, c = -1;
            term_cursor(term, &r, &c);
            // Comparing find with 9 demands that the line starts at column 9, right of the frame
            // at 7 and the cursor at 8; a title found further along the row, or not at all, keeps
            // the wait going.
            return r == 2 && c == 8 && ascii_row(term, 2).find(first_line) == 9;
        }, TERM_WAIT_MS);
    }
    int wait_error(const std::string& message) { return term_wait_text(&t, -1, "Error: " + message, TERM_WAIT_MS); }
    std::string row_from(int row, int col) { return ascii_row(&t, row).substr(col); }
    // Tests that start the menu several times reuse this record, with term_stop between the runs.
    Term t;
    std::string dir;
    std::string prefix;     // the program is prefix/bin/qvmenu
};

// Every cell's character and attribute, and the cursor.
struct Picture {
    std::vector<uint32_t> chars;
    std::vector<int> attrs;
    Pos cursor = { -1, -1 };
};

static Picture picture(const Term* t) {
    Picture p;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // Cells are stored row by row, so cell (r, c) has index r * 80 + c: (21, 58) is 1738.
            // The cursor's shape is no part of the picture, which is why tests check it
            // separately.
            p.chars.push_back(term_cell_char(t, r, c));
            p.attrs.push_back(term_cell_attr(t, r, c));
        }
    p.cursor = term_cursor_pos(t);
    return p;
}

static void expect_same_picture(const Picture& a, const Picture& b) {
    // EXPECT rather than ASSERT, so one failure still reports the other two comparisons.
    EXPECT_EQ(a.chars, b.chars);
    EXPECT_EQ(a.attrs, b.attrs);
    EXPECT_EQ(a.cursor, b.cursor);
}

TEST_F(HelpE2e, F1AtTheFunctionPromptOpensTheTopicMenuAndEscGivesEveryCellBack) {
    start();
    Picture menu = picture(&t);
    ASSERT_EQ(open_help(), 0);
    // The two corners fix the window at rows 0 to 23 and columns 7 to 78.
    EXPECT_EQ(term_cell_char(&t, 0, 7), 0x250Cu);
    EXPECT_EQ(term_cell_char(&t, 23, 78), 0x2518u);
    // Attribute 0x70 is background 7 with foreground 0, black on light grey.
    EXPECT_EQ(term_cell_attr(&t, 1, 40), 0x70);
    // These 38 characters fill columns 9 to 46, which puts the cursor right behind them at 47.
    EXPECT_EQ(row_from(12, 9).substr(0, 38), "   or `Esc' to return to main program:");
    EXPECT_EQ(term_cursor_shape(&t), 1);
    EXPECT_EQ(term_cell_char(&t, 21, 3), uint32_t(' '));   // the menu beside the window
    term_send(&t, TERM_KEY_ESC);
    ASSERT_EQ(wait_cursor(21, 58), 0);
    // The cursor can reach its place before the last cells have arrived, so the comparison waits
    // for 50 ms without output. A result of 0 also means that the output has not ended.
    ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
    expect_same_picture(picture(&t), menu);
    EXPECT_EQ(term_cursor_shape(&t), 2);
}

TEST_F(HelpE2e, LetterAndDigitLoadTopicsAndF1GoesBackToTheMenu) {
    put_shipped_file(dir);
    start();
    Picture menu = picture(&t);
    ASSERT_EQ(open_help(), 0);
    Picture topic_menu = picture(&t);
    ASSERT_EQ(choose("c", "COPY - Copy files from one place to another"), 0);
    EXPECT_EQ(row_from(1, 9).substr(0, 57), "Cursor keys = Navigate, Esc = End Help, F1 = Restart Help");
    // Row 22 is the pager's status line: "More..." while text remains below, "End of message."
    // once End has gone to the bottom.
    EXPECT_EQ(row_from(22, 9).substr(0, 7), "More...");
    EXPECT_EQ(term_cell_attr(&t, 22, 20), 0x70);
    term_send(&t, TERM_KEY_END);
    ASSERT_EQ(term_wait_text(&t, 22, "End of message.", TERM_WAIT_MS), 0);
    term_send(&t, TERM_KEY_F1);
    ASSERT_EQ(wait_cursor(12, 47, "A-Z = First letter"), 0);
    ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
    expect_same_picture(picture(&t), topic_menu);
    ASSERT_EQ(choose("0", "INTRO - Introduction to QV"), 0);
    // Esc in a topic leaves the help altogether, straight to the function prompt, whereas F1 above
    // went back to the topic menu.
    term_send(&t, TERM_KEY_ESC);
    ASSERT_EQ(wait_cursor(21, 58), 0);
    ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
    expect_same_picture(picture(&t), menu);
}

TEST_F(HelpE2e, KeysThatNameNoTopicShowError63) {
    start();
    ASSERT_EQ(open_help(), 0);
    Picture topic_menu = picture(&t);
    // Digits 0 to 4 name topics, so 5 is the first that names none; F1 is no entry either once the
    // topic menu is open.
    for (const char* key : { "5", TERM_KEY_F1 }) {
        SCOPED_TRACE(key);
        // The count runs from the program's start, so the two bells of the error are measured
        // against this value.
        int bells = term_bells(&t);
        term_send(&t, key);
        ASSERT_EQ(wait_error("Unrecognized entry ... please redo"), 0);
        EXPECT_GE(term_bells(&t), bells + 2);
        // This key just dismisses the message. Were it also taken as an entry, x would name no
        // topic either and the error would come back, which the picture below would show.
        term_send(&t, "x");
        ASSERT_EQ(term_wait(&t, [](Term* term) {
            return term_row_text(term, 18).find("Error:") == std::string::npos;
        }, TERM_WAIT_MS), 0);
        ASSERT_EQ(wait_cursor(12, 47), 0);
        ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
        expect_same_picture(picture(&t), topic_menu);
    }
}

TEST_F(HelpE2e, MissingTopicShowsError66AndThePagerOverTheSearchingLine) {
    // Lines of ">>>" set off the topics, and a topic's first line begins with its name. The
    // temporary stream is closed at the end of the statement, so the file is complete before the
    // menu starts.
    std::ofstream(dir + "/qv.hlp") << ">>>\nATTR - only this topic\n>>>\n";
    start();
    ASSERT_EQ(open_help(), 0);
    term_send(&t, "1");
    ASSERT_EQ(wait_error("Error in help file.  That function not found"), 0);
    EXPECT_EQ(row_from(2, 9).substr(0, 38), "Searching help file for WILD text ....");
    // After the error is dismissed the pager opens all the same, with the searching line still on
    // row 2 as its text.
    term_send(&t, "x");
    ASSERT_EQ(wait_cursor(2, 8, "Cursor keys = Navigate"), 0);
    EXPECT_EQ(row_from(2, 9).substr(0, 38), "Searching help file for WILD text ....");
    ASSERT_EQ(term_wait_text(&t, 22, "End of message.", TERM_WAIT_MS), 0);
    term_send(&t, TERM_KEY_F1);
    ASSERT_EQ(wait_cursor(12, 47, "A-Z = First letter"), 0);
    // A failed search leaves the file usable: the next key finds the topic that is there.
    ASSERT_EQ(choose("a", "ATTR - only this topic"), 0);
}

TEST_F(HelpE2e, WithNoHelpFileTheNamePromptTakesAPathInsideTheWindow) {
    // The docs folder is in none of the searched places, so the menu has to ask for the name.
    put_shipped_file(dir + "/docs");
    start();
    Picture menu = picture(&t);
    ASSERT_EQ(open_help(), 0);
    term_send(&t, "c");
    ASSERT_EQ(wait_cursor(5, 52, "Enter [Drive:][Path\\] Name of QV HELP file"), 0);
    EXPECT_EQ(row_from(4, 9).substr(0, 28), "Unable to open file <qv.hlp>");
    EXPECT_EQ(row_from(5, 9).substr(0, 43), "Enter [Drive:][Path\\] Name of QV HELP file ");
    // The input field is the 20 cells from column 52 to 71, and column 72 is back in the normal
    // colours.
    EXPECT_EQ(term_cell_attr(&t, 5, 52), 0x70);
    EXPECT_EQ(term_cell_attr(&t, 5, 71), 0x70);
    EXPECT_EQ(term_cell_attr(&t, 5, 72), 0x07);
    // Printed in full after "Unable to open file <", which starts at column 9, the 60 letters
    // would run from column 30 to 89. The frame at 78 and the blank row 6 show that nothing spills
    // over or wraps.
    std::string long_name(60, 'n');
    term_send(&t, long_name + "\r");
    ASSERT_EQ(wait_cursor(5, 52, "Unable to open file <nnnn"), 0);
    for (int r : { 4, 5 }) EXPECT_EQ(term_cell_char(&t, r, 78), 0x2502u) << r;
    EXPECT_EQ(row_from(6, 8).substr(0, 70), std::string(70, ' '));
    term_send(&t, "docs/qv.hlp\r");
    // No second topic key is sent: the c typed before the prompt still counts, so a name that
    // opens leads straight to COPY.
    ASSERT_EQ(term_wait(&t, [](Term* term) {
        int r = -1, c = -1;
        term_cursor(term, &r, &c);
        return r == 2 && ascii_row(term, 2).find("COPY - Copy files") == 9;
    }, TERM_WAIT_MS), 0);
    term_send(&t, TERM_KEY_ESC);
    ASSERT_EQ(wait_cursor(21, 58), 0);
    ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
    expect_same_picture(picture(&t), menu);
}

// With no help file anywhere, an empty answer or Esc at the name prompt leaves the help
// as Esc at the topic menu does: every cell back, the cursor at the function prompt.
TEST_F(HelpE2e, EmptyAnswerOrEscAtTheNamePromptLeavesTheHelp) {
    for (const char* key : { TERM_KEY_ENTER, TERM_KEY_ESC }) {
        SCOPED_TRACE(key[0] == '\r' ? "empty answer" : "Esc");
        start();
        ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
        Picture menu = picture(&t);
        ASSERT_EQ(open_help(), 0);
        term_send(&t, "c");
        ASSERT_EQ(wait_cursor(5, 52, "Enter [Drive:][Path\\] Name of QV HELP file"), 0);
        term_send(&t, key);
        ASSERT_EQ(wait_cursor(21, 58), 0);
        ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
        expect_same_picture(picture(&t), menu);
        EXPECT_EQ(term_cursor_shape(&t), 2);
        term_send(&t, "c");                 // the menu reads keys again
        ASSERT_EQ(wait_cursor(24, 0, "that you wish to copy from: "), 0);
        term_stop(&t);
    }
}

// A wrong name is asked for again with a clean message; the name that opened the file is
// used by every later F1 without asking.
TEST_F(HelpE2e, WrongNameThenRightOneAndTheNextF1DoesNotAsk) {
    put_shipped_file(dir + "/docs");
    start();
    ASSERT_EQ(open_help(), 0);
    term_send(&t, "c");
    ASSERT_EQ(wait_cursor(5, 52, "Unable to open file <qv.hlp>"), 0);
    term_send(&t, "no\r");
    ASSERT_EQ(wait_cursor(5, 52, "Unable to open file <no>"), 0);
    // The earlier message with <qv.hlp> was 28 characters long and this one is 24, so columns 33
    // to 36 would keep its tail if the row were not blanked up to column 77.
    EXPECT_EQ(row_from(4, 9).substr(0, 69), "Unable to open file <no>" + std::string(45, ' '));
    term_send(&t, "docs/qv.hlp\r");
    ASSERT_EQ(term_wait_text(&t, 2, "COPY - Copy files", TERM_WAIT_MS), 0);
    term_send(&t, TERM_KEY_ESC);
    ASSERT_EQ(wait_cursor(21, 58), 0);
    ASSERT_EQ(open_help(), 0);
    // choose succeeds only if the topic itself appears; a name prompt here would run out its wait.
    ASSERT_EQ(choose("m", "MOVE - Move files"), 0);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(ascii_row(&t, r).find("Unable to open"), std::string::npos) << r;
}

TEST_F(HelpE2e, ShippedHelpFileOnPathHasEveryTopic) {
    // This folder is neither the current one nor near the program, so the file can be found
    // through PATH alone.
    put_shipped_file(dir + "/share");
    start(std::string(SEARCH_PATH) + ":" + dir + "/share");
    ASSERT_EQ(open_help(), 0);
    const char* const topics[][2] = {
        { "a", "ATTR" }, { "c", "COPY" }, { "d", "DEL" }, { "k", "KILL" }, { "l", "LIST" },
        { "m", "MOVE" }, { "r", "REN" }, { "s", "SEARCH" }, { "t", "TIME" }, { "u", "UP" },
        { "0", "INTRO" }, { "1", "WILD" }, { "2", "DEST" }, { "3", "VERI" }, { "4", "PARA" },
    };
    for (const auto& topic : topics) {
        SCOPED_TRACE(topic[1]);
        // The added " - " makes the whole name match, not just its beginning. All topics are
        // loaded in a single run, each from a freshly restarted topic menu.
        ASSERT_EQ(choose(topic[0], std::string(topic[1]) + " - "), 0);
        term_send(&t, TERM_KEY_F1);
        ASSERT_EQ(wait_cursor(12, 47, "A-Z = First letter"), 0);
    }
}

TEST_F(HelpE2e, F1InAnInputFieldGivesTheFieldBackAndTypingGoesOn) {
    put_shipped_file(dir);
    start();
    term_send(&t, "c");
    ASSERT_EQ(wait_cursor(24, 0, "that you wish to copy from: "), 0);
    term_send(&t, "a.txt b");
    // Seven characters typed from column 0 leave the cursor at column 7; the help must bring it
    // back there.
    ASSERT_EQ(wait_cursor(24, 7), 0);
    ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
    Picture field = picture(&t);
    ASSERT_EQ(open_help(), 0);
    ASSERT_EQ(choose("m", "MOVE - Move files"), 0);
    term_send(&t, TERM_KEY_END);
    ASSERT_EQ(term_wait_text(&t, 22, "End of message.", TERM_WAIT_MS), 0);
    term_send(&t, TERM_KEY_ESC);
    ASSERT_EQ(wait_cursor(24, 7), 0);
    ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
    expect_same_picture(picture(&t), field);
    EXPECT_EQ(term_cursor_shape(&t), 2);
    // The letter lands behind the restored text, so the field's content and insertion point
    // survived, not just its look.
    term_send(&t, "c");
    ASSERT_EQ(wait_cursor(24, 8), 0);
    EXPECT_EQ(row_from(24, 0).substr(0, 9), "a.txt bc ");
    // The field spans columns 0 to 77; column 78 is outside it.
    for (int c : { 0, 7, 8, 77 }) EXPECT_EQ(term_cell_attr(&t, 24, c), 0x70) << c;
    EXPECT_EQ(term_cell_attr(&t, 24, 78), 0x07);
}

// Cells from column col of row, as code points.
static std::u32string cells_from(const Term* t, int row, int col, size_t n) {
    std::u32string s;
    // Code points are kept as they are, since ascii_row would turn the glyphs looked for into '#'.
    // The count is cut at column 80.
    for (size_t i = 0; i < n && col + int(i) < 80; ++i) s += char32_t(term_cell_char(t, row, col + int(i)));
    return s;
}

// Whatever the qv.hlp of the current folder is, F1 and a topic end in the pager with the text
// drawn inside the window, and Esc gives the screen back: a qv.hlp that is no regular file is
// passed over for the next folder's without waiting, a NUL ends its line's text only, and
// control bytes show as their glyphs.
TEST_F(HelpE2e, EveryKindOfHelpFileShowsInsideTheWindow) {
    using namespace std::string_literals;
    const std::string next_file = ">>>\nATTR - from the next folder\n>>>\n";
    struct Case {
        const char* name;
        std::string here;                  // the current folder's qv.hlp; empty: planted below
        const char* link_to;               // a symbolic link as qv.hlp, or nullptr
        bool fifo;
        std::vector<std::u32string> rows;  // rows 2 on, from column 9
    };
    // The s suffix keeps the bytes behind the NUL, where a plain literal would end. The blank
    // closing most expected rows proves that the text stops there, so "hidden" is not drawn. If
    // obeyed, the 11 backspaces after "BS" would take the cursor from column 11 to 0, across the
    // frame at 7, and Esc [2J would clear the screen.
    const Case cases[] = {
        { "a FIFO", "", nullptr, true, { U"ATTR - from the next folder" } },
        { "a link to /dev/zero", "", "/dev/zero", false, { U"ATTR - from the next folder" } },
        { "a NUL line", ">>>\nATTR - nul\nab\0hidden\nnext line\n>>>\n"s, nullptr, false,
          { U"ATTR - nul ", U"ab ", U"next line " } },
        { "CR, BS and others", ">>>\nATTR - cr bs\nCR\r here\nBS\b\b\b\b\b\b\b\b\b\b\bback\nbell\a esc\x1b[2J\n>>>\n"s,
          nullptr, false,
          { U"ATTR - cr bs ", U"CR\u266A here ", U"BS" + std::u32string(11, U'\u25D8') + U"back ",
            U"bell\u2022 esc\u2190[2J " } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last round's entry must go first, as mkfifo and symlink fail on an existing name.
        // remove takes away a link rather than its target, and does not mind that nothing is there
        // in the first round.
        std::filesystem::remove(dir + "/qv.hlp");
        std::filesystem::create_directories(dir + "/next");
        std::ofstream(dir + "/next/qv.hlp") << next_file;
        // A plain blocking open of a FIFO without a writer would hang, and /dev/zero never ends,
        // so reading either as a help file would run out the wait below.
        if (c.fifo) ASSERT_EQ(mkfifo((dir + "/qv.hlp").c_str(), 0644), 0);
        else if (c.link_to) ASSERT_EQ(symlink(c.link_to, (dir + "/qv.hlp").c_str()), 0);
        else std::ofstream(dir + "/qv.hlp", std::ios::binary) << c.here;
        start(dir + "/next:" + SEARCH_PATH);
        Picture menu = picture(&t);
        ASSERT_EQ(open_help(), 0);
        int bells = term_bells(&t);
        term_send(&t, "a");
        ASSERT_EQ(wait_cursor(2, 8, "Cursor keys = Navigate"), 0) << term_screen_text(&t, 0, 24);
        ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(cells_from(&t, 2 + int(i), 9, c.rows[i].size()), c.rows[i]) << "row " << 2 + i;
        // The \a in the last case must show as a glyph and not ring.
        EXPECT_EQ(term_bells(&t), bells);
        // Rows 2 to 21 hold the topic's text; both sides of the frame must be unbroken beside it.
        for (int r = 2; r <= 21; ++r) {
            EXPECT_EQ(term_cell_char(&t, r, 7), 0x2502u) << r;
            EXPECT_EQ(term_cell_char(&t, r, 78), 0x2502u) << r;
        }
        term_send(&t, TERM_KEY_ESC);
        ASSERT_EQ(wait_cursor(21, 58), 0);
        ASSERT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
        expect_same_picture(picture(&t), menu);
        term_stop(&t);
    }
}

TEST_F(HelpE2e, HangUpAtTheNamePromptEndsTheProgram) {
    start();
    ASSERT_EQ(open_help(), 0);
    term_send(&t, "c");
    ASSERT_EQ(wait_cursor(5, 52, "Enter [Drive:][Path\\] Name of QV HELP file"), 0);
    // Closing the master side hangs up the terminal. The record is then set by hand: -1 keeps the
    // harness from using or closing the descriptor again, and at_eof says there is no more output
    // to read.
    close(t.master_fd);
    t.master_fd = -1;
    t.at_eof = 1;
    int status = -1;
    ASSERT_EQ(term_wait_exit(&t, TERM_WAIT_MS, &status), 0);
    // Either a failing exit code or 128 plus a signal number will do; death by SIGHUP, for
    // instance, gives 129.
    EXPECT_NE(status, 0);
}

// After the current folder and PATH's, the search tries the program's folder, then
// ../share/qv/ from it; an earlier place always wins.
TEST_F(HelpE2e, HelpFileIsFoundBesideTheProgramAndInItsSharedFolderAfterPath) {
    struct Case {
        const char* name;
        std::vector<std::string> files;     // where qv.hlp lies, "@" the prefix, "~" the current folder
        const char* first_line;             // the ATTR topic's first line that shows
    };
    const Case cases[] = {
        { "beside the program", { "@/bin" }, "ATTR - in bin" },
        { "in ../share/qv", { "@/share/qv" }, "ATTR - in share/qv" },
        { "the program's folder before share/qv", { "@/bin", "@/share/qv" }, "ATTR - in bin" },
        { "PATH before the program's folder", { "@/bin", "~/on-path" }, "ATTR - in on-path" },
        { "the current folder first", { "@/share/qv", "~" }, "ATTR - in the current folder" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& where : c.files) {
            // "@/share/qv" becomes prefix + "/share/qv", and a bare "~" becomes dir itself.
            std::string folder = where[0] == '@' ? prefix + where.substr(1) : dir + where.substr(1);
            // Each file names its own folder in its ATTR line, so the line shown tells which file
            // was used. The last path component serves as the label, except for the current
            // folder, whose name is random.
            std::string label = where == "~" ? "the current folder" : folder.substr(folder.find_last_of('/') + 1);
            if (label == "qv") label = "share/qv";
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/qv.hlp") << ">>>\nATTR - in " << label << "\n>>>\n";
        }
        // on-path is in PATH in each case, even where it holds no file or does not exist yet.
        start(std::string(SEARCH_PATH) + ":" + dir + "/on-path");
        ASSERT_EQ(open_help(), 0);
        ASSERT_EQ(choose("a", c.first_line), 0);
        term_stop(&t);
        // A file left behind could win in a later case: the one in bin would hide the one in
        // share/qv in the second.
        for (const std::string& where : c.files) {
            std::string folder = where[0] == '@' ? prefix + where.substr(1) : dir + where.substr(1);
            std::filesystem::remove(folder + "/qv.hlp");
        }
    }
}

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "help/help.h"
#include "help/loader.h"
#include "help/pager.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/menu.h"
#include "shell/search_path.h"
#include "support/scratch_dir.h"
#include "support/screen_fixture.h"

// Every topic but WILD, each "KEYWORD - topic text" and 29 more lines.
static std::string help_file_without_wild() {
    std::string file;
    for (int t = 0; t < HELP_TOPIC_COUNT; ++t) {
        if (std::string(help_topics[t]) == "WILD") continue;
        file += ">>>\n" + std::string(help_topics[t]) + " - topic text\n";
        for (int i = 1; i < 30; ++i) file += "line " + std::to_string(i) + "\n";
    }
    return file + ">>>\n";
}

// Where the cursor stands: the function prompt's answer cell the viewer is called from,
// the topic menu's answer cell, and the line cursor on the viewport's first and second rows.
constexpr Pos CALLED_FROM = { 21, 58 };
constexpr Pos TOPIC_ANSWER = { 12, 47 };
constexpr Pos FIRST_LINE = { 2, 8 };
constexpr Pos SECOND_LINE = { 3, 8 };

// The help viewer over a screen whose rows all differ, from the function prompt's answer
// cell, with a help file in the current directory.
class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enter_scratch_dir(&scratch, "qv-help"), 0);
        dir = scratch.dir;
        std::ofstream(dir + "/qv.hlp") << help_file_without_wild();
        setenv("PATH", "/nonexistent", 1);
        init_search_dirs();
        fresh_screen();
        while (window_depth > 0) close_window();
        fill_distinct_rows();
        normal_attr = 0x07;
        // the viewer's state as at program start: no topic loaded
        help_view = HelpView { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, STATUS_STALE };
        std::memset(help_lines, 0, sizeof help_lines);
        set_cursor(CALLED_FROM.row, CALLED_FROM.col);
        snapshot(&before);
        watch_key_reads();
    }
    void TearDown() override {
        stop_watching_key_reads();
        leave_scratch_dir(&scratch);
    }
    void keys(std::initializer_list<KeyCode> list) {
        for (KeyCode k : list) console_script_key(k);
    }
    // After help_viewer: the screen, the cursor and its shape as before it.
    void expect_all_given_back() {
        EXPECT_TRUE(same_cells(before, display_frame()));
        EXPECT_EQ(cursor_pos(), CALLED_FROM);
        EXPECT_EQ(display_frame().shape_start, display_frame().shape_end - 2);
        EXPECT_EQ(window_depth, 0);
        EXPECT_EQ(console_script_left(), 0);
    }
    ScratchDir scratch;
    std::string dir;
    Frame before;
};

// The frame's row from column 9, without its trailing blanks.
static std::string text_row(const Frame& f, int row) { return trimmed(frame_row(f, row).substr(9, 69)); }

// A frame of the error box with this message, anywhere.
static bool shows_error(const Frame& f, const std::string& message) {
    for (int r = 0; r < DISPLAY_ROWS; ++r)
        if (frame_row(f, r).find("Error: " + message) != std::string::npos) return true;
    return false;
}

TEST_F(HelpWindow, TopicMenuThenEscGivesEverythingBack) {
    keys({ KEY_ESC });
    help_viewer();
    const Frame& menu = frames_at_keys().at(0);
    const char* const rows[][2] = {
        { "4", "   A-Z = First letter of an Quorvel function" },
        { "5", "     0 = Introduction to Quorvel" },
        { "9", "     4 = Use of parameters" },
        { "11", "   Enter item you would like help with" },
        { "12", "   or `Esc' to return to main program:" },
    };
    for (const auto& r : rows) EXPECT_EQ(text_row(menu, std::atoi(r[0])), r[1]);
    EXPECT_EQ(cursor_of(menu), TOPIC_ANSWER);
    EXPECT_EQ(menu.shape_start, 0);
    EXPECT_EQ(cell_char(menu.cells[0][7]), 218);
    EXPECT_EQ(cell_attr(menu.cells[0][7]), 0x70);
    EXPECT_EQ(cell_attr(menu.cells[1][40]), 0x70);
    EXPECT_EQ(cell_attr(menu.cells[22][40]), 0x07);
    EXPECT_EQ(cell_attr(menu.cells[12][47]), 0x70);
    EXPECT_EQ(cell_char(menu.cells[24][0]), 'A' + 24);
    expect_all_given_back();
}

TEST_F(HelpWindow, LettersAndDigitsSelectTopics) {
    struct Case { KeyCode key; const char* topic; };
    const Case cases[] = {
        { 'a', "ATTR" }, { 'A', "ATTR" }, { 'c', "COPY" }, { 'U', "UP" }, { 's', "SEARCH" },
        { '0', "INTRO" }, { '2', "DEST" }, { '4', "PARA" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        frames_at_keys().clear();
        keys({ c.key, KEY_ESC });
        help_viewer();
        const Frame& paging = frames_at_keys().at(1);
        EXPECT_EQ(text_row(paging, 2), std::string(c.topic) + " - topic text");
        EXPECT_EQ(text_row(paging, 1), "Cursor keys = Navigate, Esc = End Help, F1 = Restart Help");
        EXPECT_EQ(text_row(paging, 22), "More...");
        EXPECT_EQ(cursor_of(paging), FIRST_LINE);
        EXPECT_EQ(paging.shape_start, 0);
        expect_all_given_back();
    }
}

TEST_F(HelpWindow, KeysThatNameNoTopicBeepAndShowError63) {
    const KeyCode refused[] = { '5', 'B', KEY_ENTER, KEY_F1 };
    for (KeyCode k : refused) keys({ k, 'x' });
    keys({ KEY_ESC });
    int beeps = display_beep_count();
    help_viewer();
    const auto& frames = frames_at_keys();
    // each refused key is read (an extended one in two reads), then the box waits for 'x'
    size_t read = 0;
    for (KeyCode k : refused) {
        SCOPED_TRACE(k);
        read += k >= KEY_EXTENDED ? 2 : 1;
        EXPECT_TRUE(shows_error(frames.at(read), "Unrecognized entry ... please redo"));
        ++read;
        EXPECT_TRUE(same_cells(frames[0], frames.at(read)));
    }
    EXPECT_EQ(display_beep_count(), beeps + 2 * int(std::size(refused)));
    expect_all_given_back();
}

// A paste at the topic menu is refused with one beep, and no error box: it names no topic.
TEST_F(HelpWindow, PasteAtTheTopicMenuBeepsOnceAndWaits) {
    const std::string pasted = "c\r";
    console_script_paste(pasted.data(), int(pasted.size()));
    keys({ KEY_ESC });
    int beeps = display_beep_count();
    help_viewer();
    const auto& frames = frames_at_keys();
    ASSERT_EQ(frames.size(), 3u);   // the paste in two reads, then Esc
    EXPECT_TRUE(same_cells(frames[0], frames[2]));
    EXPECT_EQ(cursor_of(frames[2]), TOPIC_ANSWER);
    EXPECT_EQ(display_beep_count(), beeps + 1);
    expect_all_given_back();
}

TEST_F(HelpWindow, F1InThePagerGoesBackToTheTopicMenu) {
    keys({ 'c', KEY_PGDN, KEY_F1, 'd', KEY_DOWN, KEY_ESC });
    help_viewer();
    const auto& frames = frames_at_keys();
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(text_row(frames[1], 2), "COPY - topic text");
    EXPECT_EQ(text_row(frames[3], 2), "line 20");
    EXPECT_TRUE(same_cells(frames[0], frames[5]));
    EXPECT_EQ(cursor_of(frames[5]), TOPIC_ANSWER);
    EXPECT_EQ(text_row(frames[6], 2), "DEL - topic text");
    EXPECT_EQ(text_row(frames[8], 22), "More...");
    EXPECT_EQ(cursor_of(frames[8]), SECOND_LINE);
    expect_all_given_back();
}

TEST_F(HelpWindow, MissingTopicShowsError66ThenThePagerOverTheSearchingLine) {
    keys({ '1', 'x', KEY_DOWN, KEY_PGDN, KEY_F1, '3', KEY_ESC });
    help_viewer();
    const auto& frames = frames_at_keys();
    ASSERT_EQ(frames.size(), 10u);
    const Frame& box = frames[1];
    EXPECT_TRUE(shows_error(box, "Error in help file.  That function not found"));
    EXPECT_EQ(text_row(box, 2), "Searching help file for WILD text ....");
    const Frame& paging = frames[2];
    EXPECT_EQ(text_row(paging, 1), "Cursor keys = Navigate, Esc = End Help, F1 = Restart Help");
    EXPECT_EQ(text_row(paging, 2), "Searching help file for WILD text ....");
    EXPECT_EQ(text_row(paging, 22), "End of message.");
    EXPECT_EQ(cursor_of(paging), FIRST_LINE);
    // the keys act on the empty line 0 that the buffer holds since start
    EXPECT_TRUE(same_cells(paging, frames[4]));
    EXPECT_EQ(text_row(frames[9], 2), "VERI - topic text");
    expect_all_given_back();
}

TEST_F(HelpWindow, LeavingFromThePagerAfterPagingGivesTheSameScreenBack) {
    keys({ 'k', KEY_PGDN, KEY_DOWN, KEY_END, KEY_UP, KEY_ESC });
    help_viewer();
    expect_all_given_back();
}

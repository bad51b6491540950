/*
 * Runs the help pager on scripted keys and compares the resulting view state and screen cells with
 * what a reader should see. A test writes a topic into help_lines, shows it, queues keys, and
 * calls pager_keys, which consumes them until Esc or F1 makes it return. The topic, help_view, the
 * key queue and the display are globals shared by all these steps, so the topic has to be shown
 * before any key runs and the keys queued before the pager is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "help/pager.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/menu.h"
#include "support/help_fixture.h"
#include "support/screen_fixture.h"

// The help window's viewport: rows 2-21, the line cursor in column 8, text from column 9.
class Pager : public ::testing::Test {
protected:
    void SetUp() override { fresh_help_view(); }
    // Runs after every test, though a single test starts the watch: a failed ASSERT leaves that
    // test early, and the watch still has to end.
    void TearDown() override { stop_watching_key_reads(); }
};

static std::string topic_line(int i) { return "Line " + std::to_string(i) + " of the topic"; }

// A topic of n lines, shown as the loader and the help window show it.
static void show_topic(int n) {
    // The newline is part of the stored line. n is not checked against the size of help_lines, so
    // callers must keep it within the array.
    for (int i = 0; i < n; ++i) std::snprintf(help_lines[i], HELP_SLOT_SIZE, "%s\n", topic_line(i).c_str());
    help_view.first_line = 0;
    // Index of the last line, not a count: 21 lines give 20.
    help_view.last_line = int16_t(n - 1);
    cursor_toggle_visible();
    show_page(0);
    help_view.status_state = STATUS_END;
    show_help_status();
    // May lie past last_line: a one-line topic still gets bottom_line 19, as the key table below
    // expects.
    help_view.bottom_line = int16_t(help_view.first_line + help_view.span);
    help_view.cur_row = help_view.top_row;
    set_cursor(help_view.top_row, help_view.left_col);
}

static std::vector<std::string> viewport() {
    std::vector<std::string> rows;
    // Columns 9 to 77, which leaves out the line cursor's column 8. Trimming turns an unused row
    // into an empty string, the form page_from gives it.
    for (int r = 2; r <= 21; ++r) rows.push_back(trimmed(screen_row(r).substr(9, 69)));
    return rows;
}

static std::vector<std::string> page_from(int first, int last) {
    std::vector<std::string> rows;
    for (int k = first; k < first + 20; ++k) rows.push_back(k <= last ? topic_line(k) : "");
    return rows;
}

static std::string status_band() { return trimmed(screen_row(22).substr(9, 69)); }

// Runs the pager over keys, then Esc.
static void page_through(const std::vector<KeyCode>& keys) {
    for (KeyCode k : keys) console_script_key(k);
    // Queued last because the pager returns on it. The view stays as the keys left it, so a later
    // call carries on from there.
    console_script_key(KEY_ESC);
    EXPECT_EQ(pager_keys(), KEY_ESC);
}

static std::vector<KeyCode> times(int n, KeyCode k) { return std::vector<KeyCode>(size_t(n), k); }

static std::vector<KeyCode> then(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Pager, KeysMoveTheViewAndTheStatusBandFollows) {
    struct Case {
        const char* name;
        int lines;
        std::vector<KeyCode> keys;
        int first_line, cur_row;
        const char* band;
    };
    const Case cases[] = {
        { "one line: no key moves it", 1,
          { KEY_DOWN, KEY_UP, KEY_PGDN, KEY_PGUP, KEY_HOME, KEY_END }, 0, 2, "" },
        { "20 lines fit: Down stops on row 21", 20, times(25, KEY_DOWN), 0, 21, "" },
        { "21 lines: nineteen Downs reach row 21", 21, times(19, KEY_DOWN), 0, 21, "More..." },
        { "21 lines: the twentieth scrolls", 21, times(20, KEY_DOWN), 1, 21, "End of message." },
        { "21 lines: a further Down does nothing", 21, times(21, KEY_DOWN), 1, 21, "End of message." },
        { "21 lines: nineteen Ups back to row 2", 21, then(times(20, KEY_DOWN), times(19, KEY_UP)),
          1, 2, "End of message." },
        { "21 lines: one more Up scrolls line 0 back", 21, then(times(20, KEY_DOWN), times(20, KEY_UP)),
          0, 2, "More..." },
        { "26 lines: PgDn shows the last page", 26, { KEY_PGDN }, 20, 7, "End of message." },
        { "26 lines: PgUp from there", 26, { KEY_PGDN, KEY_PGUP }, 0, 21, "More..." },
        { "PgUp on the first page acts as Up", 26, { KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_PGUP }, 0, 4, "More..." },
        { "PgDn on the last page acts as Down", 26, { KEY_PGDN, KEY_UP, KEY_UP, KEY_PGDN },
          20, 6, "End of message." },
        { "End stops on the last line's row", 26, { KEY_END }, 6, 21, "End of message." },
        { "End on a short topic", 5, { KEY_END }, 0, 6, "" },
        { "Home after End", 26, { KEY_END, KEY_HOME }, 0, 2, "More..." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each case needs its own reset.
        fresh_help_view();
        show_topic(c.lines);
        int beeps = display_beep_count();
        page_through(c.keys);
        EXPECT_EQ(help_view.first_line, c.first_line);
        EXPECT_EQ(help_view.cur_row, c.cur_row);
        EXPECT_EQ(help_view.bottom_line, c.first_line + 19);
        EXPECT_EQ(viewport(), page_from(c.first_line, c.lines - 1));
        EXPECT_EQ(status_band(), c.band);
        // An empty band must also lose its highlight; *c.band is zero for the empty string.
        EXPECT_EQ(attr_at(22, 9), *c.band ? 0x70 : 0x07);
        EXPECT_EQ(cursor_pos(), (Pos{ c.cur_row, 8 }));   // the line cursor's column
        EXPECT_EQ(display_beep_count(), beeps);
    }
}

TEST_F(Pager, MovesInsideThePageOnlyMoveTheCursor) {
    show_topic(21);
    watch_key_reads();
    page_through(times(20, KEY_DOWN));
    // an extended key is two reads: the screen before key i is at read 2i
    const auto& frames = frames_at_keys();
    // Twenty Downs at two reads each, plus one read for Esc. This is an ASSERT because the code
    // below indexes up to frame 40.
    ASSERT_EQ(frames.size(), 41u);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Frame 2i is taken after i Downs. Up to i = 19 the cursor is still within rows 2 to 21,
        // so no cell may differ from the first frame.
        EXPECT_TRUE(same_cells(frames[0], frames[2 * i]));
        EXPECT_EQ(frames[2 * i].cursor_row, 2 + i);
        EXPECT_EQ(frames[2 * i].cursor_col, 8);
    }
    // Frame 40 precedes the Esc and follows the twentieth Down, the one that scrolls.
    EXPECT_EQ(trimmed(frame_row(frames[40], 21).substr(9)), topic_line(20));
    EXPECT_EQ(trimmed(frame_row(frames[40], 2).substr(9)), topic_line(1));
}

TEST_F(Pager, KeysOutsideItsTableBeepAndChangeNothing) {
    show_topic(26);
    // Leaves the cursor on row 5, away from both ends, so a refused key that moved it up or down
    // would show.
    page_through(times(3, KEY_DOWN));
    Frame before;
    snapshot(&before);
    HelpView view = help_view;
    int beeps = display_beep_count();
    // Esc and F1 are absent because they end the pager.
    const KeyCode refused[] = { 'a', KEY_ENTER, KEY_TAB, KEY_LEFT, KEY_RIGHT, KEY_F2, KEY_INS, KEY_DEL, KEY_F10,
                                KEY_PASTE };
    page_through({ std::begin(refused), std::end(refused) });
    // One beep for each refused key and none for the closing Esc.
    EXPECT_EQ(display_beep_count(), beeps + int(std::size(refused)));
    EXPECT_TRUE(same_cells(before, display_frame()));
    EXPECT_EQ(help_view.first_line, view.first_line);
    EXPECT_EQ(help_view.cur_row, view.cur_row);
}

TEST_F(Pager, ReturnsOnF1AsOnEsc) {
    show_topic(26);
    console_script_key(KEY_DOWN);
    // No Esc is queued here: F1 itself must end the call, leaving the cursor where the Down put
    // it.
    console_script_key(KEY_F1);
    EXPECT_EQ(pager_keys(), KEY_F1);
    EXPECT_EQ(help_view.cur_row, 3);
}

TEST_F(Pager, StatusBandIsRewrittenOnlyWhenItsStateChanges) {
    show_topic(26);
    set_cursor(22, 30);
    // A marker in a blank part of the band, since "More..." ends at column 15. Any rewrite of the
    // band erases it.
    write_cells('X', 0x70, 1);
    // From row 2 this Down stays on the page, so the band's state is unchanged and the marker must
    // survive.
    page_through({ KEY_DOWN });
    EXPECT_EQ(char_at(22, 30), 'X');
    help_view.status_state = STATUS_STALE;   // as after any window closed
    // Only Esc is read, so the stale state alone causes the rewrite.
    page_through({});
    EXPECT_EQ(char_at(22, 30), ' ');
    EXPECT_EQ(status_band(), "More...");
    EXPECT_EQ(display_frame().shape_start & 0x20, 0);
}

TEST_F(Pager, ControlBytesAreDrawnAsGlyphsInsideTheViewport) {
    // Gives the cells around the viewport known contents, so a stray write there shows up in the
    // comparison with the snapshot.
    fill_distinct_rows();
    Frame before;
    snapshot(&before);
    const std::string lines[] = {
        "CR\r here",                // a carriage return would go back to column 0
        "BS\b\b\b\b\b\b\b\b\b\bback",  // backspaces would walk out of the window
        "bell\a esc\x1b[2J lf\x0b ff\x0c",
        std::string(75, 'w'),       // wider than the viewport: cut at its right column
    };
    const int count = int(std::size(lines));
    for (int i = 0; i < count; ++i) std::snprintf(help_lines[i], HELP_SLOT_SIZE, "%s\n", lines[i].c_str());
    help_view.first_line = 0;
    help_view.last_line = int16_t(count - 1);
    int beeps = display_beep_count();
    show_page(0);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        size_t shown = std::min(lines[i].size(), size_t(69));
        // The cells hold the control codes themselves, so the screen row matches the source bytes
        // one for one.
        EXPECT_EQ(screen_row(2 + i).substr(9, shown), lines[i].substr(0, shown));
        for (int c = 9; c < 9 + int(shown); ++c) EXPECT_EQ(attr_at(2 + i, c), 0x07) << c;
    }
    // The \a in the third line is drawn like any other byte and must not sound.
    EXPECT_EQ(display_beep_count(), beeps);
    // nothing outside the viewport's columns 8-77 changed
    for (int r = 0; r < DISPLAY_ROWS; ++r) {
        for (int c = 0; c < DISPLAY_COLS; ++c) {
            if (r >= 2 && r <= 21 && c >= 8 && c <= 77) continue;
            ASSERT_EQ(display_frame().cells[r][c], before.cells[r][c]) << r << "," << c;
        }
    }
}

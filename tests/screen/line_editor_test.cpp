/*
 * Scripts keystrokes and pastes, runs edit_line or input_field over them, then compares the
 * buffer, the cells on screen, the cursor and the number of beeps. The keys are queued before the
 * call, because the editor goes on reading until Enter or Esc ends it. Between watch_key_reads and
 * stop_watching_key_reads a frame is kept at each key read, showing the screen just before that
 * key takes effect. The edited text lives in two places, the caller's buffer and the screen row,
 * and the two have to agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/line_editor.h"
#include "screen/video.h"
#include "support/screen_fixture.h"

class LineEditor : public ::testing::Test {
protected:
    void SetUp() override { fresh_screen(); }
};

// The trailing blanks in shown matter: they catch a character left on the row after the text got
// shorter.
struct EditCase {
    const char* name;
    const char* start;          // text on the screen at column 0, cursor after it
    std::vector<KeyCode> keys;  // Enter is added
    int filter;
    const char* text;           // the text after Enter
    const char* shown;          // columns 0-5 of the row
    int cursor_col;             // before Enter
    int beeps;
};

// Runs edit_line over a text already on row 3 and returns what the cursor was at Enter.
static int run_edit(const EditCase& c, char* buffer, int width) {
    std::strcpy(buffer, c.start);
    // The editor starts from a buffer and a row that hold the same text, with the cursor where
    // con_puts leaves it: column 3 for "abc".
    set_cursor(3, 0);
    con_puts(c.start);
    for (KeyCode k : c.keys) console_script_key(k);
    console_script_key(KEY_ENTER);
    watch_key_reads();
    EXPECT_EQ(edit_line(buffer, c.filter, width), 0);
    stop_watching_key_reads();
    // The last key read is Enter, so the last frame has the cursor as the keys before it left it.
    return frames_at_keys().back().cursor_col;
}

TEST_F(LineEditor, EditingKeys) {
    // Typing starts in overwrite mode. In the first case two lefts take the cursor from 3 to 1,
    // KEY_INS turns insertion on and X pushes "bc" along, giving "aXbc" with the cursor at 2.
    // Without KEY_INS the same X replaces the b. Moves and deletions that run into either end are
    // silent, while a refused key costs one beep: seven keys, seven beeps.
    const EditCase cases[] = {
        { "insert before b",       "abc", { KEY_LEFT, KEY_LEFT, KEY_INS, 'X' }, 1, "aXbc", "aXbc  ", 2, 0 },
        { "overwrite b",           "abc", { KEY_LEFT, KEY_LEFT, 'X' },          1, "aXc",  "aXc   ", 2, 0 },
        { "backspace at the end",  "abc", { KEY_BACKSPACE },                    1, "ab",   "ab    ", 2, 0 },
        { "del at the start",      "abc", { KEY_HOME, KEY_DEL },                1, "bc",   "bc    ", 0, 0 },
        { "end after home",        "abc", { KEY_HOME, KEY_END, 'd' },           1, "abcd", "abcd  ", 4, 0 },
        { "ends do nothing",       "ab",  { KEY_HOME, KEY_BACKSPACE, KEY_LEFT, KEY_END, KEY_DEL, KEY_RIGHT },
                                                                                1, "ab",   "ab    ", 2, 0 },
        { "insert twice is back",  "ab",  { KEY_HOME, KEY_INS, KEY_INS, 'z' },  1, "zb",   "zb    ", 1, 0 },
        { "refused keys",          "ab",  { KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_F2, KEY_TAB, 200 },
                                                                                1, "ab",   "ab    ", 2, 7 },
        { "digits only",           "",    { '1', 'a', '2' },                    2, "12",   "12    ", 2, 1 },
        { "hex digits",            "",    { 'f', 'G', 'A', '9', 'z' },          3, "fA9",  "fA9   ", 3, 2 },
        { "any takes high codes",  "",    { 200, 1 },                           0, "\xC8\x01", "\xC8\x01    ", 2, 0 },
        { "unknown filter",        "",    { 'a' },                              9, "",     "      ", 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share row 3, so without a new screen the end of a longer text could show
        // behind a shorter one.
        fresh_screen();
        char buffer[82];
        // Only the difference is compared later, so beeps from earlier cases do not count.
        int beeps = display_beep_count();
        int col = run_edit(c, buffer, 78);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(screen_row(3).substr(0, 6), c.shown);
        EXPECT_EQ(col, c.cursor_col);
        EXPECT_EQ(display_beep_count() - beeps, c.beeps);
    }
}

// A paste is typed as text at the cursor in the editor's mode, or refused whole with one beep;
// the field goes on (the 9 typed after it). The field is 10 wide.
TEST_F(LineEditor, PasteIsTypedWholeOrNotAtAll) {
    struct Case {
        const char* name;
        const char* start;
        std::vector<KeyCode> keys;   // before the paste
        std::string paste;           // the PC's codes
        int filter;
        const char* text;            // after KEY_END, 9 and Enter
        int beeps;
    };
    // Line ends and tabs turn into blanks, \r\n into a single one, and blanks at the end are
    // dropped before the filter and the width are applied: "12\r\n" passes as digits, "1\t2" does
    // not. Room depends on the mode. Ten characters typed over eight fit the ten cells, so the
    // beep there comes from the 9 that follows; three inserted into eight would make 11, so there
    // the beep is for the paste.
    const Case cases[] = {
        { "a name and its line end", "",         {},                   "notes.txt\r\n",  1, "notes.txt9", 0 },
        { "line ends and tabs",      "",         {},                   "a\r\nb\rc\nd\te", 1, "a b c d e9", 0 },
        { "trailing ends dropped",   "",         {},                   "x \t\r\n\r\n",    1, "x9",         0 },
        { "only line ends",          "ab",       {},                   "\r\n",           1, "ab9",        0 },
        { "inserted at the cursor",  "abc",      { KEY_LEFT, KEY_LEFT, KEY_INS }, "XY", 1, "aXYbc9",   0 },
        { "over the text",           "abc",      { KEY_LEFT, KEY_LEFT }, "XY",           1, "aXY9",       0 },
        { "overwriting fits",        "abcdefgh", { KEY_HOME },         "0123456789",     1, "0123456789", 1 },
        { "too long to insert",      "abcdefgh", { KEY_INS },          "xyz",            1, "abcdefgh9",  1 },
        { "a control character",     "ab",       {},                   "c\x01" "d",       1, "ab9",        1 },
        { "a character with no code", "ab",      {},                   std::string("c\0d", 3), 1, "ab9",  1 },
        { "a code the filter refuses", "ab",     {},                   "r\x82sum\x82",     1, "ab9",        1 },
        { "a tab's blank in digits",  "",        {},                   "1\t2",            2, "9",          1 },
        { "digits and a line end",    "",        {},                   "12\r\n",         2, "129",        0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        char buffer[82];
        std::strcpy(buffer, c.start);
        set_cursor(3, 0);
        con_puts(c.start);
        for (KeyCode k : c.keys) console_script_key(k);
        // The length goes along because one of the pastes holds a zero byte, where a C string
        // would end.
        console_script_paste(c.paste.data(), int(c.paste.size()));
        // KEY_END comes first because a paste can leave the cursor inside the text: after "XY" is
        // inserted into "abc" it stands before the b, and the 9 belongs behind the c.
        for (KeyCode k : { KEY_END, KeyCode('9'), KEY_ENTER }) console_script_key(k);
        int beeps = display_beep_count();
        EXPECT_EQ(edit_line(buffer, c.filter, 10), 0);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(trimmed(screen_row(3).substr(0, 10)), c.text);
        EXPECT_EQ(display_beep_count() - beeps, c.beeps);
    }
}

// Two backspaces and a Z have made the text "aZ" by the time Esc is read. The result 1 tells the
// caller it was Esc; Enter gives 0.
TEST_F(LineEditor, EscGivesBackTheTextItHadOnEntry) {
    char buffer[82] = "abc";
    set_cursor(3, 0);
    con_puts("abc");
    for (KeyCode k : { KEY_BACKSPACE, KEY_BACKSPACE, (KeyCode)'Z', KEY_ESC }) console_script_key(k);
    EXPECT_EQ(edit_line(buffer, FILTER_PRINTABLE, 78), 1);
    EXPECT_STREQ(buffer, "abc");
}

// Insertion is still switched on when Enter arrives, so the shape seen afterwards is one the
// editor put back on its way out, not one left by a second KEY_INS.
TEST_F(LineEditor, CursorIsAnUnderlineWhenEditingEnds) {
    char buffer[82] = "";
    set_cursor(3, 0);
    console_script_key(KEY_INS);
    console_script_key(KEY_ENTER);
    watch_key_reads();
    edit_line(buffer, FILTER_PRINTABLE, 78);
    stop_watching_key_reads();
    EXPECT_EQ(frames_at_keys().back().shape_start, 0);  // block while inserting
    int s, e;
    display_get_cursor(nullptr, nullptr, &s, &e);
    // An underline starts two scan lines above the end line, for example at 5 when the end is 7.
    EXPECT_EQ(s, e - 2);
}

TEST_F(LineEditor, FieldHoldsAtMostItsWidthInEitherMode) {
    for (int insert = 0; insert < 2; ++insert) {
        SCOPED_TRACE(insert);
        fresh_screen();
        char buffer[82] = "";
        set_cursor(10, 0);
        if (insert) console_script_key(KEY_INS);
        for (int i = 0; i < 78; ++i) console_script_key('a' + i % 26);
        console_script_key('!');                              // the 79th: refused
        console_script_key(KEY_HOME);
        // A full field has no room for an inserted character, so this second KEY_INS returns to
        // overwriting and the # can replace the first letter.
        if (insert) console_script_key(KEY_INS);
        console_script_key('#');                              // typing over is still taken
        console_script_key(KEY_ENTER);
        int beeps = display_beep_count();
        watch_key_reads();
        input_field(buffer, FILTER_PRINTABLE, FIELD_WIDTH);
        stop_watching_key_reads();
        EXPECT_EQ(display_beep_count() - beeps, 1);
        EXPECT_EQ(std::strlen(buffer), 78u);
        EXPECT_EQ(buffer[0], '#');
        // With overwriting, frames 0 to 77 belong to the letters and frame 78 to the read of '!',
        // when the cursor stands behind the full text. The opening KEY_INS puts two reads in
        // front, so with insertion the same moment is frame 80.
        EXPECT_EQ(frames_at_keys()[78 + 2 * insert].cursor_col, 78);   // an extended key is two reads
    }
}

TEST_F(LineEditor, FieldIsHighlightedWhileEditedAndPlainAfter) {
    fill_distinct_rows();
    // On the bottom row Enter has to scroll the screen, which is why the text is looked for one
    // row higher at the end.
    set_cursor(SCREEN_LAST_ROW, 0);
    // The filled row carries its own attribute, so it is first blanked in ATTR_NORMAL; a line
    // count of 0 clears the whole rectangle.
    scroll_up(0, SCREEN_LAST_ROW, 0, SCREEN_LAST_ROW, SCREEN_LAST_COL, ATTR_NORMAL);
    char buffer[82] = "";
    for (KeyCode k : { (KeyCode)'h', (KeyCode)'i', KEY_ENTER }) console_script_key(k);
    watch_key_reads();
    input_field(buffer, FILTER_PRINTABLE, FIELD_WIDTH);
    stop_watching_key_reads();
    // Frame 0 is taken before the h is read, frame 1 when it has been drawn and the i is next.
    const Frame& editing = frames_at_keys()[1];
    EXPECT_EQ(cell_char(editing.cells[SCREEN_LAST_ROW][0]), 'h');
    EXPECT_EQ(cell_attr(editing.cells[SCREEN_LAST_ROW][0]), ATTR_HIGHLIGHT);
    EXPECT_EQ(cell_attr(editing.cells[SCREEN_LAST_ROW][FIELD_WIDTH - 1]), ATTR_HIGHLIGHT);
    EXPECT_EQ(cell_attr(editing.cells[SCREEN_LAST_ROW][FIELD_WIDTH]), ATTR_NORMAL);
    // Enter: the field has its attributes back, the text has scrolled up with the screen.
    EXPECT_EQ(screen_row(23).substr(0, 3), "hi ");
    EXPECT_EQ(attr_at(23, 0), 0x07);
    EXPECT_EQ(attr_at(23, 77), 0x07);
    EXPECT_EQ(cursor_pos(), (Pos{ SCREEN_LAST_ROW, 0 }));
    EXPECT_STREQ(buffer, "hi");
}

// A field stops before column 78 whatever width is asked for. Starting there leaves no room at
// all, so both letters beep, the buffer stays empty and the cell keeps its attribute.
TEST_F(LineEditor, FieldPastColumn78HasNoCells) {
    char buffer[82] = "";
    set_cursor(5, 78);
    for (KeyCode k : { (KeyCode)'a', (KeyCode)'b', KEY_ENTER }) console_script_key(k);
    int beeps = display_beep_count();
    input_field(buffer, FILTER_PRINTABLE, FIELD_WIDTH);
    EXPECT_EQ(display_beep_count() - beeps, 2);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(attr_at(5, 78), 0x07);
}

// Columns 70 to 77 make eight cells, so the ninth x is refused although FIELD_WIDTH alone would
// admit it.
TEST_F(LineEditor, ShortFieldEndsBeforeColumn78) {
    char buffer[82] = "";
    set_cursor(5, 70);
    for (int i = 0; i < 9; ++i) console_script_key('x');
    console_script_key(KEY_ENTER);
    input_field(buffer, FILTER_PRINTABLE, FIELD_WIDTH);
    EXPECT_STREQ(buffer, "xxxxxxxx");
}

#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "platform/profile.h"
#include "platform/render.h"
#include "tests/platform/model_terminal.h"
#include "tests/platform/render_fixtures.h"

// ---------------------------------------------------------------------------
// A writer and the terminal it drives.

// The profile of an installed terminfo entry, loaded once; "NO_COLOR" is xterm-256color
// with NO_COLOR set, "unknown" the profile of a TERM without an entry.
static const Profile* profile_for(const std::string& term) {
    static std::map<std::string, Profile> loaded;
    auto found = loaded.find(term);
    if (found != loaded.end()) return &found->second;
    Profile& p = loaded[term];
    int no_color = term == "NO_COLOR";
    const char* entry = no_color ? "xterm-256color" : term == "unknown" ? "qv-no-such-terminal" : term.c_str();
    if (profile_load(entry, no_color, &p) != (term == "unknown" ? -1 : 0))
        ADD_FAILURE() << "the terminfo entry for " << term;
    return &p;
}

struct Rig {
    Shown shown;
    ModelTerminal term;
    int utf8;
};

static Rig rig_with(const Profile* profile, int utf8, int rows = 30, int cols = 100) {
    Rig rig;
    render_init(&rig.shown, utf8, profile);
    rig.term = model_new(profile, rows, cols);
    rig.utf8 = utf8;
    return rig;
}

static Rig rig_new(int utf8, int rows = 30, int cols = 100, const char* term = "xterm-256color") {
    return rig_with(profile_for(term), utf8, rows, cols);
}

// Renders wanted and checks that the terminal shows it; returns the bytes sent. A terminal of 24 rows
// shows the display's rows 1-24 while the cursor is on row 24, as the display has it.
static std::string expect_shown(Rig* rig, const Frame& wanted, const ScrollHint* hint = nullptr) {
    std::string bytes;
    if (rig->term.rows < DISPLAY_ROWS)
        render_set_view(&rig->shown, DISPLAY_VIEW_ROWS, wanted.cursor_row == DISPLAY_ROWS - 1 ? 1 : 0, &bytes);
    render_changes(&rig->shown, wanted, hint, &bytes);
    model_feed(&rig->term, bytes);
    EXPECT_EQ(model_differs(rig->term, wanted, rig->utf8, rig->shown.view_top), "");
    EXPECT_EQ(pen_differs(rig->shown, rig->term), "");
    return bytes;
}

// ---------------------------------------------------------------------------

TEST(Render, FirstFrameClearsInTheTerminalsOwnColours) {
    Rig rig = rig_new(1);
    EXPECT_EQ(expect_shown(&rig, blank_frame()), "\x1b[?2004h\x1b[?1h\x1b=\x1b[H\x1b[0m\x1b[J\x1b[?25h\x1b[3 q");
}

// Bracketed paste is on from the first frame until the terminal is given back, and on again
// with the first frame after it; a terminal that does not declare it never hears of it.
TEST(Render, BracketedPasteIsOnWhileTheProgramHasTheTerminal) {
    for (const char* term : { "xterm-256color", "tmux-256color", "screen", "vt220", "linux", "dumb" }) {
        SCOPED_TRACE(term);
        Rig rig = rig_new(1, 30, 100, term);
        const int declared = rig.shown.profile->paste;
        const int keypad = rig.shown.profile->keypad_on.bytes[0] != 0;
        std::string all = expect_shown(&rig, first_screen());
        EXPECT_EQ(rig.term.paste, declared);
        EXPECT_EQ(rig.term.keypad, keypad);
        all += expect_shown(&rig, help_screen(0));
        std::string bytes;
        render_finish(&rig.shown, 1, &bytes);
        model_feed(&rig.term, bytes);
        EXPECT_EQ(rig.term.paste, 0);
        EXPECT_EQ(rig.term.keypad, 0);
        all += bytes + expect_shown(&rig, first_screen());
        EXPECT_EQ(rig.term.paste, declared);
        EXPECT_EQ(rig.term.keypad, keypad);
        size_t on = 0, off = 0;
        for (size_t at = 0; (at = all.find("\x1b[?2004h", at)) != std::string::npos; ++at) ++on;
        for (size_t at = 0; (at = all.find("\x1b[?2004l", at)) != std::string::npos; ++at) ++off;
        EXPECT_EQ(on, declared ? 2u : 0u);
        EXPECT_EQ(off, declared ? 1u : 0u);
    }
}

TEST(Render, FirstScreenFromUnknownContent) {
    for (int utf8 : { 1, 0 }) {
        SCOPED_TRACE(utf8);
        Rig rig = rig_new(utf8);
        expect_shown(&rig, first_screen());
        EXPECT_EQ(expect_shown(&rig, first_screen()), "");
    }
}

TEST(Render, InvalidatedScreenIsDrawnAgain) {
    Rig rig = rig_new(1);
    expect_shown(&rig, first_screen());
    rig.term.cells.assign(rig.term.cells.size(), ModelCell{ 'x', ModelLook{ 14, 1, 0, 0, 0 } });
    render_forget(&rig.shown);
    expect_shown(&rig, first_screen());
}

// From a line holding "XY" at row 10, column 40, with the cursor after it.
TEST(Render, SmallChangesSendExactBytes) {
    struct Case {
        const char* name;
        void (*edit)(Frame*);
        const char* bytes;
    };
    const Case cases[] = {
        { "typed key", [](Frame* f) { put_text(f, 10, 42, "Z", 0x07); f->cursor_col = 43; }, "Z" },
        { "cell further on the row", [](Frame* f) { put_text(f, 10, 70, "Z", 0x07); },
          "\x1b[28CZ\x1b[29D" },
        { "cell on another row", [](Frame* f) { put_text(f, 17, 5, "Z", 0x07); f->cursor_col = 41; },
          "\x1b[18;6HZ\x1b[11;42H" },
        { "backspace", [](Frame* f) { put_text(f, 10, 41, " ", 0x07); f->cursor_col = 41; }, "\b \b" },
        { "last column, then the next row",
          [](Frame* f) { put_text(f, 5, 79, "A", 0x07); put_text(f, 6, 0, "B", 0x07); },
          "\x1b[6;80HA\r\nB\x1b[11;43H" },
        { "attribute alone", [](Frame* f) { f->cells[10][40] = make_cell('X', 0x70); },
          "\b\b\x1b[7mX\x1b[C" },
        { "blink and intensity", [](Frame* f) { f->cells[10][42] = make_cell('Z', 0x8E); f->cursor_col = 43; },
          "\x1b[93;40;5mZ" },
        { "bright on a background", [](Frame* f) { f->cells[10][42] = make_cell('Z', 0x4F); f->cursor_col = 43; },
          "\x1b[97;41mZ" },
        { "cursor moved only", [](Frame* f) { f->cursor_row = 12; f->cursor_col = 30; }, "\n\n\x1b[12D" },
        { "cursor moved up", [](Frame* f) { f->cursor_row = 9; }, "\x1b[A" },
        { "cursor moved far", [](Frame* f) { f->cursor_row = 20; f->cursor_col = 3; }, "\x1b[21;4H" },
        { "cursor hidden", [](Frame* f) { f->shape_start = 0x26; }, "\x1b[?25l" },
        { "block cursor", [](Frame* f) { f->shape_start = 0; }, "\x1b[1 q" },
        { "cursor off the display is hidden", [](Frame* f) { f->cursor_row = 25; }, "\x1b[?25l" },
    };
    Frame base = blank_frame();
    put_text(&base, 10, 40, "XY", 0x07);
    base.cursor_row = 10;
    base.cursor_col = 42;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig = rig_new(1);
        expect_shown(&rig, base);
        Frame wanted = base;
        c.edit(&wanted);
        EXPECT_EQ(expect_shown(&rig, wanted), c.bytes);
    }
}

TEST(Render, AttributesSendOnlyWhatChanged) {
    struct Step {
        int attr;
        const char* bytes;
    };
    const Step steps[] = {
        { 0x8E, "\x1b[93;40;5mZ" },    // bright brown (yellow) on black, blinking
        { 0x0E, "\x1b[25mZ" },         // blink off alone
        { 0x06, "\x1b[33mZ" },         // intensity off: the normal colour
        { 0x16, "\x1b[44mZ" },         // background alone
        { 0xF1, "\x1b[34;47;5mZ" },    // everything at once, in one sequence
    };
    Rig rig = rig_new(1);
    Frame f = blank_frame();
    f.cursor_row = 3;
    f.cursor_col = 4;
    expect_shown(&rig, f);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.attr);
        f.cells[3][4] = make_cell('Z', s.attr);
        // the cursor stays on the cell, so each step writes there and steps back
        std::string bytes = expect_shown(&rig, f);
        EXPECT_EQ(bytes, std::string(s.bytes) + "\b");
    }
}

TEST(Render, CursorShapeSentOnlyWhenItChanges) {
    struct Step {
        int start, end;
        const char* bytes;
    };
    const Step steps[] = {
        { 6, 7, "" },
        { 0x20, 7, "\x1b[?25l" },
        { 6, 7, "\x1b[?25h" },          // the style sent before still holds
        { 0, 7, "\x1b[1 q" },
        { 2, 7, "" },                   // still a block
        { 0x26, 7, "\x1b[?25l" },
        { 0, 13, "\x1b[?25h" },
        { 11, 12, "\x1b[3 q" },
    };
    Rig rig = rig_new(1);
    Frame f = blank_frame();
    expect_shown(&rig, f);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.start);
        f.shape_start = s.start;
        f.shape_end = s.end;
        EXPECT_EQ(expect_shown(&rig, f), s.bytes);
    }
}

TEST(Render, LineDrawingSetOutsideUtf8) {
    Rig rig = rig_new(0);
    Frame f = blank_frame();
    expect_shown(&rig, f);
    put_run(&f, 0, 0, 0xC4, 3, 0x07);
    f.cells[0][3] = make_cell(0xCD, 0x07);      // a double line shows as the single one
    put_text(&f, 0, 4, "ab", 0x07);
    f.cursor_col = 6;
    EXPECT_EQ(expect_shown(&rig, f), "\x1b(0qqqq\x1b(Bab");
    // the same glyph in the set sends nothing
    f.cells[0][3] = make_cell(0xC4, 0x07);
    EXPECT_EQ(expect_shown(&rig, f), "");
    std::string bytes;
    render_finish(&rig.shown, 0, &bytes);
    EXPECT_EQ(bytes.find("\x1b(B"), std::string::npos);   // the set is already back to ASCII
}

TEST(Render, AsciiModeSendsLookAlikes) {
    static Profile no_line_drawing = *profile_for("xterm-256color");
    no_line_drawing.smacs.bytes[0] = '\0';
    Rig rig = rig_with(&no_line_drawing, 0);
    Frame f = blank_frame();
    expect_shown(&rig, f);
    put_run(&f, 0, 0, 0xC4, 3, 0x07);
    f.cells[0][3] = make_cell(0xB3, 0x07);
    f.cursor_col = 4;
    EXPECT_EQ(expect_shown(&rig, f), "---|");
    // a change the terminal cannot show sends nothing
    put_text(&f, 0, 0, "---", 0x07);
    EXPECT_EQ(expect_shown(&rig, f), "");
}

TEST(Render, EveryCodeShowsItsGlyph) {
    Frame f = blank_frame();
    for (int code = 0; code < 256; ++code) f.cells[2 + code / 64][8 + code % 64] = make_cell(code, 0x1E);
    for (int utf8 : { 1, 0 }) {
        SCOPED_TRACE(utf8);
        Rig rig = rig_new(utf8);
        expect_shown(&rig, f);
    }
}

TEST(Render, BlankRunsAreErasedWhenShorter) {
    Rig rig = rig_new(1);
    Frame f = blank_frame();
    put_run(&f, 4, 0, 'x', 80, 0x07);
    f.cursor_row = 4;
    expect_shown(&rig, f);
    put_run(&f, 4, 10, ' ', 60, 0x07);
    EXPECT_EQ(expect_shown(&rig, f), "\x1b[10C\x1b[60X\r");
    // a blinking blank cannot be erased: erasing drops blink
    put_run(&f, 4, 10, ' ', 60, 0x87);
    std::string bytes = expect_shown(&rig, f);
    EXPECT_EQ(bytes.find('X'), std::string::npos);
}

TEST(Render, LastCellOfALargerOrExactTerminal) {
    for (int rows : { 25, 30 }) {
        SCOPED_TRACE(rows);
        Rig rig = rig_new(1, rows, rows == 25 ? 80 : 100);
        Frame f = blank_frame();
        expect_shown(&rig, f);
        put_run(&f, 24, 70, 'z', 10, 0x07);
        put_run(&f, 23, 79, 'y', 1, 0x07);
        f.cursor_row = 24;
        f.cursor_col = 79;
        expect_shown(&rig, f);
    }
}

TEST(Render, FullWidthScrollUsesTheTerminal) {
    struct Case {
        const char* name;
        ScrollHint hint;
    };
    const Case cases[] = {
        { "whole screen up", { 1, 0, 0, 24, 79 } },
        { "rows 3-20 down 2", { -2, 3, 0, 20, 79 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame before = text_screen(0);
        Frame after = before;
        scroll_rect(&after, c.hint, 0x07);
        int fresh = c.hint.lines > 0 ? c.hint.bottom : c.hint.top;
        put_text(&after, fresh, 0, help_line(99, 80).c_str(), 0x07);

        Rig with = rig_new(1), without = rig_new(1);
        expect_shown(&with, before);
        expect_shown(&without, before);
        size_t hinted = expect_shown(&with, after, &c.hint).size();
        size_t plain = expect_shown(&without, after).size();
        EXPECT_LE(hinted, plain);
        EXPECT_LT(hinted, plain / 4);
    }
}

TEST(Render, NarrowViewportScrollRepairsTheColumnsBeside) {
    const ScrollHint hint = { 1, 2, 8, 21, 77 };
    Rig with = rig_new(1), without = rig_new(1);
    expect_shown(&with, help_screen(10));
    expect_shown(&without, help_screen(10));
    size_t hinted = expect_shown(&with, help_screen(11), &hint).size();
    size_t plain = expect_shown(&without, help_screen(11)).size();
    EXPECT_LE(hinted, plain);
    // and back down
    const ScrollHint down = { -1, 2, 8, 21, 77 };
    expect_shown(&with, help_screen(10), &down);
}

TEST(Render, WrongHintStillGivesTheWantedPicture) {
    struct Case {
        const char* name;
        ScrollHint hint;
    };
    const Case cases[] = {
        { "nothing scrolled", { 3, 5, 0, 15, 79 } },
        { "the other way", { -1, 2, 8, 21, 77 } },
        { "more lines than the rectangle", { 40, 2, 8, 21, 77 } },
        { "rectangle off the screen", { 1, 20, 0, 30, 79 } },
        { "upside-down rectangle", { 1, 20, 0, 10, 79 } },
        { "one row", { 1, 12, 8, 12, 77 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig = rig_new(1);
        expect_shown(&rig, help_screen(10));
        expect_shown(&rig, help_screen(11), &c.hint);
    }
}

TEST(Render, FinishGivesBackTheTerminalsOwnState) {
    Rig rig = rig_new(1);
    Frame f = first_screen();
    f.shape_start = 0x20;
    expect_shown(&rig, f);
    std::string bytes;
    render_finish(&rig.shown, 0, &bytes);
    // xterm's Se is a steady block
    EXPECT_EQ(bytes, "\x1b[?1l\x1b>\x1b[?2004l\x1b[0m\x1b[?25h\x1b[2 q");
    model_feed(&rig.term, bytes);
    EXPECT_TRUE(rig.term.faults.empty());
    EXPECT_EQ(rig.term.pen, OWN_COLOURS);
    EXPECT_EQ(rig.term.style, 2);
    EXPECT_TRUE(rig.term.visible);
    EXPECT_EQ(rig.term.row, 21);
    EXPECT_EQ(rig.term.col, 58);
    // drawing again after it sets the colours afresh
    f.cells[21][58] = make_cell('A', 0x70);
    f.cursor_col = 59;
    EXPECT_EQ(expect_shown(&rig, f), "\x1b[?2004h\x1b[?1h\x1b=\x1b[0;7mA\x1b[?25l");
}

// Stopped or ended mid-screen, the program leaves the cursor at the start of a line under the
// picture (the last row of the view, then a new line), and draws the whole screen next time.
TEST(Render, FinishBelowStartsALineUnderThePicture) {
    Rig rig = rig_new(1);
    Frame f = first_screen();
    expect_shown(&rig, f);
    std::string bytes;
    render_finish(&rig.shown, 1, &bytes);
    EXPECT_EQ(bytes, "\x1b[?1l\x1b>\x1b[?2004l\x1b[0m\x1b[?25h\x1b[2 q\x1b[25H\r\n");
    model_feed(&rig.term, bytes);
    EXPECT_TRUE(rig.term.faults.empty());
    EXPECT_EQ(rig.term.row, 25);
    EXPECT_EQ(rig.term.col, 0);
    EXPECT_EQ(rig.term.pen, OWN_COLOURS);
    EXPECT_EQ(expect_shown(&rig, f).rfind("\x1b[?2004h\x1b[?1h\x1b=\x1b[H\x1b[0m\x1b[J", 0), 0u);
    // on 24 rows with the view moved down, the view's last row is the terminal's 24th
    Rig low = rig_new(1, 24, 80);
    f.cursor_row = 24;
    f.cursor_col = 0;
    expect_shown(&low, f);
    ASSERT_EQ(low.shown.view_top, 1);
    bytes.clear();
    render_finish(&low.shown, 1, &bytes);
    EXPECT_EQ(bytes.substr(bytes.find("\x1b[2 q") + 5), "\x1b[24H\r\n");
}

// On 24 rows the view moves to the last row with the cursor, and back, by one scroll.
TEST(Render, ViewOfTwentyFourRowsMovesByOneScroll) {
    Rig rig = rig_new(1, 24, 80);
    Frame f = first_screen();
    expect_shown(&rig, f);
    EXPECT_EQ(rig.shown.view_top, 0);
    put_text(&f, 24, 0, "the field", 0x70);
    f.cursor_row = 24;
    f.cursor_col = 9;
    std::string moved = expect_shown(&rig, f);
    EXPECT_EQ(rig.shown.view_top, 1);
    EXPECT_NE(moved.find("\x1b[H\x1b[M"), std::string::npos) << moved;   // the scroll, then only the new row
    EXPECT_LT(moved.size(), 40u);
    f.cursor_row = 12;
    std::string back = expect_shown(&rig, f);
    EXPECT_EQ(rig.shown.view_top, 0);
    EXPECT_NE(back.find("\x1b[H\x1b[L"), std::string::npos) << back;
    // the scroll, and the title box's top edge that comes back into view
    EXPECT_LT(back.size(), 300u);
}

// The notice is the longest sentence that fits the width, on one row, and below it the way
// out; a terminal of one row has room for the first alone.
TEST(Render, SizeNoticeIsOneSentenceThatFitsAndTheWayOut) {
    struct Case { int rows, cols; const char* text; const char* way_out; };
    const Case cases[] = {
        { 20, 100, "QV needs a terminal of at least 80 columns and 24 rows; this one has 100x20.",
          "Make the terminal larger, or press Ctrl-C to end QV." },
        { 20, 79,  "QV needs a terminal of at least 80 columns and 24 rows; this one has 79x20.",
          "Make the terminal larger, or press Ctrl-C to end QV." },
        { 20, 70,  "QV needs at least 80x24; this terminal is 70x20.",
          "Make the terminal larger, or press Ctrl-C to end QV." },
        { 20, 40,  "QV needs 80x24, not 40x20.", "Ctrl-C ends QV." },
        { 20, 20,  "QV needs 80x24.", "Ctrl-C ends QV." },
        { 20, 10,  "80x24", "Ctrl-C" },
        { 20, 4,   "80x", "Ctr" },
        { 1,  60,  "QV needs at least 80x24; this terminal is 60x1.", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cols);
        Rig rig = rig_new(1);
        std::string bytes;
        render_size_notice(&rig.shown, c.rows, c.cols, &bytes);
        std::string text = bytes.substr(bytes.rfind("\x1b[J") + 3);
        size_t row_end = text.find("\r\n");
        EXPECT_EQ(text.substr(0, row_end), c.text);
        if (c.way_out) {
            ASSERT_NE(row_end, std::string::npos);
            EXPECT_EQ(text.substr(row_end + 2), c.way_out);
        } else {
            EXPECT_EQ(row_end, std::string::npos);
        }
    }
}

// ---------------------------------------------------------------------------
// Random edits of the kinds the system makes, each frame checked on the model.

static int random_char(std::mt19937* rng) {
    static const int chars[] = { ' ', ' ', 'a', 'Q', '-', 0, 255, 0xC4, 0xB3, 0xDB, 0x01, 0x82 };
    return chars[(*rng)() % (sizeof chars / sizeof chars[0])];
}

static int random_attr(std::mt19937* rng) {
    static const int attrs[] = { 0x07, 0x07, 0x70, 0x1F, 0x0F, 0x87, 0x4E, 0x30 };
    return attrs[(*rng)() % (sizeof attrs / sizeof attrs[0])];
}

// One edit to f; a scroll also fills *hint, true or (sometimes) not.
static void random_edit(std::mt19937* rng, Frame* f, ScrollHint* hint) {
    auto pick = [&](int n) { return int((*rng)() % uint32_t(n)); };
    int top = pick(DISPLAY_ROWS), left = pick(DISPLAY_COLS);
    int bottom = top + pick(DISPLAY_ROWS - top), right = left + pick(DISPLAY_COLS - left);
    switch (pick(6)) {
    case 0:
        for (int r = top; r <= bottom; ++r) put_run(f, r, left, random_char(rng), right - left + 1, random_attr(rng));
        break;
    case 1: put_text(f, top, left, help_line(pick(500), 80).c_str(), random_attr(rng)); break;
    case 2: {
        int height = bottom - top + 1;
        ScrollHint h = { (1 + pick(height + 1)) * (pick(2) ? 1 : -1), top, left, bottom, right };
        scroll_rect(f, h, random_attr(rng));
        *hint = h;
        if (pick(4) == 0) hint->lines = -hint->lines;
        break;
    }
    case 3:
        f->cursor_row = pick(8) == 0 ? DISPLAY_ROWS : top;
        f->cursor_col = left;
        break;
    case 4:
        f->shape_start = pick(3) == 0 ? 0x20 : pick(14);
        f->shape_end = pick(14);
        break;
    default:
        for (int k = 0; k < 5; ++k) f->cells[pick(DISPLAY_ROWS)][pick(DISPLAY_COLS)] = make_cell(random_char(rng), random_attr(rng));
        break;
    }
}

// For the terminals the system names and a monochrome one, in UTF-8 and outside it.
TEST(Render, RandomEditsAlwaysEndEqual) {
    struct Config {
        int utf8, rows, cols;
    };
    const char* const terms[] = { "xterm-256color", "screen", "tmux-256color", "vt100", "vt220", "linux", "NO_COLOR",
                                  "unknown" };
    Frame start = help_screen(0);
    for (const char* term : terms) {
        for (Config cfg : { Config{ 1, 30, 100 }, Config{ 1, 25, 80 }, Config{ 0, 25, 80 }, Config{ 1, 24, 80 } }) {
            SCOPED_TRACE(std::string(term) + (cfg.utf8 ? " UTF-8 " : " ASCII ") + std::to_string(cfg.rows));
            std::mt19937 rng(uint32_t(20 + cfg.rows + cfg.utf8));
            Rig rig = rig_new(cfg.utf8, cfg.rows, cfg.cols, term);
            Frame f = start;
            expect_shown(&rig, f);
            for (int step = 0; step < 300 && !HasFailure(); ++step) {
                SCOPED_TRACE(step);
                ScrollHint hint = { 0, 0, 0, 0, 0 };
                for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k) random_edit(&rng, &f, &hint);
                expect_shown(&rig, f, &hint);
            }
        }
    }
}

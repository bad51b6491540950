// The writer's cost for the screens the menu shell draws most: bytes as counters, time as measured.
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include "platform/cp437.h"
#include "platform/profile.h"
#include "platform/render.h"
#include "tests/platform/render_fixtures.h"
#include "tests/support/screen_fixture.h"

// The terminal measured: xterm-256color.
static const Profile* xterm() {
    static Profile profile;
    static int loaded = profile_load("xterm-256color", 0, &profile) + 1;
    (void)loaded;
    return &profile;
}

// The writer after it has drawn `frame` from unknown content.
static Shown shown_after(const Frame& frame, int utf8) {
    Shown shown;
    render_init(&shown, utf8, xterm());
    std::string bytes;
    render_changes(&shown, frame, nullptr, &bytes);
    return shown;
}

// Renders `wanted` from the state `from` once per iteration; reports the bytes of one.
static void run_case(benchmark::State& state, const Shown& from, const Frame& wanted, const ScrollHint* hint) {
    std::string bytes;
    for (auto _ : state) {
        Shown shown = from;
        bytes.clear();
        render_changes(&shown, wanted, hint, &bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
}

// The bytes of the glyphs that are not blank in 0x07: no first screen can cost less.
static int glyph_bytes(const Frame& f, int utf8) {
    int n = 0;
    for (const auto& row : f.cells)
        for (Cell cell : row)
            if (cell != make_cell(' ', DISPLAY_BLANK_ATTR)) n += utf8 ? int(std::strlen(cp437_utf8(cell_char(cell)))) : 1;
    return n;
}

static void BM_FirstScreen(benchmark::State& state) {
    int utf8 = int(state.range(0));
    Shown unknown;
    render_init(&unknown, utf8, xterm());
    run_case(state, unknown, first_screen(), nullptr);
    state.counters["glyph_bytes"] = glyph_bytes(first_screen(), utf8);
}
BENCHMARK(BM_FirstScreen)->ArgName("utf8")->Arg(1)->Arg(0);

// One key typed into the answer cell: the character, then the cursor one on.
static void BM_EchoedKey(benchmark::State& state) {
    Frame typed = first_screen();
    typed.cells[21][58] = make_cell('B', 0x70);
    typed.cells[21][59] = make_cell(' ', 0x70);
    typed.cursor_col = 59;
    run_case(state, shown_after(first_screen(), 1), typed, nullptr);
}
BENCHMARK(BM_EchoedKey);

// The help window one line on, the menu's labels and the scroll bar beside it.
static void BM_HelpScrollLine(benchmark::State& state) {
    const ScrollHint hint = { 1, 2, 8, 21, 77 };
    run_case(state, shown_after(help_screen(10), 1), help_screen(11), state.range(0) ? &hint : nullptr);
}
BENCHMARK(BM_HelpScrollLine)->ArgName("hint")->Arg(1)->Arg(0);

static void run_page_change(benchmark::State& state, const Frame& before, const Frame& after) {
    run_case(state, shown_after(before, 1), after, nullptr);
    int changed = changed_cells(before, after);
    state.counters["changed_cells"] = changed;
    state.counters["bytes_per_changed_cell"] = state.counters["bytes"] / changed;
}

// The help window a page on: every line of the viewport rewritten, the menu kept beside it.
static void BM_HelpPageChange(benchmark::State& state) { run_page_change(state, help_screen(10), help_screen(30)); }
BENCHMARK(BM_HelpPageChange);

// A full-width page of text replaced by the next.
static void BM_TextPageChange(benchmark::State& state) { run_page_change(state, text_screen(0), text_screen(25)); }
BENCHMARK(BM_TextPageChange);

// A full-width scroll, the whole screen up a line or rows 3-20 down two, with the new lines
// drawn: by the terminal's own scroll with the hint, cell by cell without.
static void BM_FullWidthScroll(benchmark::State& state) {
    const ScrollHint hints[] = { { 1, 0, 0, 24, 79 }, { -2, 3, 0, 20, 79 } };
    const ScrollHint& hint = hints[state.range(0)];
    Frame before = text_screen(0);
    Frame after = before;
    scroll_rect(&after, hint, 0x07);
    put_text(&after, hint.lines > 0 ? hint.bottom : hint.top, 0, help_line(99, 80).c_str(), 0x07);
    run_case(state, shown_after(before, 1), after, state.range(1) ? &hint : nullptr);
}
BENCHMARK(BM_FullWidthScroll)->ArgNames({ "rows_3_20_down", "hint" })->ArgsProduct({ { 0, 1 }, { 1, 0 } });

// On a terminal of 24 rows, the view moved to the display's last row with the cursor (an
// answer on row 25), and back up with the cursor: one scroll of the terminal and the row it
// brings.
static void BM_ViewOfTwentyFourRows(benchmark::State& state) {
    int back = int(state.range(0));
    Frame bottom = first_screen();
    put_text(&bottom, 24, 0, "the field", 0x70);
    bottom.cursor_row = 24;
    bottom.cursor_col = 9;
    Frame top = bottom;
    top.cursor_row = 12;
    Shown from;
    render_init(&from, 1, xterm());
    std::string bytes;
    render_set_view(&from, DISPLAY_VIEW_ROWS, back, &bytes);
    render_changes(&from, back ? bottom : first_screen(), nullptr, &bytes);
    const Frame& wanted = back ? top : bottom;
    for (auto _ : state) {
        Shown shown = from;
        bytes.clear();
        render_set_view(&shown, DISPLAY_VIEW_ROWS, 1 - back, &bytes);
        render_changes(&shown, wanted, nullptr, &bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ViewOfTwentyFourRows)->ArgName("back")->Arg(0)->Arg(1);

BENCHMARK_MAIN();

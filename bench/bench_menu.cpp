// The menu's cost on a real terminal: bytes and time for the first screen, for one
// answered key and for the way out, over several runs in a pseudo-terminal.
#include "tests/e2e/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

constexpr int BENCH_RUNS = 20;
// A pause this long ends a burst of output.
constexpr int BENCH_QUIET_MS = 100;
constexpr int BENCH_SCREEN_WAIT_MS = 5000;
constexpr int BENCH_KEY_WAIT_MS = 3000;
constexpr int BENCH_EXIT_WAIT_MS = 3000;

// The menu's question line and its answer cell.
constexpr int PROMPT_ROW = 21;
constexpr int ANSWER_COL = 58;
constexpr char PROMPT_TEXT[] = "Enter the first letter of the function you wish:";

// What one run measured. Times in microseconds.
struct RunFigures {
    long screen_bytes, screen_us;
    long key_bytes, key_us;
    long exit_bytes, exit_us;
};

// Why a run could not be measured; 0: it was.
enum {
    BENCH_NO_DIR = 1,
    BENCH_NO_START,
    BENCH_NO_SCREEN,
    BENCH_NO_ANSWER,
    BENCH_NO_EXIT,
};

constexpr const char* BENCH_FAILURES[] = {
    "",
    "could not make a scratch folder",
    "qvmenu could not be started",
    "qvmenu did not draw its first screen",
    "qvmenu did not answer the key b with an echo and a beep",
    "qvmenu did not end on Esc",
};

static bool first_screen_drawn(Term* t)
{
    int row = -1, col = -1;
    term_cursor(t, &row, &col);
    return row == PROMPT_ROW && col == ANSWER_COL &&
           term_row_text(t, PROMPT_ROW).find(PROMPT_TEXT) != std::string::npos;
}

// From the start to the last byte of the first screen.
static int measure_first_screen(Term* t, RunFigures* f)
{
    if (term_wait(t, first_screen_drawn, BENCH_SCREEN_WAIT_MS) != 0)
        return BENCH_NO_SCREEN;
    if (term_quiet(t, BENCH_QUIET_MS, BENCH_SCREEN_WAIT_MS) != 0)
        return BENCH_NO_SCREEN;
    f->screen_bytes = term_bytes(t);
    f->screen_us = term_last_output_us(t);
    return 0;
}

// "b" names no function: the menu echoes it in the answer cell, beeps, and blanks the
// cell again for the next key.
static int measure_key(Term* t, RunFigures* f)
{
    long bytes_before = term_bytes(t);
    int bells_before = term_bells(t);
    long sent_us = term_elapsed_us(t);
    if (term_send(t, "b") != 0)
        return BENCH_NO_ANSWER;
    auto answered = [bells_before](Term* term) {
        return term_bells(term) > bells_before && term_cell_char(term, PROMPT_ROW, ANSWER_COL) == ' ';
    };
    if (term_wait(t, answered, BENCH_KEY_WAIT_MS) != 0)
        return BENCH_NO_ANSWER;
    if (term_quiet(t, BENCH_QUIET_MS, BENCH_KEY_WAIT_MS) != 0)
        return BENCH_NO_ANSWER;
    f->key_bytes = term_bytes(t) - bytes_before;
    f->key_us = term_last_output_us(t) - sent_us;
    return 0;
}

static int measure_exit(Term* t, RunFigures* f)
{
    long bytes_before = term_bytes(t);
    long sent_us = term_elapsed_us(t);
    if (term_send(t, TERM_KEY_ESC) != 0)
        return BENCH_NO_EXIT;
    if (term_wait_exit(t, BENCH_EXIT_WAIT_MS, nullptr) != 0)
        return BENCH_NO_EXIT;
    f->exit_bytes = term_bytes(t) - bytes_before;
    f->exit_us = term_exit_us(t) - sent_us;
    return 0;
}

// One run in a fresh scratch folder. Returns 0 or a BENCH_NO_ value.
static int run_once(const std::string& program, RunFigures* f)
{
    std::string dir_template = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (!mkdtemp(dir_template.data()))
        return BENCH_NO_DIR;
    Term t;
    int result = BENCH_NO_START;
    if (term_start(&t, program.c_str(), {}, { "TERM=xterm-256color", "LANG=C.UTF-8" },
                   dir_template.c_str(), 25, 80) == 0) {
        result = measure_first_screen(&t, f);
        if (result == 0)
            result = measure_key(&t, f);
        if (result == 0)
            result = measure_exit(&t, f);
    }
    term_stop(&t);
    std::error_code ignored;
    std::filesystem::remove_all(dir_template, ignored);
    return result;
}

// One line of the report: a figure of every run.
struct FigureRow {
    const char* name;
    long RunFigures::*field;
    int is_time;   // 1: microseconds, shown as milliseconds
};

constexpr FigureRow BENCH_ROWS[] = {
    // the first screen, from the start to its last byte
    { "first screen   bytes", &RunFigures::screen_bytes, 0 },
    { "first screen   ms",    &RunFigures::screen_us,    1 },
    // "b": echo, beep and highlight again
    { "echoed key     bytes", &RunFigures::key_bytes,    0 },
    { "echoed key     ms",    &RunFigures::key_us,       1 },
    // Esc until the process has gone
    { "Esc to exit    bytes", &RunFigures::exit_bytes,   0 },
    { "Esc to exit    ms",    &RunFigures::exit_us,      1 },
};

static double median_of_sorted(const std::vector<long>& values)
{
    size_t n = values.size();
    return n % 2 ? double(values[n / 2]) : (double(values[n / 2 - 1]) + double(values[n / 2])) / 2;
}

static void print_row(const FigureRow& row, const std::vector<RunFigures>& runs)
{
    std::vector<long> values;
    for (const RunFigures& f : runs)
        values.push_back(f.*row.field);
    std::sort(values.begin(), values.end());
    double scale = row.is_time ? 1000.0 : 1.0;
    int decimals = row.is_time ? 2 : 0;
    std::printf("%-22s %12.*f %12.*f %12.*f\n", row.name,
                decimals, median_of_sorted(values) / scale,
                decimals, double(values.front()) / scale,
                decimals, double(values.back()) / scale);
}

// bench_menu [runs]: prints the medians, minima and maxima; 1 when the menu could not be measured.
int main(int argc, char** argv)
{
    int run_count = argc > 1 ? std::atoi(argv[1]) : BENCH_RUNS;
    if (run_count < 1)
        run_count = BENCH_RUNS;
    const std::string program = std::string(QV_BIN_DIR) + "/qvmenu";
    std::vector<RunFigures> runs;
    for (int i = 0; i < run_count; i++) {
        RunFigures f = {};
        int result = run_once(program, &f);
        if (result != 0) {
            std::fprintf(stderr, "bench_menu: %s (run %d of %d)\n", BENCH_FAILURES[result], i + 1, run_count);
            return 1;
        }
        runs.push_back(f);
    }
    std::printf("qvmenu on an 80x25 xterm-256color pseudo-terminal, %d runs\n", run_count);
    std::printf("%-22s %12s %12s %12s\n", "", "median", "min", "max");
    for (const FigureRow& row : BENCH_ROWS)
        print_row(row, runs);
    return 0;
}

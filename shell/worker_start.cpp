#include "shell/worker_start.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/home.h"
#include "screen/error_box.h"
#include "screen/line_editor.h"
#include "screen/video.h"
#include "shell/menu.h"
#include "shell/path_list.h"

static const char WORKER_NAME[] = "qv.exe";
static const char SEPARATORS[] = " ,;";

// Room for the longest line the fields allow: two 78-character fields, the worker's name,
// the longest keyword, the blanks and " /M".
constexpr int WORKER_LINE_SIZE = 176;

static const char* const function_verbs[FUNCTION_COUNT] = {
    "change attributes of", "copy from", "delete", "eliminate", "list",
    "move elsewhere", "rename", "search", "change date/time of", "update",
};

// The noun of each function's operand prompt.
static const char* const operand_wording[FUNCTION_COUNT] = {
    "filenames or paths to files ", "filenames or paths to files ", "filenames ",
    "directory names ", "filenames or paths to files ", "filenames or paths to files ",
    "filenames or paths to files ", "filenames or paths to files ",
    "filenames or paths to files ", "directory names ",
};

static char worker_line[WORKER_LINE_SIZE];
char* worker_argv[WORKER_ARGV_SIZE];
int worker_argc;

// The functions that ask for a target after their operands, by keyword.
static const char* const target_functions[] = { "COPY", "MOVE", "REN" };

// 1 when the function asks for a target.
static int asks_target(int function_number) {
    for (const char* keyword : target_functions) {
        if (std::strcmp(keyword, function_names[function_number - 1]) == 0) return 1;
    }
    return 0;
}

static int is_separator(char ch) { return ch != '\0' && std::strchr(SEPARATORS, ch) != nullptr; }

int separators_outside_quotes(const char* text) {
    int quoted = 0, count = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        else if (!quoted && is_separator(*p)) ++count;
    }
    return quoted ? -1 : count;
}

// Reads a field at the cursor until its text is taken: no unmatched quote and, for a
// target (one_name), no separator outside quotes. Each try starts empty in the same place.
static void read_checked_field(char* text, int one_name) {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    for (;;) {
        set_cursor(row, col);
        text[0] = '\0';
        input_field(text, FILTER_PRINTABLE, FIELD_WIDTH);
        int outside = separators_outside_quotes(text);
        if (outside == 0 || (outside > 0 && !one_name)) return;
        error_box(outside < 0 ? ERR_UNRECOGNIZED : ERR_ONE_TARGET);
    }
}

// Asks for the function's operands in one field and, for COPY, MOVE and REN, one target.
static void prompt_operands(int function_number, char* operands, char* target) {
    int i = function_number - 1;
    draw_rule();
    con_printf("Enter %sthat you wish to %s: \n", operand_wording[i], function_verbs[i]);
    read_checked_field(operands, 0);
    if (!asks_target(function_number)) return;
    con_puts("\nEnter target specification:\n");
    read_checked_field(target, 1);
}

// Splits line in place at blanks, commas and semicolons into at most room pieces; a part
// in double quotes keeps its separators and loses its quotes ("my file.txt" is one piece,
// a"b c"d is "ab cd"), and a piece of quotes only ("") gives none. A piece that is an
// unquoted ~ or begins with an unquoted ~/ is marked in at_home. Returns the number of
// pieces, or -1 when a quote is unmatched.
static int split_line(char* line, char** pieces, bool* at_home, int room) {
    if (separators_outside_quotes(line) < 0) return -1;
    int count = 0;
    char* in = line;
    char* out = line;
    while (*in && count < room) {
        while (is_separator(*in)) ++in;
        if (!*in) break;
        char* piece = out;
        bool home = in[0] == '~' && (in[1] == '/' || in[1] == '\0' || is_separator(in[1]));
        int quoted = 0;
        for (; *in && (quoted || !is_separator(*in)); ++in) {
            if (*in == '"') quoted = !quoted;
            else *out++ = *in;
        }
        if (*in) ++in;
        if (out == piece) continue;     // only quotes: "" gives no piece
        *out++ = '\0';
        at_home[count] = home;
        pieces[count++] = piece;
    }
    return count;
}

// The pieces whose ~ names the home folder, written out as a shell writes them ("~/x" in
// quotes stays as typed); a ~ with no home folder to name stays too.
static std::string homed_pieces[WORKER_ARGV_SIZE];

static void expand_home(char** pieces, const bool* at_home, int count) {
    std::string home;
    for (int i = 0; i < count; ++i) {
        if (!at_home[i]) continue;
        if (home.empty()) home = home_folder();
        if (home.empty()) return;
        homed_pieces[i] = home + (pieces[i] + 1);
        pieces[i] = homed_pieces[i].data();
    }
}

int build_worker_args(int function_number, const char* name, const char* operands, const char* target) {
    std::snprintf(worker_line, sizeof worker_line, "%s %s %s %s /M",
                  name, function_names[function_number - 1], operands, target);
    bool at_home[WORKER_ARGV_SIZE - 1];
    worker_argc = split_line(worker_line, worker_argv, at_home, WORKER_ARGV_SIZE - 1);
    if (worker_argc < 0) worker_argc = 0;
    expand_home(worker_argv, at_home, worker_argc);
    worker_argv[worker_argc] = nullptr;
    return worker_argc > 0 ? 0 : -1;
}

// The folders the worker is looked for in: the one that holds the menu shell, then each
// folder of PATH in order. The current folder counts only where PATH names it, so the
// files of whatever folder the user stands in never decide what runs.
static std::vector<std::string> worker_dirs() {
    std::vector<std::string> dirs;
    if (own_dir()[0]) dirs.push_back(own_dir());
    split_path_list(std::getenv("PATH"), &dirs);
    return dirs;
}

// Starts the worker from the first folder that has it; returns only when none could,
// with errno the first reason other than its absence.
static void start_worker() {
    int failure = ENOENT;
    for (const std::string& dir : worker_dirs()) {
        std::string path = dir.back() == '/' ? dir + WORKER_NAME : dir + "/" + WORKER_NAME;
        start_program(path.c_str(), worker_argv);
        if (errno != ENOENT && errno != ENOTDIR && failure == ENOENT) failure = errno;
    }
    errno = failure;
}

void run_worker_start(int function_number, char* operands, char* target) {
    prompt_operands(function_number, operands, target);
    build_worker_args(function_number, WORKER_NAME, operands, target);
    draw_rule();
    start_worker();
    std::perror("Error finding qv.exe ");
    std::exit(1);
}

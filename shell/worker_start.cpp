#include "shell/worker_start.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// 1 when the function asks for a target.
static int asks_target(int function_number) {
    return function_number == 2 || function_number == 6 || function_number == 7;
}

// Asks for the function's operands in one field and, for COPY, MOVE and REN, one target.
static void prompt_operands(int function_number, char* operands, char* target) {
    int i = function_number - 1;
    draw_rule();
    con_printf("Enter %sthat you wish to %s: \n", operand_wording[i], function_verbs[i]);
    input_field(operands, FILTER_PRINTABLE, FIELD_WIDTH);
    if (!asks_target(function_number)) return;
    con_puts("\nEnter target specification:\n");
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    for (;;) {
        set_cursor(row, col);
        target[0] = '\0';
        input_field(target, FILTER_PRINTABLE, FIELD_WIDTH);
        if (std::strpbrk(target, SEPARATORS) == nullptr) return;
        error_box(ERR_ONE_TARGET);
    }
}

int build_worker_args(int function_number, const char* name, const char* operands, const char* target) {
    std::snprintf(worker_line, sizeof worker_line, "%s %s %s %s /M",
                  name, function_names[function_number - 1], operands, target);
    worker_argc = 0;
    char* p = worker_line;
    while (*p && worker_argc < WORKER_ARGV_SIZE - 1) {
        p += std::strspn(p, SEPARATORS);
        if (!*p) break;
        worker_argv[worker_argc++] = p;
        p += std::strcspn(p, SEPARATORS);
        if (*p) *p++ = '\0';
    }
    worker_argv[worker_argc] = nullptr;
    return 0;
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

#include "worker/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shell/path_list.h"
#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/match.h"
#include "worker/report.h"
#include "worker/tty.h"
#include "worker/walk.h"

extern char** environ;

namespace {

constexpr const char* print_commands[] = { "lp", "lpr" };
constexpr int KEY_ESC = 27;

// A text file read a line at a time, its newline (and a CR before it) taken off.
struct TextFile {
    FILE* file = nullptr;
    char* line = nullptr;
    size_t capacity = 0;
    std::string_view text;
};

// Opens a file to read: never one that would block (a FIFO, a device), and while walking
// the subdirectories never through a symbolic link. Returns 0, or an error number
// (EINVAL: not a regular file).
int open_text(const Found& file, TextFile* text) {
    struct stat st;
    int fd = open_regular(file.at, file.name.c_str(), !file.in_walk, &st);
    if (fd < 0) return errno;
    text->file = fdopen(fd, "rb");
    if (text->file) return 0;
    int err = errno;
    close(fd);
    return err;
}

// What stops a file from being read: a link or a special file met while walking the
// subdirectories is skipped with a line; elsewhere it is refused.
void refuse_text(const Found& file, int err) {
    if (file.in_walk && err == ELOOP) return report_problem(file.path, "symbolic link, skipped");
    if (file.in_walk && err == EINVAL) return report_problem(file.path, "not a regular file, skipped");
    report_failed(file.path, err == EINVAL ? "not a regular file" : reason_text(err));
}

bool next_line(TextFile* text) {
    ssize_t length = getline(&text->line, &text->capacity, text->file);
    if (length <= 0) return false;
    if (text->line[length - 1] == '\n') length--;
    if (length > 0 && text->line[length - 1] == '\r') length--;
    text->text = std::string_view(text->line, size_t(length));
    return true;
}

// Closes the file; returns 0, or the error that cut the reading short.
int close_text(TextFile* text) {
    int err = ferror(text->file) ? EIO : 0;
    fclose(text->file);
    free(text->line);
    return err;
}

// The paging of LIST on a terminal: rows of the screen, and what the current page has used.
struct Pager {
    bool on;
    int rows, cols;
    int used;
};

Pager start_pager(const Job& job) {
    int out = fileno(report_out());
    Pager pager{ !job.never_pause && out >= 0 && isatty(out), 24, 80, 0 };
    if (pager.on) tty_size(out, &pager.rows, &pager.cols);
    return pager;
}

// Counts a line shown in columns; returns -1 when the reader wants no more of this file.
int page_line(Pager& pager, int columns) {
    if (!pager.on) return 0;
    pager.used += columns > pager.cols ? (columns + pager.cols - 1) / pager.cols : 1;
    if (pager.used < pager.rows - 1) return 0;
    fflush(report_out());
    pager.used = 0;
    int key = ask_key("-- More -- (any key goes on, Q stops this file)", true);
    if (key < 0) pager.on = false;
    return key == 'q' || key == 'Q' || key == KEY_ESC ? -1 : 0;
}

void show_file(const Found& file, Pager& pager) {
    TextFile text;
    int err = open_text(file, &text);
    if (err) return refuse_text(file, err);
    report_line("----- %s", shown(file.path).c_str());
    bool stopped = page_line(pager, 1) != 0;
    while (!stopped && next_line(&text)) {
        std::string line;
        int columns = escape_text(text.text, 0, &line);
        line.push_back('\n');
        fwrite(line.data(), 1, line.size(), report_out());
        stopped = page_line(pager, columns) != 0;
    }
    err = close_text(&text);
    if (err) return report_failed(file.path, reason_text(err));
    report_count_done();
}

void print_file(const Found& file, const std::string& command) {
    const std::string& path = file.path;
    TextFile text;
    int err = open_text(file, &text);
    if (err) return refuse_text(file, err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(text.file), STDIN_FILENO);
    std::string name = command.substr(command.rfind('/') + 1);
    char* const argv[] = { name.data(), nullptr };
    pid_t child;
    fflush(report_out());
    err = posix_spawn(&child, command.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close_text(&text);
    if (err) return report_failed(path, "not printed: " + command + ": " + reason_text(err));
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return report_failed(path, "not printed: " + name + " failed");
    report_done("printed %s", shown(path).c_str());
}

bool same_letter(char a, char b) {
    return tolower((unsigned char)a) == tolower((unsigned char)b);
}

// Whether line holds phrase; without exact, ASCII letters match in either case.
bool line_holds(std::string_view line, std::string_view phrase, bool exact) {
    if (exact) return line.find(phrase) != std::string_view::npos;
    return std::search(line.begin(), line.end(), phrase.begin(), phrase.end(), same_letter) != line.end();
}

// Whether the file's first bytes hold a NUL, as a binary file's do.
bool starts_binary(FILE* file) {
    char head[32768];
    ssize_t got = pread(fileno(file), head, sizeof head, 0);
    return got > 0 && memchr(head, '\0', size_t(got)) != nullptr;
}

// Reports the lines of one file that hold the phrase, each as it is found, and their count
// when there are any. Once a NUL byte is seen the file is binary: its next match ends it
// with one line. Returns how many lines hold it, or -1 when the file could not be searched.
int search_file(const Found& file, const std::string& phrase, bool exact) {
    TextFile text;
    int err = open_text(file, &text);
    if (err) {
        refuse_text(file, err);
        return -1;
    }
    std::string where = shown(file.path);
    bool binary = starts_binary(text.file);
    int found = 0;
    std::string line;
    for (long number = 1; next_line(&text); number++) {
        binary = binary || memchr(text.text.data(), '\0', text.text.size()) != nullptr;
        if (!line_holds(text.text, phrase, exact)) continue;
        found++;
        if (binary) break;
        line = where + ":" + std::to_string(number) + ": ";
        escape_text(text.text, int(line.size()), &line);
        report_line("%s", line.c_str());
    }
    err = close_text(&text);
    if (err) {
        report_failed(file.path, reason_text(err));
        return -1;
    }
    if (binary && found > 0) report_done("%s: binary file matches", where.c_str());
    else if (found > 0) report_done("%s: %s", where.c_str(), count_text(found, "matching line", "matching lines").c_str());
    return found;
}

struct SearchCount {
    long lines = 0;
    int matched = 0;
    int searched = 0;
};

struct Search {
    const std::string& phrase;
    bool exact;
    SearchCount* count;
};

void search_found(const Found& file, const Search& search) {
    int in_file = search_file(file, search.phrase, search.exact);
    if (in_file < 0) return;
    search.count->lines += in_file;
    search.count->matched += in_file > 0;
    search.count->searched++;
}

// A name without wildcards that leads to a directory: SEARCH looks through all below it.
bool is_directory_operand(const std::string& operand) {
    std::string dir, last;
    split_path(operand, &dir, &last);
    struct stat st;
    return !has_wildcards(last) && stat(operand.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every file below the directory, as a walk finds them.
void search_directory(const std::string& dir, const Search& search) {
    int fd = open_named_directory(dir);
    if (fd < 0) return report_failed(dir, reason_text(errno));
    Walk walk;
    if (walk_start(&walk, fd, dir, WALK_RECURSIVE | WALK_COUNTED) != 0) return;
    for (int step; (step = walk_next(&walk)) != WALK_END;) {
        const WalkItem& item = walk.item;
        if (step == WALK_ENTRY && !S_ISDIR(item.st.st_mode))
            search_found({ item.at, item.name, item.path, "", item.st, true }, search);
    }
}

}  // namespace

int find_print_command(const char* path_list, std::string* command) {
    std::vector<std::string> dirs;
    split_path_list(path_list, &dirs);
    for (const char* name : print_commands) {
        for (const std::string& dir : dirs) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) {
                *command = candidate;
                return 0;
            }
        }
    }
    return -1;
}

int run_list(const Job& job) {
    std::string command;
    bool printing = job_has(job, 'L');
    bool printer = printing && find_print_command(getenv("PATH"), &command) == 0;
    Pager pager = start_pager(job);
    OperandWalk ow;
    operands_start(&ow, job.operands, MATCH_FILES, job_has(job, 'S'));
    for (Found file; operand_next(&ow, &file) == 0;) {
        if (printer) print_file(file, command);
        else if (printing) report_failed(file.path, "not printed: no print command (lp or lpr) on PATH");
        else show_file(file, pager);
    }
    return report_close("file", "files", printing ? "printed" : "listed");
}

int run_search(const Job& job) {
    std::string phrase = job.phrase;
    if (!job.has_phrase && (ask_text("Phrase to search for: ", &phrase) != 0 || phrase.empty())) {
        report_usage("no phrase to search for (give it as /F:phrase)");
        return STATUS_USAGE;
    }
    SearchCount count;
    Search search{ phrase, job_has(job, 'C'), &count };
    for (const std::string& operand : job.operands) {
        if (is_directory_operand(operand)) {
            search_directory(operand, search);
            continue;
        }
        OperandWalk ow;
        if (operand_open(&ow, operand, MATCH_FILES, job_has(job, 'S')) != 0) continue;
        for (Found file; operand_next(&ow, &file) == 0;) search_found(file, search);
    }
    int status = report_close_line(count_text(count.lines, "matching line", "matching lines") + ", " +
                                   count_text(count.matched, "matching file", "matching files") + ", " +
                                   count_text(count.searched, "file searched", "files searched"));
    // as grep: no line found is a failure of its own
    return status == STATUS_DONE && count.lines == 0 ? STATUS_FAILED : status;
}

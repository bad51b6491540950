#include "worker/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shell/path_list.h"
#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/match.h"
#include "worker/report.h"
#include "worker/tty.h"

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

int open_text(const std::string& path, TextFile* text) {
    struct stat st;
    text->file = fopen(path.c_str(), "rbe");
    if (!text->file) return errno;
    if (fstat(fileno(text->file), &st) == 0 && S_ISREG(st.st_mode)) return 0;
    fclose(text->file);
    text->file = nullptr;
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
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

std::string text_failure(int err) {
    return err == EINVAL ? "not a regular file" : reason_text(err);
}

// The paging of LIST /P: rows of the screen, and what the current page has used.
struct Pager {
    bool on;
    int rows, cols;
    int used;
};

Pager start_pager(const Job& job) {
    Pager pager{ job_has(job, 'P'), 24, 80, 0 };
    int out = fileno(report_out());
    if (pager.on && isatty(out)) tty_size(out, &pager.rows, &pager.cols);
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

void show_file(const std::string& path, Pager& pager) {
    TextFile text;
    int err = open_text(path, &text);
    if (err) return report_failed(path, text_failure(err));
    report_line("----- %s", shown(path).c_str());
    bool stopped = page_line(pager, 1) != 0;
    while (!stopped && next_line(&text)) {
        std::string line;
        int columns = escape_text(text.text, 0, &line);
        line.push_back('\n');
        fwrite(line.data(), 1, line.size(), report_out());
        stopped = page_line(pager, columns) != 0;
    }
    err = close_text(&text);
    if (err) return report_failed(path, reason_text(err));
    report_count_done();
}

void print_file(const std::string& path, const std::string& command) {
    TextFile text;
    int err = open_text(path, &text);
    if (err) return report_failed(path, text_failure(err));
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

// Reports the lines of one file that hold the phrase; returns how many do.
int search_file(const std::string& path, const std::string& phrase, bool exact) {
    TextFile text;
    int err = open_text(path, &text);
    if (err) {
        report_failed(path, text_failure(err));
        return 0;
    }
    std::vector<std::string> lines;
    bool binary = false;
    int found = 0;
    for (long number = 1; !(binary && found > 0) && next_line(&text); number++) {
        binary = binary || memchr(text.text.data(), '\0', text.text.size()) != nullptr;
        if (!line_holds(text.text, phrase, exact)) continue;
        found++;
        std::string line = shown(path) + ":" + std::to_string(number) + ": ";
        escape_text(text.text, int(line.size()), &line);
        if (!binary) lines.push_back(line);
    }
    err = close_text(&text);
    if (err) {
        report_failed(path, reason_text(err));
        return 0;
    }
    if (binary && found > 0) {
        report_done("%s: binary file matches", shown(path).c_str());
        return found;
    }
    for (const std::string& line : lines) report_line("%s", line.c_str());
    report_done("%s: %d matching %s", shown(path).c_str(), found, found == 1 ? "line" : "lines");
    return found;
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
    std::vector<Match> files;
    for (const std::string& operand : job.operands) expand_operand(operand, MATCH_FILES, job_has(job, 'S'), &files);
    std::string command;
    bool printing = job_has(job, 'L');
    bool printer = printing && find_print_command(getenv("PATH"), &command) == 0;
    Pager pager = start_pager(job);
    for (const Match& file : files) {
        if (printer) print_file(file.path, command);
        else if (printing) report_failed(file.path, "not printed: no print command (lp or lpr) on PATH");
        else show_file(file.path, pager);
    }
    return report_close("file", "files", printing ? "printed" : "listed");
}

int run_search(const Job& job) {
    std::string phrase = job.phrase;
    if (!job.has_phrase && (ask_text("Phrase to search for: ", &phrase) != 0 || phrase.empty())) {
        report_usage("no phrase to search for (give it as /F:phrase)");
        return STATUS_USAGE;
    }
    std::vector<Match> files;
    for (const std::string& operand : job.operands) expand_operand(operand, MATCH_FILES, job_has(job, 'S'), &files);
    int found = 0;
    for (const Match& file : files) found += search_file(file.path, phrase, job_has(job, 'C'));
    return report_close("file", "files", "searched", std::to_string(found) + (found == 1 ? " line found" : " lines found"));
}

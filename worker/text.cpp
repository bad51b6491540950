#include "worker/text.h"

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
#include "worker/scan.h"
#include "worker/tty.h"
#include "worker/walk.h"

extern char** environ;

namespace {

constexpr const char* print_commands[] = { "lp", "lpr" };
constexpr int KEY_ESC = 27;

constexpr size_t LIST_CHUNK = 256 * 1024;   // bytes asked of one read, and written at once

// Opens a file to read: never one that would block (a FIFO, a device), and while walking
// the subdirectories never through a symbolic link. Returns 0 with its descriptor in *fd,
// or an error number (EINVAL: not a regular file).
int open_text(const Found& file, int* fd) {
    struct stat st;
    *fd = open_regular(file.at, file.name.c_str(), !file.in_walk, &st);
    return *fd < 0 ? errno : 0;
}

// What stops a file from being read: a link or a special file met while walking the
// subdirectories is skipped with a line; elsewhere it is refused.
void refuse_text(const Found& file, int err) {
    if (file.in_walk && err == ELOOP) return report_problem(file.path, "symbolic link, skipped");
    if (file.in_walk && err == EINVAL) return report_problem(file.path, "not a regular file, skipped");
    report_failed(file.path, err == EINVAL ? "not a regular file" : reason_text(err));
}

ssize_t read_some(int fd, char* into, size_t size) {
    ssize_t got;
    do got = read(fd, into, size);
    while (got < 0 && errno == EINTR);
    return got;
}

void write_shown(std::string* shown_text) {
    fwrite(shown_text->data(), 1, shown_text->size(), report_out());
    shown_text->clear();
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

// Ends a line shown: with the pager on it is written at once, before the pager may ask.
int end_line(Pager& pager, int columns, std::string* shown_text) {
    shown_text->push_back('\n');
    if (pager.on || shown_text->size() >= LIST_CHUNK) write_shown(shown_text);
    return page_line(pager, columns);
}

// Shows a file a chunk at a time, each line with its CR before the newline taken off and
// its control bytes made visible. A line longer than half a chunk is shown as far as it
// has come, its columns counted on; a CR or a UTF-8 character at the end waits for the rest.
void show_file(const Found& file, Pager& pager) {
    int fd;
    int err = open_text(file, &fd);
    if (err) return refuse_text(file, err);
    report_line("----- %s", shown(file.path).c_str());
    static std::vector<char> chunk(LIST_CHUNK);
    static std::string shown_text;
    shown_text.clear();
    bool stopped = page_line(pager, 1) != 0;
    size_t held = 0;   // bytes of a line not yet shown, at the chunk's start
    int column = 0;
    while (!stopped) {
        ssize_t got = read_some(fd, chunk.data() + held, chunk.size() - held);
        if (got < 0) {
            err = errno;
            break;
        }
        std::string_view rest(chunk.data(), held + size_t(got));
        if (!pager.on) {
            // no page to count: the whole lines of the chunk go at once
            size_t lines = rest.rfind('\n') + 1;
            column = escape_lines(rest.substr(0, lines), column, &shown_text);
            rest.remove_prefix(lines);
            if (shown_text.size() >= LIST_CHUNK) write_shown(&shown_text);
        }
        for (size_t newline; !stopped && (newline = rest.find('\n')) != std::string_view::npos;) {
            std::string_view line = rest.substr(0, newline - (newline > 0 && rest[newline - 1] == '\r'));
            stopped = end_line(pager, escape_text(line, column, &shown_text), &shown_text) != 0;
            column = 0;
            rest.remove_prefix(newline + 1);
        }
        if (got == 0 || stopped) {
            if (!stopped && !rest.empty()) {
                std::string_view line = rest.substr(0, rest.size() - (rest.back() == '\r'));
                end_line(pager, escape_text(line, column, &shown_text), &shown_text);
            }
            break;
        }
        if (rest.size() > chunk.size() / 2) {
            size_t part = escape_cut(rest.substr(0, rest.size() - (rest.back() == '\r')));
            column = escape_text(rest.substr(0, part), column, &shown_text);
            rest.remove_prefix(part);
        }
        memmove(chunk.data(), rest.data(), rest.size());
        held = rest.size();
    }
    write_shown(&shown_text);
    close(fd);
    if (err) return report_failed(file.path, reason_text(err));
    report_count_done();
}

void print_file(const Found& file, const std::string& command) {
    const std::string& path = file.path;
    int fd;
    int err = open_text(file, &fd);
    if (err) return refuse_text(file, err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    std::string name = command.substr(command.rfind('/') + 1);
    char* const argv[] = { name.data(), nullptr };
    pid_t child;
    fflush(report_out());
    err = posix_spawn(&child, command.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    if (err) return report_failed(path, "not printed: " + command + ": " + reason_text(err));
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return report_failed(path, "not printed: " + name + " failed");
    report_done("printed %s", shown(path).c_str());
}

// Writes file:line: text for a line that holds the phrase; the text of one too long to
// hold is read by pieces and written as it comes. Returns 0, or the error of a read.
int show_hit(Scan* scan, ScanHit* hit, const std::string& where, std::string* shown_text) {
    shown_text->assign(where).append(":").append(std::to_string(hit->number)).append(": ");
    int column = escape_text(hit->text, int(shown_text->size()), shown_text);
    std::string piece;
    int err = 0;
    while (!hit->held && (err = scan_piece(scan, hit, &piece)) == 0) {
        column = escape_text(piece, column, shown_text);
        if (shown_text->size() >= LIST_CHUNK) write_shown(shown_text);
    }
    shown_text->push_back('\n');
    write_shown(shown_text);
    return err > 0 ? err : 0;
}

// Reports the lines of one file that hold the phrase, each as it is found, and their count
// when there are any. Once a NUL byte is seen the file is binary: its next match ends it
// with one line. Returns how many lines hold it, or -1 when the file could not be searched.
int search_file(const Found& file, Scan* scan) {
    int fd;
    int err = open_text(file, &fd);
    if (err) {
        refuse_text(file, err);
        return -1;
    }
    std::string where = shown(file.path), shown_text;
    scan_file(scan, fd);
    bool binary = false;
    int found = 0;
    ScanHit hit;
    while (!binary && (err = scan_next(scan, &hit)) == 0) {
        found++;
        binary = hit.binary;
        if (!binary) err = show_hit(scan, &hit, where, &shown_text);
        if (err) break;
    }
    close(fd);
    if (err > 0) {
        report_failed(file.path, reason_text(err));
        return -1;
    }
    if (binary) report_done("%s: binary file matches", where.c_str());
    else if (found > 0) report_done("%s: %s", where.c_str(), count_text(found, "matching line", "matching lines").c_str());
    return found;
}

struct SearchCount {
    long lines = 0;
    int matched = 0;
    int searched = 0;
};

struct Search {
    Scan* scan;
    SearchCount* count;
};

void search_found(const Found& file, const Search& search) {
    int in_file = search_file(file, search.scan);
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
    Scan scan;
    scan_start(&scan, phrase, job_has(job, 'C'));
    Search search{ &scan, &count };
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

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
#include "worker/lines.h"
#include "worker/files.h"
#include "worker/match.h"
#include "worker/report.h"
#include "worker/tty.h"
#include "worker/walk.h"

extern char** environ;

namespace {

constexpr const char* print_commands[] = { "lp", "lpr" };
constexpr int KEY_ESC = 27;

// What stops a file from being read: a link or a special file met while walking the
// subdirectories is skipped with a line; elsewhere it is refused.
void refuse_text(const Found& file, int err) {
    if (file.in_walk && err == ELOOP) return report_problem(file.path, "symbolic link, skipped");
    if (file.in_walk && err == EINVAL) return report_problem(file.path, "not a regular file, skipped");
    report_failed(file.path, err == EINVAL ? "not a regular file" : reason_text(err));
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

constexpr size_t OUT_FLUSH = 128u << 10;   // output is written in pieces of this size

void flush_out(std::string* out) {
    fwrite(out->data(), 1, out->size(), report_out());
    out->clear();
}

// The lines of a piece, each escaped with its newline; on a terminal each is counted by the
// pager. Returns -1 when the reader wants no more of this file.
int show_piece(std::string_view piece, Pager& pager, std::string* out) {
    for (size_t at = 0; at < piece.size();) {
        const void* newline = memchr(piece.data() + at, '\n', piece.size() - at);
        size_t stop = newline ? size_t(static_cast<const char*>(newline) - piece.data()) : piece.size();
        std::string_view line = piece.substr(at, stop - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int columns = escape_text(line, 0, out);
        out->push_back('\n');
        at = stop + 1;
        if (pager.on) {
            flush_out(out);
            if (page_line(pager, columns) != 0) return -1;
        } else if (out->size() >= OUT_FLUSH) {
            flush_out(out);
        }
    }
    return 0;
}

void show_file(const Found& file, Pager& pager) {
    struct stat st;
    int fd = open_regular(file.at, file.name.c_str(), !file.in_walk, &st);
    if (fd < 0) return refuse_text(file, errno);
    report_line("----- %s", shown(file.path).c_str());
    bool stopped = page_line(pager, 1) != 0;
    LineReader reader;
    lines_start(&reader, fd);
    std::string out;
    for (std::string_view piece; !stopped && !(piece = lines_next(&reader)).empty();)
        stopped = show_piece(piece, pager, &out) != 0;
    flush_out(&out);
    close(fd);
    if (reader.err) return report_failed(file.path, reason_text(reader.err));
    report_count_done();
}

void print_file(const Found& file, const std::string& command) {
    const std::string& path = file.path;
    struct stat st;
    int fd = open_regular(file.at, file.name.c_str(), !file.in_walk, &st);
    if (fd < 0) return refuse_text(file, errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    std::string name = command.substr(command.rfind('/') + 1);
    char* const argv[] = { name.data(), nullptr };
    pid_t child;
    fflush(report_out());
    int err = posix_spawn(&child, command.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    if (err) return report_failed(path, "not printed: " + command + ": " + reason_text(err));
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return report_failed(path, "not printed: " + name + " failed");
    report_done("printed %s", shown(path).c_str());
}

// Whether the file's first bytes hold a NUL, as a binary file's do.
bool starts_binary(int fd) {
    char head[32768];
    ssize_t got = pread(fd, head, sizeof head, 0);
    return got > 0 && memchr(head, '\0', size_t(got)) != nullptr;
}

// One file's search as it goes through the pieces of its lines.
struct FileSearch {
    const Phrase* phrase;
    std::string where;    // the file's name as shown
    long line = 1;        // the number of the line that starts at counted
    int found = 0;
    bool binary = false;  // a NUL has been seen: the next match ends the file
    std::string out;
};

// The lines of a piece that hold the phrase, each written as "file:line: text". A line
// counts once, however often it holds the phrase; newlines are counted only up to each
// match. Returns -1 when a match in a binary part ends the file.
int search_piece(FileSearch* search, std::string_view piece) {
    const char* end = piece.data() + piece.size();
    const char* nul = static_cast<const char*>(memchr(piece.data(), '\0', piece.size()));
    const char* nul_line = nul ? static_cast<const char*>(memrchr(piece.data(), '\n', size_t(nul - piece.data()))) : nullptr;
    // where the binary part begins: the line that holds the first NUL
    const char* binary_from = search->binary ? piece.data() : !nul ? end + 1 : nul_line ? nul_line + 1 : piece.data();
    const char* counted = piece.data();
    const size_t length = search->phrase->text.size();
    for (const char* from = piece.data(); from < end;) {
        const char* hit = phrase_find(*search->phrase, from, size_t(end - from));
        if (!hit) break;
        const char* start = static_cast<const char*>(memrchr(from, '\n', size_t(hit - from)));
        start = start ? start + 1 : from;
        const char* stop = static_cast<const char*>(memchr(hit, '\n', size_t(end - hit)));
        stop = stop ? stop : end;
        const char* text_end = stop > start && stop[-1] == '\r' ? stop - 1 : stop;
        // the phrase must lie within the line's text, not reach into its CR or newline
        if (hit + length > text_end) {
            from = hit + 1;
            continue;
        }
        search->line += long(count_newlines(counted, size_t(start - counted)));
        counted = start;
        search->found++;
        if (start >= binary_from) return -1;
        size_t before = search->out.size();
        search->out += search->where + ":" + std::to_string(search->line) + ": ";
        escape_text(std::string_view(start, size_t(text_end - start)), int(search->out.size() - before), &search->out);
        search->out.push_back('\n');
        if (search->out.size() >= OUT_FLUSH) flush_out(&search->out);
        from = stop + 1;
    }
    search->line += long(count_newlines(counted, size_t(end - counted)));
    search->binary = search->binary || nul;
    return 0;
}

// Reports the lines of one file that hold the phrase, each as it is found, and their count
// when there are any. Once a NUL byte is seen the file is binary: its next match ends it
// with one line. Returns how many lines hold it, or -1 when the file could not be searched.
int search_file(const Found& file, const Phrase& phrase) {
    struct stat st;
    int fd = open_regular(file.at, file.name.c_str(), !file.in_walk, &st);
    if (fd < 0) {
        refuse_text(file, errno);
        return -1;
    }
    FileSearch search;
    search.phrase = &phrase;
    search.where = shown(file.path);
    search.binary = starts_binary(fd);
    LineReader reader;
    lines_start(&reader, fd);
    bool binary_match = false;
    for (std::string_view piece; !binary_match && !(piece = lines_next(&reader)).empty();)
        binary_match = search_piece(&search, piece) != 0;
    flush_out(&search.out);
    close(fd);
    if (reader.err) {
        report_failed(file.path, reason_text(reader.err));
        return -1;
    }
    const char* where = search.where.c_str();
    if (binary_match) report_done("%s: binary file matches", where);
    else if (search.found > 0) report_done("%s: %s", where, count_text(search.found, "matching line", "matching lines").c_str());
    return search.found;
}

struct SearchCount {
    long lines = 0;
    int matched = 0;
    int searched = 0;
};

struct Search {
    const Phrase& phrase;
    SearchCount* count;
};

void search_found(const Found& file, const Search& search) {
    int in_file = search_file(file, search.phrase);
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
    Phrase sought;
    phrase_start(&sought, phrase, job_has(job, 'C'));
    Search search{ sought, &count };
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

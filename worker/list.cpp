#include "worker/list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/path_list.h"
#include "worker/escape.h"
#include "worker/lines.h"
#include "worker/operands.h"
#include "worker/pager.h"
#include "worker/report.h"

extern char** environ;

namespace {

constexpr const char* print_commands[] = { "lp", "lpr" };

// The lines of a piece, each escaped with its newline, each counted by the pager: LIST on
// a terminal. Returns -1 when the reader wants no more of this file.
int page_piece(std::string_view piece, Pager& pager, std::string* out) {
    for (size_t at = 0; at < piece.size();) {
        const void* newline = memchr(piece.data() + at, '\n', piece.size() - at);
        size_t stop = newline ? size_t(static_cast<const char*>(newline) - piece.data()) : piece.size();
        std::string_view line = piece.substr(at, stop - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int columns = escape_text(line, 0, out);
        out->push_back('\n');
        at = stop + 1;
        report_write(out);
        if (page_line(pager, columns) != 0) return -1;
    }
    return 0;
}

// LIST's output of one piece: lines that show as they are go straight from the input, the
// others escaped; written together with one call.
struct ListOut {
    struct Segment {
        const char* bytes;   // nullptr: in escaped, from at
        size_t size;
        size_t at;
    };
    std::string escaped;
    std::vector<Segment> segments;
};


void out_plain(ListOut* out, const char* bytes, size_t size) {
    ListOut::Segment* last = out->segments.empty() ? nullptr : &out->segments.back();
    if (last && last->bytes && last->bytes + last->size == bytes) last->size += size;
    else out->segments.push_back({ bytes, size, 0 });
}


void out_escaped(ListOut* out, std::string_view line) {
    size_t at = out->escaped.size();
    escape_text(line, 0, &out->escaped);
    out->escaped.push_back('\n');
    ListOut::Segment* last = out->segments.empty() ? nullptr : &out->segments.back();
    if (last && !last->bytes) last->size += out->escaped.size() - at;
    else out->segments.push_back({ nullptr, out->escaped.size() - at, at });
}


void out_write(ListOut* out) {
    static std::vector<struct iovec> parts;
    parts.clear();
    for (const ListOut::Segment& segment : out->segments) {
        const char* bytes = segment.bytes ? segment.bytes : out->escaped.data() + segment.at;
        parts.push_back({ const_cast<char*>(bytes), segment.size });
    }
    report_write_parts(parts.data(), parts.size());
    out->escaped.clear();
    out->segments.clear();
}

// The lines of a piece as LIST shows them when nothing pauses: runs of lines without a byte
// to escape pass as they are, the other lines are escaped.
void pass_piece(std::string_view piece, ListOut* out) {
    static const char newline = '\n';
    const char* bytes = piece.data();
    const char* end = bytes + piece.size();
    while (bytes < end) {
        const char* special = lines_first_special(bytes, end);
        const char* line = special == end ? end : static_cast<const char*>(memrchr(bytes, '\n', size_t(special - bytes)));
        line = special == end ? end : line ? line + 1 : bytes;
        if (line > bytes) out_plain(out, bytes, size_t(line - bytes));
        if (special == end) {
            // the file's last line, without a newline of its own
            if (end[-1] != '\n') out_plain(out, &newline, 1);
            break;
        }
        const char* stop = static_cast<const char*>(memchr(special, '\n', size_t(end - special)));
        stop = stop ? stop : end;
        std::string_view text(line, size_t(stop - line));
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        out_escaped(out, text);
        bytes = stop + 1;
    }
    out_write(out);
}

// A piece of a line longer than a piece, as LIST shows it: part of the line (cut), escaped
// from the column it has reached but for the bytes held back for the next part, or the
// line's end and the lines after. The pager counts the whole line once, at its end.
// Returns -1 when the reader wants no more of this file.
int list_long(LineReader* reader, std::string_view piece, int* column, Pager& pager, ListOut* out) {
    std::string* escaped = &out->escaped;
    int from = std::max(*column, 0);
    if (reader->cut) {
        size_t held = lines_held_back(piece);
        lines_give_back(reader, held);
        *column = escape_text(piece.substr(0, piece.size() - held), from, escaped);
        report_write(escaped);
        return 0;
    }
    size_t stop = std::min(piece.find('\n'), piece.size());
    std::string_view text = piece.substr(0, stop);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    int columns = escape_text(text, from, escaped);
    escaped->push_back('\n');
    report_write(escaped);
    *column = -1;
    if (page_line(pager, columns) != 0) return -1;
    std::string_view rest = piece.substr(std::min(stop + 1, piece.size()));
    if (rest.empty()) return 0;
    if (pager.on) return page_piece(rest, pager, escaped);
    pass_piece(rest, out);
    return 0;
}


// Shows the text of the file open as fd, its lines as they come, under its name (where)
// but bare. Returns 0, or an error number that cut the reading short.
int show_text(int fd, off_t size, const std::string& where, bool bare, Pager& pager) {
    bool stopped = false;
    if (!bare) {
        report_line("----- %s", where.c_str());
        stopped = page_line(pager, 1) != 0;
    }
    static LineReader reader;
    static ListOut out;
    lines_start(&reader, fd);
    reader.size_seen = size;
    reader.keep = 1;   // a line longer than a piece comes in parts
    int column = -1;   // the columns so far of a line longer than a piece, while one is shown
    for (std::string_view piece; !stopped && !(piece = lines_next(&reader)).empty();) {
        if (reader.cut || column >= 0) stopped = list_long(&reader, piece, &column, pager, &out) != 0;
        else if (pager.on) stopped = page_piece(piece, pager, &out.escaped) != 0;
        else pass_piece(piece, &out);
    }
    return reader.err;
}

// Why a found file can't be listed, as found_refuse tells it; a link a wildcard matched that
// leads to a directory is passed over, as the directory itself would be.
void list_refuse(const Found& file, int err) {
    if (err == EISDIR && !file.named && S_ISLNK(file.st.st_mode)) return;
    found_refuse(file, err);
}

void show_file(const Found& file, bool bare, Pager& pager) {
    struct stat st;
    int fd = found_open(file, &st);
    if (fd < 0) return list_refuse(file, errno);
    int err = show_text(fd, st.st_size, escape_name(file.path), bare, pager);
    close(fd);
    if (err) return report_failed(file.path, reason_text(err));
    report_count_done();
}

// What standard input is called in the lines, as grep calls it.
constexpr const char* INPUT_NAME = "(standard input)";
constexpr const char* NO_PRINTER = "not printed: no print command (lp or lpr) on PATH";

// Standard input, read in order from where it stands (its size unknown: it may be a pipe).
void show_input(bool bare, Pager& pager) {
    int err = show_text(STDIN_FILENO, -1, INPUT_NAME, bare, pager);
    if (err) return report_failed(INPUT_NAME, reason_text(err));
    report_count_done();
}


// Prints the text of the file open as fd with the print command; path names it in the lines.
void print_text(int fd, const std::string& path, const std::string& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    std::string name = command.substr(command.rfind('/') + 1);
    char* const argv[] = { name.data(), nullptr };
    pid_t child;
    report_flush();
    int err = posix_spawn(&child, command.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err) return report_failed(path, "not printed: " + command + ": " + reason_text(err));
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return report_failed(path, "not printed: " + name + " failed");
    report_done("printed %s", escape_name(path).c_str());
}

void print_file(const Found& file, const std::string& command) {
    struct stat st;
    int fd = found_open(file, &st);
    if (fd < 0) return list_refuse(file, errno);
    print_text(fd, file.path, command);
    close(fd);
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
    bool printing = job_has(job, SWITCH_PRINT);
    bool printer = printing && find_print_command(getenv("PATH"), &command) == 0;
    bool bare = job_has(job, SWITCH_BARE);
    Pager pager = start_pager(job);
    OperandWalk ow;
    // a Q at the pause ends what is shown, file and operand alike
    for (size_t i = 0; i < job.operands.size() && !pager.ended; i++) {
        if (job_reads_input(job, i)) {
            if (printer) print_text(STDIN_FILENO, INPUT_NAME, command);
            else if (printing) report_failed(INPUT_NAME, NO_PRINTER);
            else show_input(bare, pager);
            continue;
        }
        operand_open(&ow, job.operands[i], MATCH_FILES, job_has(job, SWITCH_SUBDIRS));
        for (Found file; !pager.ended && operand_next(&ow, &file) == 0;) {
            if (printer) print_file(file, command);
            else if (printing) report_failed(file.path, NO_PRINTER);
            else show_file(file, bare, pager);
        }
        operand_close(&ow);
    }
    if (bare) return report_close_bare();
    return report_close("file", "files", printing ? "printed" : "listed");
}

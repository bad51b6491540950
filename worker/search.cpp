#include "worker/search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/lines.h"
#include "worker/operands.h"
#include "worker/pager.h"
#include "worker/paths.h"
#include "worker/report.h"
#include "worker/walk.h"
#include "worker/wildcards.h"

namespace {

// Whether the file's first bytes hold a NUL, as a binary file's do: seen in what the first
// piece brought, or read again where that was less than the head of a file of size bytes.
bool starts_binary(const LineReader& reader, off_t size) {
    constexpr size_t HEAD = 32768;
    size_t have = reader.have;
    // a file that says it is empty (as those of /proc do) may hold more than it gave at once
    if (off_t(have) == reader.read_total && (have >= HEAD || reader.ended || (size > 0 && off_t(have) >= size)))
        return memchr(reader.buffer.data(), '\0', std::min(have, HEAD)) != nullptr;
    char head[HEAD];
    ssize_t got = pread(reader.fd, head, sizeof head, 0);
    return got > 0 && memchr(head, '\0', size_t(got)) != nullptr;
}

// One file's search as it goes through the pieces of its lines.
struct FileSearch {
    const Phrase* phrase;
    std::string where;    // the file's name as shown
    long line = 1;        // the number of the line that starts at counted
    int found = 0;
    bool binary = false;  // a NUL has been seen: the next match ends the file
    std::string* out;     // kept from file to file, with its room
    Pager* pager;
};

// What a piece of a file leaves to the next one.
constexpr int SEARCH_ON = 0;
constexpr int SEARCH_BINARY = -1;    // a match in a binary part ends the file
constexpr int SEARCH_STOPPED = 1;    // the user wants no more of this file

// A matching line ended in out, columns wide: on a terminal it is shown at once and
// counted by the pager. Returns SEARCH_STOPPED when the user wants no more of the file.
int line_out(FileSearch* search, int columns) {
    std::string* out = search->out;
    out->push_back('\n');
    if (search->pager->on) {
        report_write(out);
        return page_line(*search->pager, columns) != 0 ? SEARCH_STOPPED : SEARCH_ON;
    }
    if (out->size() >= REPORT_PIECE) report_write(out);
    return SEARCH_ON;
}

// The lines of a piece that hold the phrase, each written as "file:line: text". A line
// counts once, however often it holds the phrase; newlines are counted only up to each
// match. Returns SEARCH_ON, SEARCH_BINARY or SEARCH_STOPPED.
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
        if (start >= binary_from) return SEARCH_BINARY;
        std::string* out = search->out;
        size_t before = out->size();
        *out += search->where + ":" + std::to_string(search->line) + ": ";
        int columns = escape_text(std::string_view(start, size_t(text_end - start)), int(out->size() - before), out);
        if (line_out(search, columns) == SEARCH_STOPPED) return SEARCH_STOPPED;
        from = stop + 1;
    }
    search->line += long(count_newlines(counted, size_t(end - counted)));
    search->binary = search->binary || nul;
    return 0;
}

// A line longer than a piece, seen piece by piece: only its place is kept, and the bytes at
// each piece's end that the phrase may go on from.
struct LongLine {
    bool on = false;
    off_t start = 0;       // where the line begins in the file
    bool matched = false;
    bool nul = false;
};

// Writes the bytes of the file from start to end as the text of a matching line, read again
// in pieces, from *column on; a piece ends before a byte that goes on a character.
// Returns 0 or an errno; *column is where the text ends.
int out_reread(int fd, off_t start, off_t end, int* column, std::string* out) {
    static std::vector<char> bytes(LINES_PIECE);
    size_t held = 0;
    for (off_t at = start; at < end;) {
        size_t want = size_t(std::min<off_t>(off_t(bytes.size() - held), end - at));
        ssize_t got = pread(fd, bytes.data() + held, want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return EIO;
        at += got;
        size_t size = held + size_t(got);
        size_t cut = at < end ? size - lines_held_back(std::string_view(bytes.data(), size)) : size;
        *column = escape_text(std::string_view(bytes.data(), cut), *column, out);
        held = size - cut;
        memmove(bytes.data(), bytes.data() + cut, held);
        if (out->size() >= REPORT_PIECE) report_write(out);
    }
    return 0;
}

// A piece of a long line: part of it (cut) or its end and the lines after. Returns
// SEARCH_ON, SEARCH_BINARY or SEARCH_STOPPED; *err is set when the line can't be read again.
int search_long(FileSearch* search, LongLine* line, const LineReader& reader, std::string_view piece, int* err) {
    const char* data = piece.data();
    off_t at = reader.read_total - off_t(reader.have);   // where the piece begins in the file
    if (!line->on) *line = { true, at, false, false };
    const char* newline = reader.cut ? nullptr : static_cast<const char*>(memchr(data, '\n', piece.size()));
    size_t rest = newline ? size_t(newline - data) : piece.size();
    line->nul = line->nul || memchr(data, '\0', rest);
    // a cut piece is searched but for its last byte, which may be a CR before the newline
    size_t text = reader.cut ? rest - 1 : rest > 0 && data[rest - 1] == '\r' ? rest - 1 : rest;
    if (!line->matched) line->matched = phrase_find(*search->phrase, data, text) != nullptr;
    if (reader.cut) return 0;
    line->on = false;
    if (line->matched) {
        search->found++;
        if (search->binary || line->nul) return SEARCH_BINARY;
        std::string* out = search->out;
        size_t before = out->size();
        *out += search->where + ":" + std::to_string(search->line) + ": ";
        int columns = int(out->size() - before);
        *err = out_reread(reader.fd, line->start, at + off_t(text), &columns, out);
        if (*err) return SEARCH_ON;
        if (line_out(search, columns) == SEARCH_STOPPED) return SEARCH_STOPPED;
    }
    search->binary = search->binary || line->nul;
    if (!newline) return 0;
    search->line++;
    return search_piece(search, piece.substr(rest + 1));
}

// Reports the lines of one file that hold the phrase, each as it is found, and their count
// when there are any. Once a NUL byte is seen the file is binary: its next match ends it
// with one line. On a terminal a Q at the pause ends it too. Returns how many lines hold
// it (of those read), or -1 when the file could not be searched.
int search_file(const Found& file, const Phrase& phrase, Pager* pager) {
    struct stat st;
    int fd = found_open(file, &st);
    if (fd < 0) {
        found_refuse(file, errno);
        return -1;
    }
    static std::string out;
    FileSearch search;
    search.out = &out;
    search.phrase = &phrase;
    search.pager = pager;
    search.where = escape_name(file.path);
    static LineReader reader;
    lines_start(&reader, fd);
    reader.keep = std::max<size_t>(phrase.text.size(), 1);
    std::string_view piece = lines_next(&reader);
    search.binary = starts_binary(reader, st.st_size);
    LongLine long_line;
    int err = 0;
    bool binary_match = false;
    while (!piece.empty()) {
        int step = long_line.on || reader.cut ? search_long(&search, &long_line, reader, piece, &err)
                                              : search_piece(&search, piece);
        binary_match = step == SEARCH_BINARY;
        if (step != SEARCH_ON || err) break;
        piece = lines_next(&reader);
    }
    report_write(&out);
    close(fd);
    if (reader.err || err) {
        report_failed(file.path, reason_text(reader.err ? reader.err : err));
        return -1;
    }
    const char* where = search.where.c_str();
    if (binary_match) report_done("%s: binary file matches", where);
    else if (search.found > 0) report_done("%s: %s", where, count_text(search.found, "matching line", "matching lines").c_str());
    // the file's own line takes a row too; the file is done whatever the key
    if (binary_match || search.found > 0) page_line(*pager, 1);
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
    Pager* pager;
};


void search_found(const Found& file, const Search& search) {
    int in_file = search_file(file, search.phrase, search.pager);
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
        const Found& item = walk.item;
        if (step == WALK_ENTRY && !S_ISDIR(item.st.st_mode))
            search_found({ item.at, item.name, item.path, item.st, item.depth, "", true }, search);
    }
}

}  // namespace


int run_search(const Job& job) {
    std::string phrase = job.phrase;
    if (!job.has_phrase && (ask_text("Phrase to search for: ", &phrase) != 0 || phrase.empty())) {
        report_problem("", "qv.exe: no phrase to search for (give it as /F:phrase)");
        return STATUS_USAGE;
    }
    SearchCount count;
    Phrase sought;
    phrase_start(&sought, phrase, job_has(job, SWITCH_CASE));
    Pager pager = start_pager(job);
    // the question asked for the phrase stays on the screen
    if (!job.has_phrase) page_line(pager, 1);
    Search search{ sought, &count, &pager };
    for (const std::string& operand : job.operands) {
        if (is_directory_operand(operand)) {
            search_directory(operand, search);
            continue;
        }
        OperandWalk ow;
        ow.matched_dir_refusal = "a directory matched by a wildcard, not searched (/S searches what it holds)";
        if (operand_open(&ow, operand, MATCH_FILES, job_has(job, SWITCH_SUBDIRS)) != 0) continue;
        for (Found file; operand_next(&ow, &file) == 0;) search_found(file, search);
    }
    int status = report_close_line(count_text(count.lines, "matching line", "matching lines") + ", " +
                                   count_text(count.matched, "matching file", "matching files") + ", " +
                                   count_text(count.searched, "file searched", "files searched"));
    // as grep: no line found is a failure of its own
    return status == STATUS_DONE && count.lines == 0 ? STATUS_FAILED : status;
}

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
#include <climits>
#include <cstdint>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/path_list.h"
#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/lines.h"
#include "worker/files.h"
#include "worker/match.h"
#include "worker/pool.h"
#include "worker/threads.h"
#include "worker/report.h"
#include "worker/tty.h"
#include "worker/walk.h"

extern char** environ;

namespace {

constexpr const char* print_commands[] = { "lp", "lpr" };
constexpr int KEY_ESC = 27;

PoolChunk refusal(const Found& file, int err);
void refuse_text(const Found& file, int err);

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

// The bytes at the end of part of a line that wait for the part after it: a CR, which may
// be the line's last byte, or a character begun, whose bytes are escaped together.
size_t held_back(std::string_view part) {
    size_t size = part.size(), k = size;
    if (size > 0 && part.back() == '\r') return 1;
    while (k > 0 && size - k < 4 && (part[k - 1] & 0xc0) == 0x80) k--;
    return k > 0 && size - k < 4 && (unsigned char)part[k - 1] >= 0xc0 ? size - k + 1 : 0;
}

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
        flush_out(out);
        if (page_line(pager, columns) != 0) return -1;
    }
    return 0;
}

// The first byte from bytes on that a line can't show as it is: a control other than the
// newline, DEL, or one of 0x80-0xFF.
const char* first_special(const char* bytes, const char* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), newline = _mm_set1_epi8('\n');
    for (; bytes + 16 <= end; bytes += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        // signed, bytes 0x80-0xFF are below 0x20 too
        __m128i low = _mm_andnot_si128(_mm_cmpeq_epi8(chunk, newline), _mm_cmplt_epi8(chunk, space));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(chunk, del))));
        if (mask) return bytes + __builtin_ctz(mask);
    }
#endif
    for (; bytes < end; bytes++) {
        unsigned char c = (unsigned char)*bytes;
        if ((c < 0x20 && c != '\n') || c >= 0x7F) return bytes;
    }
    return end;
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
    FILE* stream = report_out();
    fflush(stream);
    int fd = fileno(stream);
    std::vector<struct iovec> parts;
    for (const ListOut::Segment& segment : out->segments) {
        const char* bytes = segment.bytes ? segment.bytes : out->escaped.data() + segment.at;
        if (fd < 0) fwrite(bytes, 1, segment.size, stream);
        else parts.push_back({ const_cast<char*>(bytes), segment.size });
    }
    for (size_t done = 0; done < parts.size();) {
        ssize_t put = writev(fd, parts.data() + done, int(std::min(parts.size() - done, size_t(IOV_MAX))));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        // a write cut short goes on where it stopped
        for (size_t left = size_t(put); left > 0 && done < parts.size();) {
            size_t used = std::min(left, parts[done].iov_len);
            parts[done].iov_base = static_cast<char*>(parts[done].iov_base) + used;
            parts[done].iov_len -= used;
            left -= used;
            if (parts[done].iov_len == 0) done++;
        }
    }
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
        const char* special = first_special(bytes, end);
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
        size_t held = held_back(piece);
        lines_give_back(reader, held);
        *column = escape_text(piece.substr(0, piece.size() - held), from, escaped);
        flush_out(escaped);
        return 0;
    }
    size_t stop = std::min(piece.find('\n'), piece.size());
    std::string_view text = piece.substr(0, stop);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    int columns = escape_text(text, from, escaped);
    escaped->push_back('\n');
    flush_out(escaped);
    *column = -1;
    if (page_line(pager, columns) != 0) return -1;
    std::string_view rest = piece.substr(std::min(stop + 1, piece.size()));
    if (rest.empty()) return 0;
    if (pager.on) return page_piece(rest, pager, escaped);
    pass_piece(rest, out);
    return 0;
}

// Opens a file an operand stands for, to read. One already found regular is opened without
// a second look (one swapped meanwhile is still refused); else as open_regular opens it.
int open_found(const Found& file, struct stat* st) {
    bool follow = !file.in_walk;
    return S_ISREG(file.st.st_mode) ? open_seen_regular(file.at, file.name.c_str(), follow, st)
                                    : open_regular(file.at, file.name.c_str(), follow, st);
}

void show_file(const Found& file, Pager& pager) {
    struct stat st;
    int fd = open_found(file, &st);
    if (fd < 0) return refuse_text(file, errno);
    report_line("----- %s", shown(file.path).c_str());
    bool stopped = page_line(pager, 1) != 0;
    static LineReader reader;
    static ListOut out;
    lines_start(&reader, fd);
    reader.keep = 1;   // a line longer than a piece comes in parts
    int column = -1;   // the columns so far of a line longer than a piece, while one is shown
    for (std::string_view piece; !stopped && !(piece = lines_next(&reader)).empty();) {
        if (reader.cut || column >= 0) stopped = list_long(&reader, piece, &column, pager, &out) != 0;
        else if (pager.on) stopped = page_piece(piece, pager, &out.escaped) != 0;
        else pass_piece(piece, &out);
    }
    close(fd);
    if (reader.err) return report_failed(file.path, reason_text(reader.err));
    report_count_done();
}

void print_file(const Found& file, const std::string& command) {
    const std::string& path = file.path;
    struct stat st;
    int fd = open_found(file, &st);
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

// What SEARCH on threads gives back of an item, for the writer to write in item order.
enum SearchChunkKind {
    SEARCH_TEXT,          // lines as they are written
    SEARCH_FILE_END,      // a file searched whole: value its matching lines, text its closing line or ""
    SEARCH_FAILED,        // text the name, detail the reason: a failed item
    SEARCH_PROBLEM,       // text the name, detail the reason: told only
    PIECE_START,          // the first piece of a large file: value the pieces, text the name as
                          // shown, detail the name, from its descriptor
    PIECE_MATCHES,        // matching lines of a piece, as records of put_record
    PIECE_LONG_MATCH,     // value the line in the piece; from .. to its text in the file
    PIECE_BINARY_MATCH,   // a match in the binary part of the piece: the file ends
    PIECE_NUL,            // the piece holds a NUL: the next match in the file ends it
    PIECE_END,            // value the newlines in the piece, from an error number or 0
};

constexpr off_t SEARCH_PIECE = 1 << 20;          // a large file is searched in pieces of this size
constexpr off_t SEARCH_SPLIT = 2 * SEARCH_PIECE;  // from this size on

// One file's search as it goes through the pieces of its lines.
struct FileSearch {
    const Phrase* phrase;
    std::string where;        // the file's name as shown
    long line = 1;            // the number of the line that starts at counted; in a piece of a file, from 0
    int found = 0;
    bool binary = false;      // a NUL has been seen: the next match ends the file
    std::string* out;         // kept from file to file, with its room
    PoolItem* item = nullptr; // on a thread: what is found goes to the pool, else it is written at once
    bool part = false;        // a piece of a file: matching lines are records, for the writer to number
};

void search_flush(FileSearch* search) {
    std::string* out = search->out;
    if (!search->item) return flush_out(out);
    if (out->empty()) return;
    // a copy of its own size: the budget counts what is held, and out keeps its room
    pool_put(search->item, { search->part ? PIECE_MATCHES : SEARCH_TEXT, 0, *out, "" });
    out->clear();
}

// A matching line of a piece as the writer gets it: its line in the piece, its length, its text.
void put_record(std::string* out, long line, std::string_view text) {
    uint32_t size = uint32_t(text.size());
    out->append(reinterpret_cast<const char*>(&line), sizeof line);
    out->append(reinterpret_cast<const char*>(&size), sizeof size);
    out->append(text);
}

// Reads the record at *at of a PIECE_MATCHES chunk and moves *at past it.
std::string_view take_record(const std::string& records, size_t* at, long* line) {
    uint32_t size;
    memcpy(line, records.data() + *at, sizeof *line);
    memcpy(&size, records.data() + *at + sizeof *line, sizeof size);
    std::string_view text(records.data() + *at + sizeof *line + sizeof size, size);
    *at += sizeof *line + sizeof size + size;
    return text;
}

// "file:line: text" of a matching line, escaped from the column after the name and the number.
void format_match(const std::string& where, long line, std::string_view text, std::string* out) {
    size_t before = out->size();
    *out += where + ":" + std::to_string(line) + ": ";
    escape_text(text, int(out->size() - before), out);
    out->push_back('\n');
}

void out_match(FileSearch* search, std::string_view text) {
    if (search->part) put_record(search->out, search->line, text);
    else format_match(search->where, search->line, text, search->out);
    if (search->out->size() >= OUT_FLUSH) search_flush(search);
}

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
        out_match(search, std::string_view(start, size_t(text_end - start)));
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
// in pieces; a piece ends before a byte that goes on a character. Returns 0 or an errno.
int out_reread(int fd, off_t start, off_t end, int column, std::string* out) {
    thread_local std::vector<char> bytes(LINES_PIECE);
    size_t held = 0;
    for (off_t at = start; at < end;) {
        size_t want = size_t(std::min<off_t>(off_t(bytes.size() - held), end - at));
        ssize_t got = pread(fd, bytes.data() + held, want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return EIO;
        at += got;
        size_t size = held + size_t(got);
        size_t cut = at < end ? size - held_back(std::string_view(bytes.data(), size)) : size;
        column = escape_text(std::string_view(bytes.data(), cut), column, out);
        held = size - cut;
        memmove(bytes.data(), bytes.data() + cut, held);
        if (out->size() >= OUT_FLUSH) flush_out(out);
    }
    return 0;
}

// Writes a matching line longer than a piece, its text from start to end in the file.
int out_long_match(int fd, const std::string& where, long line, off_t start, off_t end, std::string* out) {
    size_t before = out->size();
    *out += where + ":" + std::to_string(line) + ": ";
    int err = out_reread(fd, start, end, int(out->size() - before), out);
    if (!err) out->push_back('\n');
    return err;
}

// A piece of a long line: part of it (cut) or its end and the lines after. Returns -1 when
// a match in a binary part ends the file, else 0; *err is set when the line can't be read again.
int search_long(FileSearch* search, LongLine* line, const LineReader& reader, std::string_view piece, int* err) {
    const char* data = piece.data();
    off_t at = reader.from + reader.read_total - off_t(reader.have);   // where the piece begins in the file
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
        if (search->binary || line->nul) return -1;
        if (search->part) {
            search_flush(search);
            pool_put(search->item, { PIECE_LONG_MATCH, search->line, "", "", line->start, at + off_t(text) });
        } else {
            *err = out_long_match(reader.fd, search->where, search->line, line->start, at + off_t(text), search->out);
            if (*err) return 0;
            if (search->out->size() >= OUT_FLUSH) search_flush(search);
        }
    }
    search->binary = search->binary || line->nul;
    if (!newline) return 0;
    search->line++;
    return search_piece(search, piece.substr(rest + 1));
}

// Searches the lines reader gives, whole or a piece of the file (of size bytes). Returns
// 1 when a match in a binary part ended it, else 0 with *err an error number or 0.
int search_lines(FileSearch* search, LineReader* reader, off_t size, int* err) {
    std::string_view piece = lines_next(reader);
    if (reader->from == 0) search->binary = starts_binary(*reader, size);
    LongLine long_line;
    *err = 0;
    while (!piece.empty()) {
        bool binary_match = (long_line.on || reader->cut ? search_long(search, &long_line, *reader, piece, err)
                                                         : search_piece(search, piece)) != 0;
        if (binary_match || *err) {
            search_flush(search);
            return binary_match;
        }
        piece = lines_next(reader);
    }
    search_flush(search);
    *err = reader->err;
    return 0;
}

// The closing line of a file searched whole ("" when nothing matched), or the error that cut it short.
struct FileEnd {
    int found;
    std::string line;
    int err;
};

// Searches the file open as fd, of size bytes, whole; what it finds written or given to item.
FileEnd search_whole(int fd, off_t size, const std::string& where, const Phrase& phrase, PoolItem* item) {
    thread_local std::string out;
    thread_local LineReader reader;
    FileSearch search;
    search.out = &out;
    search.phrase = &phrase;
    search.where = where;
    search.item = item;
    lines_start(&reader, fd);
    reader.keep = std::max<size_t>(phrase.text.size(), 1);
    int err = 0;
    bool binary_match = search_lines(&search, &reader, size, &err) != 0;
    if (err) return { search.found, "", err };
    if (binary_match) return { search.found, where + ": binary file matches", 0 };
    if (search.found == 0) return { 0, "", 0 };
    return { search.found, where + ": " + count_text(search.found, "matching line", "matching lines"), 0 };
}

// What stops a file from being read, as SEARCH_FAILED or SEARCH_PROBLEM: a link or a special
// file met while walking the subdirectories is skipped with a line; elsewhere it is refused.
PoolChunk refusal(const Found& file, int err) {
    if (file.in_walk && err == ELOOP) return { SEARCH_PROBLEM, 0, file.path, "symbolic link, skipped" };
    if (file.in_walk && err == EINVAL) return { SEARCH_PROBLEM, 0, file.path, "not a regular file, skipped" };
    return { SEARCH_FAILED, 0, file.path, err == EINVAL ? "not a regular file" : reason_text(err) };
}

void refuse_text(const Found& file, int err) {
    PoolChunk refused = refusal(file, err);
    if (refused.kind == SEARCH_PROBLEM) report_problem(refused.text, refused.detail);
    else report_failed(refused.text, refused.detail);
}

// Reports the lines of one file that hold the phrase, each as it is found, and their count
// when there are any. Once a NUL byte is seen the file is binary: its next match ends it
// with one line. Returns how many lines hold it, or -1 when the file could not be searched.
int search_file(const Found& file, const Phrase& phrase) {
    struct stat st;
    int fd = open_found(file, &st);
    if (fd < 0) {
        refuse_text(file, errno);
        return -1;
    }
    FileEnd end = search_whole(fd, st.st_size, shown(file.path), phrase, nullptr);
    close(fd);
    if (end.err) {
        report_failed(file.path, reason_text(end.err));
        return -1;
    }
    if (!end.line.empty()) report_done("%s", end.line.c_str());
    return end.found;
}

struct SearchCount {
    long lines = 0;
    int matched = 0;
    int searched = 0;
};

void count_file(SearchCount* count, int found) {
    count->lines += found;
    count->matched += found > 0;
    count->searched++;
}

// Where the first line that begins at or after at begins, looked for up to limit by the
// bytes' places; -1 when none does.
off_t line_start_from(int fd, off_t at, off_t limit) {
    if (at == 0) return 0;
    char bytes[16384];
    for (off_t place = at - 1; place < limit;) {
        ssize_t got = pread(fd, bytes, size_t(std::min<off_t>(sizeof bytes, limit - place)), place);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const void* newline = memchr(bytes, '\n', size_t(got));
        if (newline) return place + (static_cast<const char*>(newline) - bytes) + 1;
        place += got;
    }
    return -1;
}

// Piece number of pieces of a large file open as fd: the lines that begin in its part of
// the file, searched on a thread, the matches given as records for the writer to number.
void search_part(PoolItem* item, int fd, off_t size, int number, int pieces, const Phrase& phrase) {
    thread_local std::string out;
    thread_local LineReader reader;
    off_t nominal = off_t(number) * SEARCH_PIECE;
    off_t from = line_start_from(fd, nominal, nominal + SEARCH_PIECE);
    off_t to = number + 1 == pieces ? std::numeric_limits<off_t>::max() : line_start_from(fd, nominal + SEARCH_PIECE, size);
    if (from < 0 || (to < 0 && (to = size) < from)) from = to = 0;
    FileSearch search;
    search.out = &out;
    search.phrase = &phrase;
    search.item = item;
    search.part = true;
    search.line = 0;
    lines_start_part(&reader, fd, from, to);
    reader.keep = std::max<size_t>(phrase.text.size(), 1);
    int err = 0;
    if (from < to && search_lines(&search, &reader, size, &err) != 0) pool_put(item, { PIECE_BINARY_MATCH, 0, "", "" });
    else if (search.binary) pool_put(item, { PIECE_NUL, 0, "", "" });
    pool_put(item, { PIECE_END, search.line, "", "", err });
}

// The writer's side of a large file searched in pieces: what the pieces so far have told.
struct PartsWritten {
    int fd = -1;
    std::string where, path;
    int pieces_left = 0;
    long base = 1;           // the number of the first line of the piece being written
    int found = 0;
    bool binary = false;
    bool binary_match = false;
    bool failed = false;
};

// Writes a piece's matching lines, numbered from the lines of the pieces before it; the
// first in a binary part ends the file.
void write_records(PartsWritten* parts, const std::string& records) {
    thread_local std::string out;
    for (size_t at = 0; at < records.size() && !parts->binary_match;) {
        long line;
        std::string_view text = take_record(records, &at, &line);
        parts->found++;
        if (parts->binary) parts->binary_match = true;
        else format_match(parts->where, parts->base + line, text, &out);
        if (out.size() >= OUT_FLUSH) flush_out(&out);
    }
    flush_out(&out);
}

void end_parts(PartsWritten* parts, SearchCount* count) {
    close(parts->fd);
    parts->fd = -1;
    if (parts->failed) return;
    const char* where = parts->where.c_str();
    if (parts->binary_match) report_done("%s: binary file matches", where);
    else if (parts->found > 0) report_done("%s: %s", where, count_text(parts->found, "matching line", "matching lines").c_str());
    count_file(count, parts->found);
}

void write_part(const PoolChunk& chunk, PartsWritten* parts, SearchCount* count) {
    bool over = parts->binary_match || parts->failed;
    if (chunk.kind == PIECE_START) {
        *parts = PartsWritten();
        parts->fd = int(chunk.from);
        parts->where = chunk.text;
        parts->path = chunk.detail;
        parts->pieces_left = int(chunk.value);
    } else if (chunk.kind == PIECE_MATCHES && !over) {
        write_records(parts, chunk.text);
    } else if (chunk.kind == PIECE_LONG_MATCH && !over) {
        parts->found++;
        if (parts->binary) parts->binary_match = true;
        std::string out;
        int err = parts->binary_match ? 0 : out_long_match(parts->fd, parts->where, parts->base + chunk.value, chunk.from, chunk.to, &out);
        flush_out(&out);
        if (err) report_failed(parts->path, reason_text(err));
        parts->failed = err != 0;
    } else if (chunk.kind == PIECE_BINARY_MATCH && !over) {
        parts->found++;
        parts->binary_match = true;
    } else if (chunk.kind == PIECE_NUL) {
        parts->binary = true;
    } else if (chunk.kind == PIECE_END) {
        if (chunk.from && !over) report_failed(parts->path, reason_text(int(chunk.from)));
        parts->failed = parts->failed || (chunk.from && !over);
        parts->base += long(chunk.value);
        if (--parts->pieces_left == 0) end_parts(parts, count);
    }
}

// The writer of SEARCH on threads: each chunk as one thread would have written it, in item order.
void write_search_chunk(const PoolChunk& chunk, PartsWritten* parts, SearchCount* count) {
    switch (chunk.kind) {
    case SEARCH_TEXT: fwrite(chunk.text.data(), 1, chunk.text.size(), report_out()); break;
    case SEARCH_FILE_END:
        if (!chunk.text.empty()) report_done("%s", chunk.text.c_str());
        count_file(count, int(chunk.value));
        break;
    case SEARCH_FAILED: report_failed(chunk.text, chunk.detail); break;
    case SEARCH_PROBLEM: report_problem(chunk.text, chunk.detail); break;
    default: write_part(chunk, parts, count);
    }
}

struct Search {
    const Phrase& phrase;
    SearchCount* count;
    Pool* pool;   // nullptr: one thread
};

// A file for the threads: searched whole on one, or a large one in pieces on several.
void add_found(const Found& file, const Search& search) {
    struct stat st;
    int fd = open_found(file, &st);
    if (fd < 0) {
        PoolChunk refused = refusal(file, errno);
        return pool_add(search.pool, [refused](PoolItem* item) { pool_put(item, refused); });
    }
    std::string where = shown(file.path);
    const Phrase& phrase = search.phrase;
    off_t size = st.st_size;
    if (size < SEARCH_SPLIT) {
        std::string path = file.path;
        return pool_add(search.pool, [=, &phrase](PoolItem* item) {
            FileEnd end = search_whole(fd, size, where, phrase, item);
            close(fd);
            if (end.err) pool_put(item, { SEARCH_FAILED, 0, path, reason_text(end.err) });
            else pool_put(item, { SEARCH_FILE_END, end.found, end.line, "" });
        });
    }
    int pieces = int((size + SEARCH_PIECE - 1) / SEARCH_PIECE);
    std::string path = file.path;
    for (int number = 0; number < pieces; number++)
        pool_add(search.pool, [=, &phrase](PoolItem* item) {
            if (number == 0) pool_put(item, { PIECE_START, pieces, where, path, fd });
            search_part(item, fd, size, number, pieces, phrase);
        });
}

void search_found(const Found& file, const Search& search) {
    if (search.pool) return add_found(file, search);
    int in_file = search_file(file, search.phrase);
    if (in_file >= 0) count_file(search.count, in_file);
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
    if (walk_start(&walk, fd, dir, WALK_RECURSIVE | WALK_COUNTED | WALK_TYPES) != 0) return;
    for (int step; (step = walk_next(&walk)) != WALK_END;) {
        const WalkItem& item = walk.item;
        if (step == WALK_ENTRY && !S_ISDIR(item.st.st_mode))
            search_found({ item.at, item.name, item.path, "", item.st, true }, search);
    }
}

Pool* search_pool = nullptr;   // the pool of the SEARCH on threads that runs now
bool search_writing = false;   // its writer is at work

// Before a line the walk writes itself: the files found before it come first.
void drain_search_pool() {
    if (!search_writing) pool_drain(search_pool);
}

// The threads of a SEARCH, or nullptr for one thread: where the descriptors that the files
// on hand hold would run short, too.
Pool* start_search_pool(PartsWritten* parts, SearchCount* count) {
    int threads = job_threads();
    struct rlimit files;
    size_t spare = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur > 64 ? size_t(files.rlim_cur - 64) / 2 : 0;
    if (threads == 1 || spare < size_t(threads) * 2) return nullptr;
    auto writer = [parts, count](const PoolChunk& chunk) {
        search_writing = true;
        write_search_chunk(chunk, parts, count);
        search_writing = false;
    };
    size_t on_hand = std::min(spare, size_t(threads) * POOL_ITEMS_PER_THREAD);
    search_pool = pool_start(threads, writer, POOL_BUDGET, on_hand);
    report_wait_for(drain_search_pool);
    return search_pool;
}

void end_search_pool() {
    pool_end(search_pool);
    report_wait_for(nullptr);
    search_pool = nullptr;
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
    PartsWritten parts;
    Search search{ sought, &count, start_search_pool(&parts, &count) };
    for (const std::string& operand : job.operands) {
        if (is_directory_operand(operand)) {
            search_directory(operand, search);
            continue;
        }
        OperandWalk ow;
        if (operand_open(&ow, operand, MATCH_FILES, job_has(job, 'S')) != 0) continue;
        for (Found file; operand_next(&ow, &file) == 0;) search_found(file, search);
    }
    if (search.pool) end_search_pool();
    int status = report_close_line(count_text(count.lines, "matching line", "matching lines") + ", " +
                                   count_text(count.matched, "matching file", "matching files") + ", " +
                                   count_text(count.searched, "file searched", "files searched"));
    // as grep: no line found is a failure of its own
    return status == STATUS_DONE && count.lines == 0 ? STATUS_FAILED : status;
}

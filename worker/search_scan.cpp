#include "worker/search_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

#include "worker/escape.h"
#include "worker/report.h"

namespace {

// Whether the file's first bytes hold a NUL, as a binary file's do: seen in what the first
// piece brought, or read again where that was less than the head of a file of size bytes.
bool starts_binary(const LineReader& reader, off_t size) {
    constexpr size_t HEAD = 32768;
    size_t have = reader.have;
    // an input read in order (size -1) can't be read again: what its first piece brought
    if (size < 0) return memchr(reader.buffer.data(), '\0', std::min(have, HEAD)) != nullptr;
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
    std::string where;        // the file's name as shown
    const char* gap = SEARCH_GAP;   // after a line's number
    long line = 1;            // the number of the line that starts at counted; in a piece of a file, from 0
    int found = 0;
    bool binary = false;      // a NUL has been seen: the next match ends the file
    std::string* out;         // kept from file to file, with its room
    PoolItem* item = nullptr; // on a thread: what is found goes to the pool, else it is written at once
    bool part = false;        // a piece of a file: matching lines are records, for the writer to number
    Pager* pager = nullptr;   // one thread: the pause on a terminal, or nullptr
};

// What a piece of a file leaves to the next one.
constexpr int SEARCH_ON = 0;
constexpr int SEARCH_BINARY = -1;    // a match in a binary part ends the file
constexpr int SEARCH_STOPPED = 1;    // the user wants no more of this file

void search_flush(FileSearch* search) {
    std::string* out = search->out;
    if (!search->item) return report_write(out);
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



// A matching line ended in out, columns wide: on a terminal it is shown at once and
// counted by the pager. Returns SEARCH_STOPPED when the user wants no more of the file.
int line_out(FileSearch* search, int columns) {
    std::string* out = search->out;
    if (search->pager && search->pager->on) {
        report_write(out);
        return page_line(*search->pager, columns) != 0 ? SEARCH_STOPPED : SEARCH_ON;
    }
    if (out->size() >= REPORT_PIECE) search_flush(search);
    return SEARCH_ON;
}

int out_match(FileSearch* search, std::string_view text) {
    if (!search->part) return line_out(search, search_format(search->where, search->line, search->gap, text, search->out));
    put_record(search->out, search->line, text);
    if (search->out->size() >= REPORT_PIECE) search_flush(search);
    return SEARCH_ON;
}

// The lines of a piece that hold the phrase, each written as "file:line: text". A line
// counts once, however often it holds the phrase. The newlines and NUL bytes are counted in
// the pass that looks for the phrase; a match is in the binary part where a NUL comes before
// its line's end (its line or one before it holds the first NUL). Returns SEARCH_ON,
// SEARCH_BINARY or SEARCH_STOPPED.
int search_piece(FileSearch* search, std::string_view piece) {
    const char* end = piece.data() + piece.size();
    TextPassed passed;
    passed.nul = search->binary;
    for (const char* from = piece.data(); from < end;) {
        size_t length, newlines = passed.newlines;
        const char* hit = phrase_find_passing(*search->phrase, from, size_t(end - from), &length, &passed);
        search->line += long(passed.newlines - newlines);
        if (!hit) break;
        const char* start = static_cast<const char*>(memrchr(from, '\n', size_t(hit - from)));
        start = start ? start + 1 : from;
        const char* stop = static_cast<const char*>(memchr(hit, '\n', size_t(end - hit)));
        stop = stop ? stop : end;
        const char* text_end = stop > start && stop[-1] == '\r' ? stop - 1 : stop;
        // the phrase must lie within the line's text, not reach into its CR or newline; the
        // search goes on after its first byte, which is passed over here
        if (hit + length > text_end) {
            search->line += *hit == '\n';
            passed.nul = passed.nul || *hit == '\0';
            from = hit + 1;
            continue;
        }
        search->found++;
        if (passed.nul || memchr(hit, '\0', size_t(stop - hit))) return SEARCH_BINARY;
        if (out_match(search, std::string_view(start, size_t(text_end - start))) == SEARCH_STOPPED) return SEARCH_STOPPED;
        search->line += stop < end;
        from = stop + 1;
    }
    search->binary = passed.nul;
    return SEARCH_ON;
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
// in pieces, from *column on; a piece ends before a byte that goes on a character, and is
// given to the pool on a thread. Returns 0 or an errno; *column is where the text ends.
int out_reread(int fd, off_t start, off_t end, int* column, std::string* out, FileSearch* search) {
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
        size_t cut = at < end ? size - lines_held_back(std::string_view(bytes.data(), size)) : size;
        *column = escape_text(std::string_view(bytes.data(), cut), *column, out);
        held = size - cut;
        memmove(bytes.data(), bytes.data() + cut, held);
        if (out->size() < REPORT_PIECE) continue;
        if (search) search_flush(search);
        else report_write(out);
    }
    return 0;
}


// A matching line longer than a piece, read again; its pieces written, or given on a
// thread. Returns 0 or an error number, with *columns the line's width.
int format_long(int fd, const std::string& where, long line, const char* gap, off_t start, off_t end,
                std::string* out, FileSearch* search, int* columns) {
    size_t before = out->size();
    *out += where + ":" + std::to_string(line) + gap;
    *columns = int(out->size() - before);
    int err = out_reread(fd, start, end, columns, out, search);
    if (!err) out->push_back('\n');
    return err;
}

// A piece of a long line: part of it (cut) or its end and the lines after. Returns
// SEARCH_ON, SEARCH_BINARY or SEARCH_STOPPED; *err is set when the line can't be read again.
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
    if (reader.cut) return SEARCH_ON;
    line->on = false;
    if (line->matched) {
        search->found++;
        if (search->binary || line->nul) return SEARCH_BINARY;
        if (search->part) {
            search_flush(search);
            pool_put(search->item, piece_long_match_chunk({ search->line, line->start, at + off_t(text) }));
        } else {
            int columns = 0;
            *err = format_long(reader.fd, search->where, search->line, search->gap, line->start, at + off_t(text),
                               search->out, search, &columns);
            if (*err) return SEARCH_ON;
            if (line_out(search, columns) == SEARCH_STOPPED) return SEARCH_STOPPED;
        }
    }
    search->binary = search->binary || line->nul;
    if (!newline) return SEARCH_ON;
    search->line++;
    return search_piece(search, piece.substr(rest + 1));
}

// Searches the lines reader gives, whole or a piece of the file (of size bytes); the last
// of what it found is left in search->out. Returns SEARCH_ON at the end, SEARCH_BINARY
// when a match in a binary part ended it, SEARCH_STOPPED when the user did; *err is an
// error number or 0.
int search_lines(FileSearch* search, LineReader* reader, off_t size, int* err) {
    std::string_view piece = lines_next(reader);
    if (reader->from == 0) search->binary = starts_binary(*reader, size);
    LongLine long_line;
    *err = 0;
    while (!piece.empty()) {
        int step = long_line.on || reader->cut ? search_long(search, &long_line, *reader, piece, err)
                                               : search_piece(search, piece);
        if (step != SEARCH_ON || *err) return step;
        piece = lines_next(reader);
    }
    *err = reader->err;
    return SEARCH_ON;
}


// Where the first line that begins at or after at begins, looked for up to limit by the
// bytes' places; -1 when none does. A line is most often short: the first read is too, as
// each piece's two ends are read once more.
off_t line_start_from(int fd, off_t at, off_t limit) {
    if (at == 0) return 0;
    char bytes[16384];
    size_t want = 1024;
    for (off_t place = at - 1; place < limit; want = sizeof bytes) {
        ssize_t got = pread(fd, bytes, size_t(std::min<off_t>(want, limit - place)), place);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const void* newline = memchr(bytes, '\n', size_t(got));
        if (newline) return place + (static_cast<const char*>(newline) - bytes) + 1;
        place += got;
    }
    return -1;
}

}  // namespace

// Reads the record at *at of a PIECE_MATCHES chunk and moves *at past it.
std::string_view search_record(const std::string& records, size_t* at, long* line) {
    uint32_t size;
    memcpy(line, records.data() + *at, sizeof *line);
    memcpy(&size, records.data() + *at + sizeof *line, sizeof size);
    std::string_view text(records.data() + *at + sizeof *line + sizeof size, size);
    *at += sizeof *line + sizeof size + size;
    return text;
}

// "file:line: text" of a matching line, escaped from the column after the name and the number.
int search_format(const std::string& where, long line, const char* gap, std::string_view text, std::string* out) {
    size_t before = out->size();
    *out += where + ":" + std::to_string(line) + gap;
    int columns = escape_text(text, int(out->size() - before), out);
    out->push_back('\n');
    return columns;
}

// Writes a matching line longer than a piece, its text from start to end in the file.
int search_format_long(int fd, const std::string& where, long line, const char* gap, off_t start, off_t end,
                       std::string* out) {
    int columns = 0;
    return format_long(fd, where, line, gap, start, end, out, nullptr, &columns);
}

FileEnd search_whole(int fd, off_t size, const std::string& where, const char* gap, const Phrase& phrase, PoolItem* item,
                     Pager* pager) {
    thread_local std::string out;
    thread_local LineReader reader;
    FileSearch search;
    search.out = &out;
    search.phrase = &phrase;
    search.where = where;
    search.gap = gap;
    search.item = item;
    search.pager = pager;
    lines_start(&reader, fd);
    reader.size_seen = size;
    // a line longer than a piece comes again from as far back as a match may reach, so a
    // match across the cut, however wide its folded letters, is whole in the next piece
    reader.keep = std::max<size_t>(phrase.longest, 1);
    int err = 0;
    bool binary_match = search_lines(&search, &reader, size, &err) == SEARCH_BINARY;
    FileEnd end{ search.found, "", err, !err && binary_match };
    if (end.binary) end.line = where + ": binary file matches";
    else if (!err && search.found > 0) end.line = where + ": " + count_text(search.found, "matching line", "matching lines");
    if (!item || err) {
        search_flush(&search);
        return end;
    }
    // one chunk for the whole of a small file's result: lines, closing line and count
    pool_put(item, search_file_end_chunk({ end.found, out, end.line, end.binary }));
    out.clear();
    return end;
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
    // a line longer than a piece comes again from as far back as a match may reach, so a
    // match across the cut, however wide its folded letters, is whole in the next piece
    reader.keep = std::max<size_t>(phrase.longest, 1);
    int err = 0;
    bool binary_match = from < to && search_lines(&search, &reader, size, &err) == SEARCH_BINARY;
    search_flush(&search);
    if (binary_match) pool_put(item, { PIECE_BINARY_MATCH, 0, "", "" });
    else if (search.binary) pool_put(item, { PIECE_NUL, 0, "", "" });
    pool_put(item, piece_end_chunk({ search.line, err }));
}

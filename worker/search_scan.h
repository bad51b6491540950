#pragma once
// The scan of SEARCH: one file searched whole, or one piece of a large file, its matching
// lines written at once or given to the ordered pool for the writer.
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

#include "worker/batches.h"
#include "worker/lines.h"
#include "worker/pager.h"
#include "worker/pool.h"

// What SEARCH on threads gives back of an item, for the writer to write in item order. A
// kind that carries more than a text has a record of its own, made into a chunk by the
// function beside it and read back by the other: what a chunk's field means for the kind
// is written there alone.
enum SearchChunkKind {
    SEARCH_TEXT = BATCH_KINDS,   // text: lines as they are written
    SEARCH_FILE_END,      // SearchFileEnd
    SEARCH_REFUSED,       // SearchRefused
    PIECE_START,          // PieceStart
    PIECE_MATCHES,        // text: matching lines of a piece, as records that search_record reads
    PIECE_LONG_MATCH,     // PieceLongMatch
    PIECE_BINARY_MATCH,   // nothing more: a match in the binary part of the piece, which ends the file
    PIECE_NUL,            // nothing more: the piece holds a NUL; the next match in the file ends it
    PIECE_END,            // PieceEnd
};
static_assert(int(SEARCH_TEXT) >= int(BATCH_KINDS), "SEARCH's kinds begin after those every job's writer knows");

// A file searched whole, in one chunk.
struct SearchFileEnd {
    long long found;      // its matching lines
    std::string lines;    // the last of them
    std::string closing;  // the file's own line, "" where it has none
    bool binary;          // that line says that a binary file matches, in place of its lines
};
inline PoolChunk search_file_end_chunk(SearchFileEnd end) {
    return { SEARCH_FILE_END, end.found, std::move(end.lines), std::move(end.closing), end.binary };
}
inline SearchFileEnd search_file_end_of(PoolChunk& chunk) {
    return { chunk.value, std::move(chunk.text), std::move(chunk.detail), chunk.from != 0 };
}

// A file that could not be opened.
struct SearchRefused {
    std::string path;     // as found
    int err;
    bool in_walk;         // found by the walk below a directory
    bool named;           // an operand named: a link that dangles says so
    mode_t type;          // the type it was found as
};
inline PoolChunk search_refused_chunk(SearchRefused refused) {
    return { SEARCH_REFUSED, refused.err, std::move(refused.path), refused.named ? "named" : "", refused.in_walk,
             (long long)refused.type };
}
inline SearchRefused search_refused_of(PoolChunk& chunk) {
    return { std::move(chunk.text), int(chunk.value), chunk.from != 0, chunk.detail == "named", mode_t(chunk.to) };
}

// The first piece of a large file: what the writer needs of the file until its last piece.
struct PieceStart {
    int pieces;
    std::string where;    // the name as shown
    std::string path;     // the name as found, for a failure's line
    int fd;               // the file's descriptor: the writer's from this chunk on, which reads
                          // long lines again with it and closes it after the last piece's end
};
inline PoolChunk piece_start_chunk(PieceStart start) {
    return { PIECE_START, start.pieces, std::move(start.where), std::move(start.path), start.fd };
}
inline PieceStart piece_start_of(PoolChunk& chunk) {
    return { int(chunk.value), std::move(chunk.text), std::move(chunk.detail), int(chunk.from) };
}

// A matching line longer than a piece: the writer reads its text again from the file.
struct PieceLongMatch {
    long line;            // its number in the piece, from 0
    off_t start, end;     // its text in the file
};
inline PoolChunk piece_long_match_chunk(PieceLongMatch match) {
    return { PIECE_LONG_MATCH, match.line, "", "", match.start, match.end };
}
inline PieceLongMatch piece_long_match_of(const PoolChunk& chunk) {
    return { long(chunk.value), off_t(chunk.from), off_t(chunk.to) };
}

// The end of a piece.
struct PieceEnd {
    long newlines;        // in the piece: where the next piece's lines are numbered from
    int err;              // the error that cut the reading short, or 0
};
inline PoolChunk piece_end_chunk(PieceEnd end) { return { PIECE_END, end.newlines, "", "", end.err }; }
inline PieceEnd piece_end_of(const PoolChunk& chunk) { return { long(chunk.value), int(chunk.from) }; }

constexpr off_t SEARCH_PIECE = 4 << 20;   // a large file is searched in pieces of this size: fewer
                                           // hand-overs to the writer than of 1 MiB, as fast at the end
constexpr off_t SEARCH_SPLIT = 2 << 20;   // from this size on

// The closing line of a file searched whole ("" when nothing matched), or the error that cut it short.
struct FileEnd {
    int found;
    std::string line;
    int err;
    bool binary;   // the line says that a binary file matches, in place of its lines
};

// What stands after a matching line's number: a blank before the text, or bare (/B) nothing,
// as grep -Hn writes the line.
constexpr const char* SEARCH_GAP = ": ";
constexpr const char* SEARCH_GAP_BARE = ":";

// Searches the file open as fd, of size bytes (-1: an input read in order), whole, its lines
// shown as where, gap after their numbers: what it
// finds written at once, or on a thread given to item, its closing line too, ending with
// SEARCH_FILE_END but where the reading failed (the caller gives BATCH_FAILED then). Once a NUL byte is seen the file is
// binary: its next match ends it.
// On one thread, pager pauses on a terminal; a Q there ends the file as though it ended.
FileEnd search_whole(int fd, off_t size, const std::string& where, const char* gap, const Phrase& phrase, PoolItem* item,
                     Pager* pager);
// Piece number of pieces of a large file open as fd, on a thread: the lines that begin in
// its part of the file, the matches given as records numbered within the piece, then
// PIECE_NUL where it holds one and PIECE_END.
void search_part(PoolItem* item, int fd, off_t size, int number, int pieces, const Phrase& phrase);

// Reads the record at *at of a PIECE_MATCHES chunk, with its line in the piece, and moves *at past it.
std::string_view search_record(const std::string& records, size_t* at, long* line);
// Appends "file:line: text" of a matching line (gap after the number), escaped from the
// column after the number; returns the columns it takes.
int search_format(const std::string& where, long line, const char* gap, std::string_view text, std::string* out);
// The same for a line longer than a piece, its text from start to end in the file, read
// again. Returns 0 or an error number.
int search_format_long(int fd, const std::string& where, long line, const char* gap, off_t start, off_t end,
                       std::string* out);

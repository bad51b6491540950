#pragma once
// The scan of SEARCH: one file searched whole, or one piece of a large file, its matching
// lines written at once or given to the ordered pool for the writer.
#include <string>
#include <string_view>
#include <sys/types.h>

#include "worker/batches.h"
#include "worker/lines.h"
#include "worker/pager.h"
#include "worker/pool.h"

// What SEARCH on threads gives back of an item, for the writer to write in item order.
enum SearchChunkKind {
    SEARCH_TEXT = BATCH_KINDS,   // lines as they are written
    SEARCH_FILE_END,      // a file searched whole: value its matching lines, text its last lines,
                          // detail its own line ("" for none), from whether that says it is binary
    SEARCH_REFUSED,       // a file that could not be opened: text its name, value the error
                          // number, from whether the walk found it
    PIECE_START,          // the first piece of a large file: value the pieces, text the name as
                          // shown, detail the name, from its descriptor
    PIECE_MATCHES,        // matching lines of a piece, as records that search_record reads
    PIECE_LONG_MATCH,     // value the line in the piece; from .. to its text in the file
    PIECE_BINARY_MATCH,   // a match in the binary part of the piece: the file ends
    PIECE_NUL,            // the piece holds a NUL: the next match in the file ends it
    PIECE_END,            // value the newlines in the piece, from an error number or 0
};

constexpr off_t SEARCH_PIECE = 1 << 20;          // a large file is searched in pieces of this size
constexpr off_t SEARCH_SPLIT = 2 * SEARCH_PIECE;  // from this size on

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

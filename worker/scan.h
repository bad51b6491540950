#pragma once
// SEARCH's reading of a file: the lines that hold the phrase, found a large chunk at a time,
// with memory that does not grow with the file or with the number of lines found.
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Bytes asked of each read, never more, so that they are still in the processor's cache
// when they are scanned.
constexpr size_t SCAN_CHUNK = 256 * 1024;
constexpr off_t SCAN_HEAD = 32768;          // a NUL this near the start makes the whole file binary

// The phrase, and the bytes of the file in hand; kept from file to file so that its buffer
// is made once.
struct Scan {
    std::string phrase;          // as the letters compare: folded unless exact
    bool exact = false;
    bool never = false;          // the phrase holds a newline: no line can hold it
    unsigned char first[2], last[2];   // the bytes that match the phrase's first and last
    bool two_each = false;       // first and last match two bytes at most (the fast filter)
    size_t chunk = SCAN_CHUNK;
    std::vector<char> buffer;
    char* bytes = nullptr;       // where in buffer the bytes in hand start
    int fd = -1;
    bool at_end = false;
    off_t base = 0;              // where buffer[0] stands in the file
    size_t length = 0;           // bytes in buffer
    long line = 1;               // the number of the line that starts at line_start
    off_t line_start = 0;
    off_t counted = 0;           // the newlines before this offset are counted in line
    off_t next = 0;              // where the search for the phrase goes on
    off_t hit_at = -1;           // -1: no hit in this line yet; else where the phrase was found
    off_t binary_from = 0;       // a line that ends after it is binary; -1: the whole file
};

// One line that holds the phrase.
struct ScanHit {
    long number;
    bool binary;            // a NUL byte comes before its end, or near the start of the file
    bool held;              // its text is in text; else it is too long to hold: read it by pieces
    std::string_view text;  // without its newline and a CR before that
    off_t offset;           // where the rest of its text, not yet read by pieces, stands in the file
    size_t length;          // and how long that is
};

// Case matters with exact; else letters compare as the C library's tolower makes them,
// in the locale of the time of the call. chunk is for tests that put the borders anywhere.
void scan_start(Scan* scan, std::string_view phrase, bool exact, size_t chunk = SCAN_CHUNK);
// Starts on an open file read from its start.
void scan_file(Scan* scan, int fd);
// Returns 0 with the next line that holds the phrase, -1 at the end of the file, or an error number.
int scan_next(Scan* scan, ScanHit* hit);
// For a hit not held: the next piece of its text, never cutting a UTF-8 character in two.
// Returns 0 with a piece, -1 when the text is all read, or an error number.
int scan_piece(Scan* scan, ScanHit* hit, std::string* piece);

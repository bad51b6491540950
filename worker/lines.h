#pragma once
// A text file read in large pieces of whole lines, and a phrase found in a piece at once:
// the reading of LIST and SEARCH, and the scans of text that use the processor's vector
// instructions (lines.cpp for the lines, phrase_find.cpp for a phrase, the only files that
// do; phrase.cpp works out, once, what a phrase's scans look for).
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <string_view>
#include <vector>

constexpr size_t LINES_PIECE = 96u << 10;   // bytes read at a time: measured fastest, as it stays in the cache

struct LineReader {
    int fd;
    std::vector<char> buffer;   // grows only for a line longer than a piece
    size_t have = 0;            // bytes in buffer
    size_t given = 0;           // of those, handed out by the last lines_next
    bool ended = false;
    int err = 0;                // the error that cut the reading short, or 0
    size_t keep = 0;            // 0: the buffer grows for a long line; else a full piece without a
                                // newline is handed out as it is, and its last keep bytes come again
    bool cut = false;           // the last piece is part of a line, without its end
    off_t read_total = 0;       // bytes read from fd: buffer[0] is at from + read_total - have
    off_t from = 0;             // where the reading began in the file
    off_t to = -1;              // where it ends; -1: at the end of the file, read as it goes on
    off_t size_seen = -1;       // the file's size when it was looked at, or -1: a short read that
                                // reaches it is the end, without one more read to be told so
};

// Starts reading fd; a reader used for file after file keeps its buffer.
void lines_start(LineReader* reader, int fd);
// Starts reading the bytes from .. to of fd by their places, so that threads may each read
// a part of one file.
void lines_start_part(LineReader* reader, int fd, off_t from, off_t to);
// The next piece of whole lines, each ended by a newline, but the file's last line when the
// file ends without one. Returns the piece (empty at the end of the file or on an error).
std::string_view lines_next(LineReader* reader);
// Gives back the last size bytes of a piece that is part of a line (cut), to come again at
// the front of the next piece; size is less than the piece.
void lines_give_back(LineReader* reader, size_t size);

// The bytes at the end of part of a line that wait for the part after it: a CR, which may
// be the line's last byte, or a character begun, whose bytes are escaped together.
size_t lines_held_back(std::string_view part);
// The first byte from bytes on that a line can't show as it is: a control other than the
// newline, DEL, or one of 0x80-0xFF; end when there is none.
const char* lines_first_special(const char* bytes, const char* end);
// The end of the run of printable ASCII (0x20-0x7E) in text that starts at from.
size_t lines_printable_run(std::string_view text, size_t from);

// The newlines in bytes.
size_t count_newlines(const char* bytes, size_t size);

// How a phrase is compared with the text.
enum PhraseCompare {
    PHRASE_BYTES,     // letter case does not matter, by the C library's rule for each byte
                      // (ASCII only in the C locale)
    PHRASE_EXACT,     // byte for byte
    PHRASE_LETTERS,   // every letter's case folded, the text read as UTF-8 (worker/case_fold.h)
};

// A phrase to find. Folded by letters, a match may be longer or shorter than the phrase
// (U+212A KELVIN SIGN folds to k), and a byte that is no part of a valid UTF-8 character
// matches only the same byte, wherever it stands: a character cut at the end of the bytes
// searched is such bytes there, and whole in the next piece, which gives again the last
// `longest` bytes of a cut line.
struct Phrase {
    std::string_view text;
    bool exact;
    unsigned char fold[256];    // each byte as it is compared, where a match is the phrase's length
    bool filtered;              // the first and the last byte have three forms at most
    unsigned char first_forms[3], last_forms[3];   // the bytes that compare as those, repeated to fill
    bool paired;                // each of the two has one form, or two that differ in this bit (0
    unsigned char first_bit, last_bit;   // for one form): a byte is one of them where, that bit
                                         // set, it is the form with it set
    size_t width;               // the bytes of a match of the phrase's own width
    size_t longest;             // the most bytes a match can take
    bool letters;               // compared character by character, as units (else by fold)
    bool ascii;                 // the phrase is ASCII: a match of its own width compares by fold
    std::vector<uint32_t> units;   // each character folded; a byte of no valid character as
                                   // PHRASE_BYTE + the byte
    int odd_count;              // the first bytes of forms of another width than the folded
    unsigned char odd_leads[3]; // character's, repeated to fill; 4: more than three
    bool may_start[256];        // the bytes a match may begin with
};

constexpr uint32_t PHRASE_BYTE = 0x110000;

// Makes phrase of text, compared as compare says (worker/phrase.cpp).
void phrase_start(Phrase* phrase, std::string_view text, int compare);
// The next character of the text from at on, folded: a byte of no valid character (one cut
// by end among them) as PHRASE_BYTE + the byte. *used: its bytes.
uint32_t phrase_unit_at(const char* at, const char* end, int* used);
// The first place in bytes that holds the phrase, or nullptr; *length (where given) is the
// bytes the match takes there.
const char* phrase_find(const Phrase& phrase, const char* bytes, size_t size, size_t* length = nullptr);

// What lies in the bytes a search passed over on its way to a match.
struct TextPassed {
    size_t newlines = 0;
    bool nul = false;   // a NUL byte among them
};
// As phrase_find, with the bytes before the match (all of them where there is none) added
// to *passed, counted in the same pass where the vector filter can (folded by letters, up to
// a form of another width): so that SEARCH, which numbers every line and looks for NUL bytes,
// reads the text once.
const char* phrase_find_passing(const Phrase& phrase, const char* bytes, size_t size, size_t* length, TextPassed* passed);

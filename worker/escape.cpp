#include "worker/escape.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

int utf8_state = -1;   // -1: not read from the locale yet

// The length of a well-formed UTF-8 sequence at text[i] and its code point, or 0.
int utf8_sequence(std::string_view text, size_t i, unsigned* code) {
    unsigned char lead = text[i];
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    unsigned value = lead & (0x7F >> length);
    for (int k = 1; k < length; k++) {
        unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80) return 0;
        value = value << 6 | (next & 0x3F);
    }
    // overlong forms, surrogates and values past U+10FFFF are no characters
    constexpr unsigned least[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    *code = value;
    return length;
}

void append_control(unsigned char byte, std::string* out) {
    if (byte >= 0x80) out->append("M-");
    byte &= 0x7F;
    if (byte < 0x20) {
        out->push_back('^');
        out->push_back(char(byte + '@'));
    } else if (byte == 0x7F) {
        out->append("^?");
    } else {
        out->push_back(char(byte));
    }
}

// Whether the locale's characters are UTF-8: read from the locale once, unless a test set it.
bool escape_utf8() {
    if (utf8_state < 0) {
        const char* codeset = nl_langinfo(CODESET);
        utf8_state = codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
    }
    return utf8_state == 1;
}

// Where the run of printable ASCII (space to ~) that starts at text[i] ends, with
// newlines in it too when newlines: the bulk of any text, copied in one piece.
size_t plain_run_end(std::string_view text, size_t i, bool newlines) {
    const char* bytes = text.data();
#ifdef __SSE2__
    // byte - 0x20 below 0x5F, unsigned, as a signed compare once the top bit is flipped
    const __m128i shift = _mm_set1_epi8(char(0x60)), limit = _mm_set1_epi8(char(0x5F ^ 0x80));
    const __m128i newline = newlines ? _mm_set1_epi8('\n') : _mm_set1_epi8(' ');
    for (; i + 16 <= text.size(); i += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i plain = _mm_or_si128(_mm_cmplt_epi8(_mm_add_epi8(block, shift), limit), _mm_cmpeq_epi8(block, newline));
        int mask = _mm_movemask_epi8(plain);
        if (mask != 0xFFFF) return i + __builtin_ctz(~mask);
    }
#endif
    while (i < text.size() && ((unsigned char)(bytes[i] - 0x20) < 0x5F || (newlines && bytes[i] == '\n'))) i++;
    return i;
}

// Shows the character at text[i], which is no printable ASCII, and counts its columns;
// with tabs a tab is blanks to the next multiple of 8. Returns the bytes it took.
size_t escape_one(std::string_view text, size_t i, bool utf8, bool tabs, int* column, std::string* out) {
    unsigned char byte = text[i];
    unsigned code = 0;
    int length = 1;
    if (byte == '\t' && tabs) {
        int blanks = 8 - *column % 8;
        out->append(blanks, ' ');
        *column += blanks;
    } else if (byte < 0x20 || byte == 0x7F) {
        append_control(byte, out);
        *column += 2;
    } else if (utf8 && (length = utf8_sequence(text, i, &code)) > 0 && code >= 0xA0) {
        out->append(text.substr(i, length));
        (*column)++;
    } else if (!utf8 && byte >= 0xA0) {
        out->push_back(char(byte));
        (*column)++;
    } else {
        // a C1 control, alone or as a UTF-8 sequence, or a byte that starts no character
        length = length > 0 ? length : 1;
        size_t before = out->size();
        append_control(length == 2 ? (unsigned char)code : byte, out);
        *column += int(out->size() - before);
    }
    return size_t(length);
}

}  // namespace

void escape_set_utf8(bool on) { utf8_state = on ? 1 : 0; }

int escape_text(std::string_view text, int tab_column, std::string* out) {
    bool utf8 = escape_utf8();
    int column = tab_column < 0 ? 0 : tab_column;
    for (size_t i = 0; i < text.size();) {
        size_t run = plain_run_end(text, i, false);
        out->append(text.data() + i, run - i);
        column += int(run - i);
        i = run;
        if (i < text.size()) i += escape_one(text, i, utf8, tab_column >= 0, &column, out);
    }
    return column;
}

int escape_lines(std::string_view text, int column, std::string* out) {
    bool utf8 = escape_utf8();
    for (size_t i = 0; i < text.size();) {
        size_t run = plain_run_end(text, i, true);
        const char* newline = static_cast<const char*>(memrchr(text.data() + i, '\n', run - i));
        column = newline ? int(text.data() + run - newline - 1) : column + int(run - i);
        out->append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;   // no part of the line
        else i += escape_one(text, i, utf8, true, &column, out);
    }
    return column;
}

size_t escape_cut(std::string_view text) {
    for (size_t back = 1; back <= 3 && back < text.size(); back++) {
        unsigned char byte = text[text.size() - back];
        if (byte < 0x80) break;
        if (byte < 0xC0) continue;
        size_t wants = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return wants > back ? text.size() - back : text.size();
    }
    return text.size();
}

std::string shown(std::string_view name) {
    std::string out;
    escape_text(name, -1, &out);
    return out;
}

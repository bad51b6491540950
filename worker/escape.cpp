#include "worker/escape.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

#include "common/utf8.h"
#include "worker/disguise.h"
#include "worker/lines.h"

namespace {

// -1: not read from the locale yet; read by the threads of a job that uses them, which may
// each be the first
std::atomic<int> utf8_state{ -1 };

// The length of a well-formed UTF-8 sequence of two bytes or more at text[i] and its code
// point, or 0.
int utf8_sequence(std::string_view text, size_t i, unsigned* code) {
    uint32_t value = 0;
    int length = utf8_decode(text.data() + i, int(std::min<size_t>(text.size() - i, 4)), &value);
    if (length < 2) return 0;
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


// A character by which a name could disguise itself, as its code point: "<U+202E>".
// Returns the columns it takes.
int append_code(unsigned code, std::string* out) {
    char text[16];
    int length = snprintf(text, sizeof text, "<U+%04X>", code);
    out->append(text, size_t(length));
    return length;
}

// escape_text, and for a name (name) also the characters that could disguise it.
int escape(std::string_view text, int tab_column, bool name, std::string* out) {
    bool utf8 = escape_utf8();
    int column = tab_column < 0 ? 0 : tab_column;
    size_t i = 0;
    while (i < text.size()) {
        // a run of printable ASCII, the bulk of any text, goes in one piece
        size_t run = lines_printable_run(text, i);
        if (run > i) {
            out->append(text.data() + i, run - i);
            column += int(run - i);
            i = run;
            continue;
        }
        unsigned char byte = text[i];
        unsigned code = 0;
        int length = 1;
        if (byte == '\t' && tab_column >= 0) {
            int blanks = 8 - column % 8;
            out->append(blanks, ' ');
            column += blanks;
        } else if (byte < 0x20 || byte == 0x7F) {
            append_control(byte, out);
            column += 2;
        } else if (byte < 0x80) {
            out->push_back(char(byte));
            column++;
        } else if (utf8 && (length = utf8_sequence(text, i, &code)) > 0 && code >= 0xA0) {
            if (name && is_disguising(code)) {
                column += append_code(code, out);
            } else {
                out->append(text.substr(i, length));
                column++;
            }
        } else if (!utf8 && byte >= 0xA0) {
            out->push_back(char(byte));
            column++;
        } else {
            // a C1 control, alone or as a UTF-8 sequence, or a byte that starts no character
            length = length > 0 ? length : 1;
            size_t before = out->size();
            append_control(length == 2 ? (unsigned char)code : byte, out);
            column += int(out->size() - before);
        }
        i += length;
    }
    return column;
}

}  // namespace

// Whether the locale's characters are UTF-8: read from the locale once, unless a test set it.
bool escape_utf8() {
    if (utf8_state < 0) {
        const char* codeset = nl_langinfo(CODESET);
        utf8_state = codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
    }
    return utf8_state == 1;
}

void escape_set_utf8(bool on) { utf8_state = on ? 1 : 0; }

int escape_text(std::string_view text, int tab_column, std::string* out) { return escape(text, tab_column, false, out); }

std::string escape_name(std::string_view name) {
    std::string out;
    escape(name, -1, true, &out);
    return out;
}

void escape_name_to(std::string_view name, std::string* out) { escape(name, -1, true, out); }

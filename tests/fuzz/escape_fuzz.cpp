// The worker's name escaper. The input's first byte picks the locale (odd: UTF-8), the rest
// is a name. What comes out never changes a terminal: no C0 or C1 control and no DEL, as
// bytes or as UTF-8; in UTF-8 it is well-formed; it is left as it is when escaped again,
// and a name of printable ASCII comes out as it went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "worker/escape.h"

static bool is_control(unsigned code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Whether text is well-formed UTF-8 with no control character.
static bool safe_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t len = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                   : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        unsigned code = len == 1 ? lead : lead & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        constexpr unsigned least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if ((len > 1 && code < least[len]) || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        if (is_control(code)) return false;
        i += len;
    }
    return true;
}

// Outside UTF-8 every byte is a character of its own.
static bool safe_bytes(std::string_view text) {
    for (char ch : text)
        if (is_control(static_cast<unsigned char>(ch))) return false;
    return true;
}

static bool printable_ascii(std::string_view text) {
    for (char ch : text)
        if (ch < 0x20 || ch > 0x7E) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool utf8 = data[0] & 1;
    escape_set_utf8(utf8);
    std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string out = escape_name(name);
    if (utf8 ? !safe_utf8(out) : !safe_bytes(out)) std::abort();
    if (escape_name(out) != out) std::abort();
    if (printable_ascii(name) && out != name) std::abort();
    return 0;
}

// The worker's wildcard matcher. The input is a pattern, a name and a target pattern,
// separated by NUL bytes (a missing part is empty). On well-formed UTF-8 small enough for
// it, matching is compared with a plain table-filling matcher written from the rules alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "worker/wildcards.h"

constexpr size_t REFERENCE_MAX = 1024;  // the reference fills a table of both lengths

// The next NUL-separated part of rest, which loses it.
static std::string_view next_part(std::string_view* rest) {
    size_t end = rest->find('\0');
    std::string_view part = rest->substr(0, end);
    *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end + 1);
    return part;
}

static bool continues_character(std::string_view s, size_t i) {
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// One character of a name: a UTF-8 lead byte and the continuation bytes after it, at most 4.
static size_t character_length(std::string_view s, size_t i) {
    size_t n = 1;
    if (static_cast<unsigned char>(s[i]) >= 0xC0)
        while (n < 4 && continues_character(s, i + n)) ++n;
    return n;
}

// A pattern's characters, each with whether it is a wildcard: a backslash before '*', '?'
// or a backslash makes that character plain, before any other it is plain itself.
struct Token {
    char c;
    bool wild;
};

static std::vector<Token> read_tokens(std::string_view pattern) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '\\' && (next == '*' || next == '?' || next == '\\')) tokens.push_back({ pattern[++i], false });
        else tokens.push_back({ pattern[i], pattern[i] == '*' || pattern[i] == '?' });
    }
    return tokens;
}

// '*' any run of whole characters, '?' one character, anything else itself.
static bool reference_whole(const std::vector<Token>& pattern, size_t p, std::string_view name) {
    size_t n = name.size();
    // fits[i * (n + 1) + j]: pattern from i matches name from j
    std::vector<char> fits((p + 1) * (n + 1), 0);
    auto at = [n](size_t i, size_t j) { return i * (n + 1) + j; };
    fits[at(p, n)] = 1;
    for (size_t i = p; i-- > 0;) {
        Token t = pattern[i];
        char later = 0;   // for '*': the rest matches from some character boundary at or after j
        for (size_t j = n + 1; j-- > 0;) {
            if (t.wild && t.c == '*') {
                later = later || (!continues_character(name, j) && fits[at(i + 1, j)]);
                fits[at(i, j)] = later;
            } else if (j < n) {
                bool one = t.wild && t.c == '?';
                size_t len = one ? character_length(name, j) : 1;
                fits[at(i, j)] = (one || t.c == name[j]) && fits[at(i + 1, j + len)];
            }
        }
    }
    return fits[at(0, 0)];
}

// Well-formed UTF-8 in the lead byte's length (ASCII included): where a text is not, what
// "one character" is depends on where the matcher starts counting, so it is not compared.
static bool is_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char lead = static_cast<unsigned char>(s[i]);
        size_t len = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                   : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if (!continues_character(s, i + k)) return false;
        i += len;
    }
    return true;
}

// A name that begins with '.' needs a pattern that does; a trailing ".*" also matches
// no extension.
static bool reference_match(std::string_view typed, std::string_view name) {
    std::vector<Token> pattern = read_tokens(typed);
    size_t size = pattern.size();
    if (!name.empty() && name[0] == '.' && (size == 0 || pattern[0].c != '.')) return false;
    if (reference_whole(pattern, size, name)) return true;
    return size >= 2 && pattern[size - 2].c == '.' && pattern[size - 1].wild && pattern[size - 1].c == '*' &&
           reference_whole(pattern, size - 2, name);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view pattern = next_part(&rest);
    std::string_view name = next_part(&rest);
    std::string_view target = next_part(&rest);
    bool matched = wildcard_match(pattern, name);
    if (pattern.size() <= REFERENCE_MAX && name.size() <= REFERENCE_MAX && is_utf8(pattern) &&
        is_utf8(name) && matched != reference_match(pattern, name))
        std::abort();
    std::string result;
    if (matched && map_name(pattern, target, name, &result) == 0 && result.empty()) std::abort();
    return 0;
}

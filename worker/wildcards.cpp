#include "worker/wildcards.h"

#include <algorithm>
#include <vector>

namespace {

bool is_wildcard(char c) { return c == '*' || c == '?'; }

bool continues_character(std::string_view s, size_t i) {
    return i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80;
}

// One character of a name: a UTF-8 sequence counts as one.
size_t character_length(std::string_view s, size_t i) {
    size_t n = 1;
    if ((unsigned char)s[i] >= 0xC0)
        while (n < 4 && continues_character(s, i + n)) n++;
    return n;
}

struct Span {
    size_t start, length;
};

int count_wildcards(std::string_view pattern) {
    return int(std::count_if(pattern.begin(), pattern.end(), is_wildcard));
}

// Where the character that ends at end begins: a byte and the continuation bytes after it
// are one character.
size_t character_start(std::string_view s, size_t end) {
    size_t i = end - 1;
    while (i > 0 && continues_character(s, i)) i--;
    return i;
}

// The two-pointer match with one backtrack point, run from the ends of pattern and name,
// so that each star takes the longest run that the stars before it still allow ("*.*"
// splits "a.b.c" at its last dot). Consecutive stars act as one. Time: the name's length
// times the pattern's at the most, whatever the stars. Fills spans, one a wildcard.
bool match_from_end(std::string_view pattern, std::string_view name, std::vector<Span>* spans) {
    size_t p = pattern.size(), n = name.size();
    size_t wildcard = spans->size();
    bool starred = false;
    size_t star_p = 0, star_end = 0, star_start = 0, star_wildcard = 0;   // the star to go back to
    while (n > 0) {
        char c = p > 0 ? pattern[p - 1] : '\0';
        if (p > 0 && c == '*') {
            p--;
            starred = true;
            star_p = p;
            star_end = star_start = n;
            star_wildcard = --wildcard;
            (*spans)[wildcard] = { n, 0 };
        } else if (p > 0 && c == '?') {
            size_t start = character_start(name, n);
            (*spans)[--wildcard] = { start, n - start };
            p--;
            n = start;
        } else if (p > 0 && c == name[n - 1]) {
            p--;
            n--;
        } else {
            // the star takes one more character, and the rest is tried again from there
            if (!starred || star_start == 0) return false;
            star_start = character_start(name, star_start);
            p = star_p;
            n = star_start;
            wildcard = star_wildcard;
            (*spans)[wildcard] = { star_start, star_end - star_start };
        }
    }
    for (; p > 0 && pattern[p - 1] == '*'; p--) (*spans)[--wildcard] = { 0, 0 };
    return p == 0;
}

int match_whole(std::string_view pattern, std::string_view name, std::vector<std::string>* parts) {
    std::vector<Span> spans(count_wildcards(pattern));
    if (!match_from_end(pattern, name, &spans)) return -1;
    if (parts) {
        parts->clear();
        for (const Span& span : spans) parts->emplace_back(name.substr(span.start, span.length));
    }
    return 0;
}

// Splits a name at its last dot; a leading dot belongs to the base.
void split_extension(std::string_view name, std::string_view* base, std::string_view* extension, bool* dot) {
    size_t at = name.rfind('.');
    *dot = at != std::string_view::npos && at > 0;
    *base = *dot ? name.substr(0, at) : name;
    *extension = *dot ? name.substr(at + 1) : std::string_view();
}

// The target's part laid over the name's: '?' keeps the character in its place,
// '*' the rest of the part, any other character stands for itself.
std::string overlay_part(std::string_view target, std::string_view part) {
    std::string out;
    size_t i = 0;
    for (char c : target) {
        size_t length = i < part.size() ? character_length(part, i) : 0;
        if (c == '*') {
            if (i < part.size()) out.append(part.substr(i));
            i = part.size();
            continue;
        }
        if (c == '?') out.append(part.substr(i, length));
        else out.push_back(c);
        i += length;
    }
    return out;
}

std::string overlay_name(std::string_view target, std::string_view name) {
    std::string_view target_base, target_extension, base, extension;
    bool target_dot, dot;
    split_extension(target, &target_base, &target_extension, &target_dot);
    if (!target_dot) return overlay_part(target, name);
    split_extension(name, &base, &extension, &dot);
    return overlay_part(target_base, base) + "." + overlay_part(target_extension, extension);
}

std::string fill_wildcards(std::string_view target, const std::vector<std::string>& parts) {
    std::string out;
    size_t next = 0;
    for (char c : target) {
        if (!is_wildcard(c)) out.push_back(c);
        else if (next < parts.size()) out.append(parts[next++]);
    }
    return out;
}

// As wildcard_match, filling parts with what each wildcard matched, in order.
// Returns 0, or -1 when the name does not match.
int wildcard_parts(std::string_view pattern, std::string_view name, std::vector<std::string>* parts) {
    if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return -1;
    if (match_whole(pattern, name, parts) == 0) return 0;
    // "a.*" also finds "a": the ".*" then matches nothing
    size_t size = pattern.size();
    if (size < 2 || pattern.substr(size - 2) != ".*") return -1;
    if (match_whole(pattern.substr(0, size - 2), name, parts)) return -1;
    if (parts) parts->emplace_back();
    return 0;
}

}  // namespace

bool has_wildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    return wildcard_parts(pattern, name, nullptr) == 0;
}

int map_name(std::string_view source_pattern, std::string_view target_pattern, std::string_view name,
             std::string* result) {
    std::vector<std::string> parts;
    if (target_pattern == "*" || target_pattern == "*.*") {
        *result = name;
    } else if (has_wildcards(source_pattern) &&
               count_wildcards(source_pattern) == count_wildcards(target_pattern) &&
               wildcard_parts(source_pattern, name, &parts) == 0) {
        *result = fill_wildcards(target_pattern, parts);
    } else {
        *result = overlay_name(target_pattern, name);
    }
    // "a." from "*.*" over a name without extension is "a"
    if (!result->empty() && result->back() == '.' && target_pattern.back() != '.') result->pop_back();
    return result->empty() || *result == "." || *result == ".." ? -1 : 0;
}

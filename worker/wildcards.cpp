#include "worker/wildcards.h"

#include <algorithm>
#include <vector>

namespace {

bool is_wildcard(char c) { return c == '*' || c == '?'; }

// What a backslash takes literally; before any other character it is itself.
bool is_escapable(char c) { return is_wildcard(c) || c == '\\'; }

// A pattern as matched: its characters with the escapes taken out, and which of its '*' and
// '?' were written with a backslash and stand for themselves.
struct Pattern {
    std::string_view text;
    const char* literal = nullptr;   // by place from offset on, 1 for such a one; nullptr: none was
    size_t offset = 0;

    size_t size() const { return text.size(); }
    bool wild(size_t i) const { return is_wildcard(text[i]) && !(literal && literal[offset + i]); }
    bool star(size_t i) const { return text[i] == '*' && wild(i); }
    Pattern part(size_t from, size_t length = std::string_view::npos) const {
        std::string_view piece = text.substr(from, length);
        return { piece, literal, offset + from };
    }
};

// Where a pattern with escapes keeps its characters.
struct PatternStore {
    std::string text;
    std::string literal;
};

// The pattern as typed, read: one without a backslash is used as it is.
Pattern read_pattern(std::string_view typed, PatternStore* store) {
    if (typed.find('\\') == std::string_view::npos) return { typed };
    for (size_t i = 0; i < typed.size(); i++) {
        bool escaped = typed[i] == '\\' && i + 1 < typed.size() && is_escapable(typed[i + 1]);
        store->text.push_back(typed[i + escaped]);
        store->literal.push_back(char(escaped));
        i += escaped;
    }
    return { store->text, store->literal.data() };
}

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

int count_wildcards(const Pattern& pattern) {
    int count = 0;
    std::string_view text = pattern.text;
    const char* literal = pattern.literal ? pattern.literal + pattern.offset : nullptr;
    // two loops, so that the one of a pattern without escapes is a plain count
    if (!literal)
        count = int(std::count_if(text.begin(), text.end(), is_wildcard));
    else
        for (size_t i = 0; i < text.size(); i++) count += is_wildcard(text[i]) && !literal[i];
    return count;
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
// times the pattern's at the most, whatever the stars. Fills spans, one a wildcard. Made
// twice: a pattern without escapes, the common one, looks at no mark of a literal.
template <bool ESCAPES>
bool match_from_end(std::string_view pattern, const char* literal, std::string_view name, std::vector<Span>* spans) {
    size_t p = pattern.size(), n = name.size();
    size_t wildcard = spans->size();
    bool starred = false;
    size_t star_p = 0, star_end = 0, star_start = 0, star_wildcard = 0;   // the star to go back to
    while (n > 0) {
        char c = p > 0 ? pattern[p - 1] : '\0';
        bool wild = p > 0 && is_wildcard(c) && (!ESCAPES || !literal[p - 1]);
        if (wild && c == '*') {
            p--;
            starred = true;
            star_p = p;
            star_end = star_start = n;
            star_wildcard = --wildcard;
            (*spans)[wildcard] = { n, 0 };
        } else if (wild) {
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
    for (; p > 0 && pattern[p - 1] == '*' && (!ESCAPES || !literal[p - 1]); p--) (*spans)[--wildcard] = { 0, 0 };
    return p == 0;
}

int match_whole(const Pattern& pattern, std::string_view name, std::vector<std::string>* parts) {
    std::vector<Span> spans(count_wildcards(pattern));
    bool matched = pattern.literal ? match_from_end<true>(pattern.text, pattern.literal + pattern.offset, name, &spans)
                                   : match_from_end<false>(pattern.text, nullptr, name, &spans);
    if (!matched) return -1;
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
std::string overlay_part(const Pattern& target, std::string_view part) {
    std::string out;
    size_t i = 0;
    for (size_t t = 0; t < target.size(); t++) {
        char c = target.text[t];
        size_t length = i < part.size() ? character_length(part, i) : 0;
        if (target.star(t)) {
            if (i < part.size()) out.append(part.substr(i));
            i = part.size();
            continue;
        }
        if (target.wild(t)) out.append(part.substr(i, length));
        else out.push_back(c);
        i += length;
    }
    return out;
}

std::string overlay_name(const Pattern& target, std::string_view name) {
    std::string_view target_base, target_extension, base, extension;
    bool target_dot, dot;
    split_extension(target.text, &target_base, &target_extension, &target_dot);
    if (!target_dot) return overlay_part(target, name);
    split_extension(name, &base, &extension, &dot);
    return overlay_part(target.part(0, target_base.size()), base) + "." +
           overlay_part(target.part(target_base.size() + 1), extension);
}

std::string fill_wildcards(const Pattern& target, const std::vector<std::string>& parts) {
    std::string out;
    size_t next = 0;
    for (size_t t = 0; t < target.size(); t++) {
        if (!target.wild(t)) out.push_back(target.text[t]);
        else if (next < parts.size()) out.append(parts[next++]);
    }
    return out;
}

// As wildcard_match, filling parts with what each wildcard matched, in order.
// Returns 0, or -1 when the name does not match.
int wildcard_parts(const Pattern& pattern, std::string_view name, std::vector<std::string>* parts) {
    if (!name.empty() && name[0] == '.' && (pattern.size() == 0 || pattern.text[0] != '.')) return -1;
    if (match_whole(pattern, name, parts) == 0) return 0;
    // "a.*" also finds "a": the ".*" then matches nothing
    size_t size = pattern.size();
    if (size < 2 || pattern.text[size - 2] != '.' || !pattern.star(size - 1)) return -1;
    if (match_whole(pattern.part(0, size - 2), name, parts)) return -1;
    if (parts) parts->emplace_back();
    return 0;
}

bool any_wildcard(const Pattern& pattern) {
    for (size_t i = 0; i < pattern.size(); i++)
        if (pattern.wild(i)) return true;
    return false;
}

// "*" or "*.*": every name kept as it is.
bool keeps_names(const Pattern& target) {
    return (target.size() == 1 && target.star(0)) || (target.size() == 3 && target.star(0) && target.text[1] == '.' && target.star(2));
}

}  // namespace

bool has_wildcards(std::string_view text) {
    PatternStore store;
    return any_wildcard(read_pattern(text, &store));
}

std::string wildcard_literal(std::string_view pattern) {
    PatternStore store;
    return std::string(read_pattern(pattern, &store).text);
}

std::string literal_path(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string_view last = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (last.find('\\') == std::string_view::npos || has_wildcards(last)) return path;
    return path.substr(0, path.size() - last.size()) + wildcard_literal(last);
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    // "*", the most common pattern of a walk: every name but one that begins with '.'
    if (pattern == "*") return name.empty() || name[0] != '.';
    // a walk matches every name it meets: a pattern without escapes is read as it is
    if (pattern.find('\\') == std::string_view::npos) return wildcard_parts({ pattern }, name, nullptr) == 0;
    PatternStore store;
    return wildcard_parts(read_pattern(pattern, &store), name, nullptr) == 0;
}

int map_name(std::string_view source_pattern, std::string_view target_pattern, std::string_view name,
             std::string* result) {
    PatternStore source_store, target_store;
    Pattern source = read_pattern(source_pattern, &source_store);
    Pattern target = read_pattern(target_pattern, &target_store);
    std::vector<std::string> parts;
    if (keeps_names(target)) {
        *result = name;
    } else if (any_wildcard(source) && count_wildcards(source) == count_wildcards(target) &&
               wildcard_parts(source, name, &parts) == 0) {
        *result = fill_wildcards(target, parts);
    } else {
        *result = overlay_name(target, name);
    }
    // "a." from "*.*" over a name without extension is "a"
    if (!result->empty() && result->back() == '.' && target.text.back() != '.') result->pop_back();
    return result->empty() || *result == "." || *result == ".." ? -1 : 0;
}

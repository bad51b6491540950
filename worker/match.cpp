/*
 * Tests names against patterns of '*' and '?', builds a new name from a target pattern and an
 * existing name, and expands an operand into the paths it finds. wildcard_match and map_name share
 * one matcher, which records what each wildcard took; map_name puts those parts into the target,
 * or lays the target over the name when the wildcards don't pair up. expand_operand splits off the
 * last part of the operand and hands it to search_directory, which carries one Search through the
 * subdirectories. Read errors are reported where they occur, and the caller gets the number of
 * matches.
 */
#include "worker/match.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "worker/report.h"

namespace fs = std::filesystem;

namespace {

bool is_wildcard(char c) { return c == '*' || c == '?'; }

// False at the end of s, so that the end counts as a character boundary.
bool continues_character(std::string_view s, size_t i) {
    return i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80;
}

// One character of a name: a UTF-8 sequence counts as one.
size_t character_length(std::string_view s, size_t i) {
    size_t n = 1;
    // A stray or cut sequence still counts at least its first byte, so callers move forward on
    // names that are not valid UTF-8.
    if ((unsigned char)s[i] >= 0xC0)
        while (n < 4 && continues_character(s, i + n)) n++;
    return n;
}

struct Span {
    size_t start, length;
};

struct Matcher {
    std::string_view pattern;
    std::string_view name;
    std::vector<Span> spans;   // one per wildcard, on the path that matched
    std::vector<char> dead;    // (pattern index, name index) pairs known to fail at a '*'
};

// Matches the pattern from pi against the name from ni; wildcard is the number of wildcards before
// pi, and so the next slot in spans. The loop takes literals and '?', and a '*' tries its runs by
// recursion. Spans left by a failed try are overwritten by the one that succeeds.
bool match_at(Matcher& m, size_t pi, size_t ni, size_t wildcard) {
    while (pi < m.pattern.size() && m.pattern[pi] != '*') {
        if (ni >= m.name.size()) return false;
        size_t length = 1;
        if (m.pattern[pi] == '?') {
            length = character_length(m.name, ni);
            m.spans[wildcard++] = { ni, length };
        } else if (m.pattern[pi] != m.name[ni]) {
            return false;
        }
        pi++;
        ni += length;
    }
    if (pi == m.pattern.size()) return ni == m.name.size();
    // Whether the rest matches depends on pi and ni alone, so a pair that failed once fails again.
    // Without the mark, a pattern with several '*' would try the same tails over and over.
    char& dead = m.dead[pi * (m.name.size() + 1) + ni];
    if (dead) return false;
    // the longest run first, so that "*.*" splits "a.b.c" at its last dot
    for (size_t end = m.name.size() + 1; end-- > ni;) {
        // A run may not end inside a UTF-8 sequence. The ends go from the name's size down to ni,
        // which is the empty run.
        if (continues_character(m.name, end)) continue;
        m.spans[wildcard] = { ni, end - ni };
        if (match_at(m, pi + 1, end, wildcard + 1)) return true;
    }
    dead = 1;
    return false;
}

int count_wildcards(std::string_view pattern) {
    return int(std::count_if(pattern.begin(), pattern.end(), is_wildcard));
}

int match_whole(std::string_view pattern, std::string_view name, std::vector<std::string>* parts) {
    // A '*' can be reached with the name used up, hence name.size() + 1. For "*.*" over "a.b.c"
    // there are 4 * 6 = 24 marks and two spans, which end as "a.b" and "c".
    Matcher m{ pattern, name, std::vector<Span>(count_wildcards(pattern)),
               std::vector<char>((pattern.size() + 1) * (name.size() + 1)) };
    if (!match_at(m, 0, 0, 0)) return -1;
    if (parts) {
        parts->clear();
        for (const Span& span : m.spans) parts->emplace_back(name.substr(span.start, span.length));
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
    // "ab?d*" over "wxyz12" gives "abyd12": a, b and d replace w, x and z, '?' keeps y, and '*'
    // adds "12".
    std::string out;
    size_t i = 0;
    for (char c : target) {
        // Past the end of part the length is 0, so '?' adds nothing there and i never exceeds
        // part.size(), which substr requires.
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
    // Without a dot the target covers the whole name, extension included: "b*" over "a.txt" gives
    // "b.txt".
    if (!target_dot) return overlay_part(target, name);
    split_extension(name, &base, &extension, &dot);
    return overlay_part(target_base, base) + "." + overlay_part(target_extension, extension);
}

std::string fill_wildcards(std::string_view target, const std::vector<std::string>& parts) {
    std::string out;
    size_t next = 0;
    for (char c : target) {
        // Wildcards pair up by order, not by kind, so a '?' in the target can receive a part of
        // several characters.
        if (!is_wildcard(c)) out.push_back(c);
        else if (next < parts.size()) out.append(parts[next++]);
    }
    return out;
}

// As wildcard_match, filling parts with what each wildcard matched, in order.
// Returns 0, or -1 when the name does not match.
int wildcard_parts(std::string_view pattern, std::string_view name, std::vector<std::string>* parts) {
    // A name with a leading dot is found only by a pattern that starts with one: "*" passes over
    // ".profile", ".*" finds it.
    if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return -1;
    if (match_whole(pattern, name, parts) == 0) return 0;
    // "a.*" also finds "a": the ".*" then matches nothing
    size_t size = pattern.size();
    if (size < 2 || pattern.substr(size - 2) != ".*") return -1;
    if (match_whole(pattern.substr(0, size - 2), name, parts)) return -1;
    // The dropped '*' still gets its empty part, so the parts stay as many as the pattern's
    // wildcards: "*.*" over "readme" gives "readme" and "".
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

// Source "*.txt" and target "*.bak" have one wildcard each, so "a.txt" gives the part "a" and the
// result "a.bak". With unequal counts, or a source without wildcards, the target is laid over the
// name instead.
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
    // An empty target ends here too, as its result is empty. The result has been written even when
    // -1 is returned.
    return result->empty() || *result == "." || *result == ".." ? -1 : 0;
}

// "a/b" gives "a" and "b", "/b" gives "/" and "b", and "a/" gives "a" and an empty last part. An
// empty dir stands for the current directory, and join_path then adds no prefix.
void split_path(const std::string& path, std::string* dir, std::string* last) {
    size_t at = path.rfind('/');
    if (at == std::string::npos) {
        *dir = "";
        *last = path;
        return;
    }
    *dir = at == 0 ? "/" : path.substr(0, at);
    *last = path.substr(at + 1);
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

namespace {

struct Entry {
    std::string name;
    bool is_dir;        // a directory, also through a symbolic link
    bool is_real_dir;   // a directory itself, not a link to one
};

// The entries of a directory, sorted by name. Returns 0 or an error number.
int read_directory(const std::string& dir, std::vector<Entry>* entries) {
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? "." : dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, so that an entry whose type can't be read counts as no directory and
        // does not end the listing.
        std::error_code type_ec;
        bool link = it->is_symlink(type_ec);
        bool is_dir = it->is_directory(type_ec);
        entries->push_back({ it->path().filename().string(), is_dir, is_dir && !link });
    }
    if (ec) return ec.value();
    std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return 0;
}

bool kind_fits(const Entry& entry, int kind) {
    return kind == MATCH_ANY || (kind == MATCH_DIRS) == entry.is_dir;
}

// The state of one expand_operand call. found is counted separately because matches may already
// hold the results of earlier operands.
struct Search {
    std::string pattern;
    int kind;
    bool literal;
    bool recursive;
    std::vector<Match>* matches;
    int found;
};

// Returns 0, or -1 when dir itself can't be read (reported).
int search_directory(Search& s, const std::string& dir) {
    std::vector<Entry> entries;
    int err = read_directory(dir, &entries);
    if (err) {
        report_failed(dir.empty() ? "." : dir, reason_text(err));
        return -1;
    }
    for (const Entry& entry : entries) {
        // A literal pattern takes an entry of either kind; kind limits only what wildcards find.
        bool fits = s.literal ? entry.name == s.pattern : wildcard_match(s.pattern, entry.name) && kind_fits(entry, s.kind);
        if (!fits) continue;
        s.matches->push_back({ join_path(dir, entry.name), s.pattern });
        s.found++;
    }
    if (!s.recursive) return 0;
    // A second pass puts a directory's own matches before those below it. Links to directories are
    // not entered, so a link to a parent can't make the search loop. An unreadable subdirectory is
    // reported, and the search goes on.
    for (const Entry& entry : entries)
        if (entry.is_real_dir) search_directory(s, join_path(dir, entry.name));
    return 0;
}

}  // namespace

int expand_operand(const std::string& operand, int kind, bool recursive, std::vector<Match>* matches) {
    std::string dir, last;
    split_path(operand, &dir, &last);
    bool literal = !has_wildcards(last);
    // An operand ending in '/' has no last part to search for, so it is taken as named even when
    // recursive.
    if (literal && (!recursive || last.empty())) {
        struct stat st;
        if (lstat(operand.c_str(), &st) != 0) {
            report_failed(operand, reason_text(errno));
            return 0;
        }
        matches->push_back({ operand, last });
        return 1;
    }
    Search s{ last, kind, literal, recursive, matches, 0 };
    // An unreadable top directory has been reported already, so "no such file" is not added to it.
    if (search_directory(s, dir) == 0 && s.found == 0) report_failed(operand, "no such file");
    return s.found;
}

#pragma once
// Wildcard names: matching, the target name a pattern gives, and operands to paths.
#include <string>
#include <string_view>
#include <vector>

bool has_wildcards(std::string_view text);

// '*' any run of characters, '?' one character; a trailing ".*" also matches no extension,
// so "*.*" is every name. A name that begins with '.' needs a pattern that does.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The name that target_pattern gives to name, found by source_pattern: the target's
// wildcards take what the source's matched; "*" and "*.*" keep the name. When the two
// hold different numbers of wildcards, the target is laid over the name instead, base over
// base and extension over extension. Returns 0, or -1 when the result would be empty.
int map_name(std::string_view source_pattern, std::string_view target_pattern, std::string_view name,
             std::string* result);

// The directory part of a path ("" for the current directory) and its last part.
void split_path(const std::string& path, std::string* dir, std::string* last);
std::string join_path(const std::string& dir, const std::string& name);

// What an operand may stand for.
enum MatchKind {
    MATCH_FILES,   // anything but a directory
    MATCH_DIRS,    // directories, also through a symbolic link
    MATCH_ANY,
};

struct Match {
    std::string path;      // as the user will see it: the operand's directory and the name
    std::string pattern;   // the operand's last part that found it
};

// Adds the paths an operand stands for. A name without wildcards stands for itself,
// whatever it is; a pattern finds the names of the kind asked for, sorted. With recursive,
// the same in every subdirectory below (symbolic links are not followed).
// Returns the number added; nothing found is reported as a failure and gives 0.
int expand_operand(const std::string& operand, int kind, bool recursive, std::vector<Match>* matches);

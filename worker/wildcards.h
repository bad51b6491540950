#pragma once
// Wildcard names: matching, and the target name a pattern gives. In a pattern a backslash
// before a star, a question mark or a backslash takes it literally, as the shell's patterns
// do (st\*r.txt is the one name st*r.txt); before any other character it is itself.
#include <string>
#include <string_view>

// Whether text holds a '*' or '?' that is a wildcard, one without a backslash before it.
bool has_wildcards(std::string_view text);
// The name a pattern stands for when it holds no wildcard: its escapes taken out.
std::string wildcard_literal(std::string_view pattern);
// A path whose last part holds no wildcard with that part's escapes taken out; any other as it is.
std::string literal_path(const std::string& path);

// '*' any run of characters, '?' one character; a trailing ".*" also matches no extension,
// so "*.*" is every name. A name that begins with '.' needs a pattern that does.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The name that target_pattern gives to name, found by source_pattern: the target's
// wildcards take what the source's matched; "*" and "*.*" keep the name. When the two
// hold different numbers of wildcards, the target is laid over the name instead, base over
// base and extension over extension. Returns 0, or -1 when the result would be empty.
int map_name(std::string_view source_pattern, std::string_view target_pattern, std::string_view name,
             std::string* result);

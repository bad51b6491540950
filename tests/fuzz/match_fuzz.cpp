// The worker's wildcard matcher. The input is a pattern, a name and a target pattern,
// separated by NUL bytes (a missing part is empty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "worker/match.h"

// The next NUL-separated part of rest, which loses it.
static std::string_view next_part(std::string_view* rest) {
    size_t end = rest->find('\0');
    std::string_view part = rest->substr(0, end);
    *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end + 1);
    return part;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view pattern = next_part(&rest);
    std::string_view name = next_part(&rest);
    std::string_view target = next_part(&rest);
    bool matched = wildcard_match(pattern, name);
    if (!has_wildcards(pattern) && matched && pattern != name) std::abort();
    if (!has_wildcards(pattern) && !matched && pattern == name) std::abort();
    std::string result;
    if (matched && map_name(pattern, target, name, &result) == 0 && result.empty()) std::abort();
    return 0;
}

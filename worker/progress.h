#pragma once
// The progress line of a long copy: on standard error when it is a terminal,
// only for big files, rewritten in place and wiped at the end.
#include <string>

constexpr long long PROGRESS_LEAST = 64LL << 20;   // smaller files copy without a progress line

// A line "copying NAME  42%  1.2 GiB of 2.0 GiB  310.0 MiB/s  0:03 left" for doing
// ("copying", "verifying") size bytes of name.
void progress_start(const char* doing, const std::string& name, long long size);
void progress_update(long long done);
void progress_end();
// "  42%  1.2 GiB of 2.0 GiB  310.0 MiB/s  0:03 left" for done bytes of all after elapsed
// seconds; the rate and the time left once a little time has gone by.
std::string progress_figures(long long done, long long all, double elapsed);
// Whether a progress line is on the terminal now.
bool progress_shown();

#pragma once
// The worker's command line: FUNCTION [operand ...] [target] [/switch ...].
#include <string>
#include "worker/job.h"

// Reads argv into job. Returns 0, or STATUS_USAGE with a one-line reason.
// /M and the function typed are recorded in job even when the line is refused.
// Options are written as switches: a word before -- that begins with - (ATTR's -R, -H,
// -S and -A aside) is refused.
int parse_command_line(int argc, const char* const argv[], Job* job, std::string* reason);

// --help, -h or /? anywhere before -- (the help of the function typed, of all without
// one), --version, and --completion-table, the words the shells' completions offer.
// Returns -1 when argv asks for none; else 0 with the text for standard output, or
// STATUS_USAGE with a reason. job gets the function typed, and /M.
int read_info_request(int argc, const char* const argv[], Job* job, std::string* text, std::string* reason);

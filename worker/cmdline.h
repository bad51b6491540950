#pragma once
// The worker's command line: FUNCTION [operand ...] [target] [/switch ...].
#include <string>
#include "worker/job.h"

// Reads argv into job. Returns 0, or STATUS_USAGE with a one-line reason.
// /M is recorded in job->switches even when the line is refused.
int parse_command_line(int argc, const char* const argv[], Job* job, std::string* reason);

// --help, -h or /? (with a FUNCTION after it: that function's help) and --version.
// Returns -1 when argv asks for neither; else 0 with the text for standard output, or
// STATUS_USAGE with a reason.
int read_info_request(int argc, const char* const argv[], std::string* text, std::string* reason);

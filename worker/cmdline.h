#pragma once
// The worker's command line: FUNCTION [operand ...] [target] [/switch ...].
#include <string>
#include "worker/job.h"

// Reads argv into job. Returns 0, or STATUS_USAGE with a one-line reason.
// /M is recorded in job->switches even when the line is refused.
int parse_command_line(int argc, const char* const argv[], Job* job, std::string* reason);

// The usage line that follows a refused command line: every function's keyword.
std::string usage_line();

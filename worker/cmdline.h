#pragma once
// The worker's command line: FUNCTION [operand ...] [target] [/switch ...].
#include <string>
#include "worker/job.h"

// Reads argv into job. Returns 0, or STATUS_USAGE with a one-line reason.
// /M is recorded in job->switches even when the line is refused.
int parse_command_line(int argc, const char* const argv[], Job* job, std::string* reason);

// The function named by word in any letter case, or FUNC_NONE.
int function_from_name(const char* word);
const char* function_name(int function);

// The usage line that follows a refused command line.
const char* usage_line();

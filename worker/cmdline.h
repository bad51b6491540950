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
// YYYY-MM-DD into job's date; H:MM, HH:MM, H:MM:SS or HH:MM:SS into its time.
// Each returns 0, or -1 for a text that is no such date or time (job's is then undefined).
int read_date(const char* text, Job* job);
int read_clock(const char* text, Job* job);

int read_info_request(int argc, const char* const argv[], std::string* text, std::string* reason);

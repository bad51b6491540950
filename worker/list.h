#pragma once
// LIST: the text of files shown, page by page on a terminal, or printed.
#include <string>
#include "worker/job.h"

// The print command, lp or else lpr, looked for on path_list (a PATH value).
// Returns 0 with its full name, or -1 when there is neither.
int find_print_command(const char* path_list, std::string* command);

int run_list(const Job& job);

#pragma once
// LIST and SEARCH: the text of files.
#include <string>
#include "worker/job.h"

// The print command, lp or else lpr, looked for on path_list (a PATH value).
// Returns 0 with its full name, or -1 when there is neither.
int find_print_command(const char* path_list, std::string* command);

int run_list(const Job& job);
// STATUS_USAGE when no phrase was given and none can be asked for.
int run_search(const Job& job);

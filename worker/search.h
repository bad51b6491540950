#pragma once
// SEARCH: the lines of files that hold a phrase.
#include "worker/job.h"

// STATUS_USAGE when no phrase was given and none can be asked for.
int run_search(const Job& job);

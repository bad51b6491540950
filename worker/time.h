#pragma once
// TIME: the date and time of files set.
#include <ctime>

#include "worker/job.h"

int run_time(const Job& job);

// What TIME's line adds where the file system kept another time than the one asked:
// past its range its latest or earliest, else a time it rounded to; "" for the time asked.
const char* time_kept_words(time_t asked, const struct timespec& kept);

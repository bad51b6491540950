#pragma once
// Dates and times as the user types them.
#include "worker/job.h"

// YYYY-MM-DD into job's date; H:MM, HH:MM, H:MM:SS or HH:MM:SS into its time.
// Each returns 0, or -1 for a text that is no such date or time (job's is then undefined).
int read_date(const char* text, Job* job);
int read_clock(const char* text, Job* job);

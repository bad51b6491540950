#pragma once
// TIME: the date and time of files set.
#include "worker/job.h"

int run_time(const Job& job);

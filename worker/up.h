#pragma once
// UP: directories refreshed from the current one.
#include "worker/job.h"

int run_up(const Job& job);

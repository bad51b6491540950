#pragma once
// KILL: directories removed with all they hold.
#include "worker/job.h"

int run_kill(const Job& job);

#pragma once
// COPY and MOVE, and where a target puts each source.
#include "worker/job.h"

int run_copy(const Job& job);
int run_move(const Job& job);

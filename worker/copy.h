#pragma once
// COPY, MOVE and UP, and where a target puts each source.
#include "worker/job.h"

int run_copy(const Job& job);
int run_move(const Job& job);
int run_up(const Job& job);

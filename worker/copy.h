#pragma once
// COPY and MOVE, and where a target puts each source.
#include "worker/job.h"

#include <cstddef>

int run_copy(const Job& job);
int run_move(const Job& job);

// A test's seam: called with the sources held when the first of a job without /S is
// copied (those of one pattern come as the copy goes, the first few found first); nullptr: none.
extern void (*copy_sources_held_hook)(size_t held);

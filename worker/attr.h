#pragma once
// ATTR, TIME and REN: what a file is called and what it says of itself.
#include "worker/job.h"

int run_attr(const Job& job);
int run_time(const Job& job);
int run_ren(const Job& job);

#pragma once
// DEL and KILL.
#include "worker/job.h"

int run_del(const Job& job);
int run_kill(const Job& job);

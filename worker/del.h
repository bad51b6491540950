#pragma once
// DEL: files deleted.
#include "worker/job.h"

int run_del(const Job& job);

#pragma once
// ATTR: files listed with their attributes, or made read-only and writable again.
#include "worker/job.h"

int run_attr(const Job& job);

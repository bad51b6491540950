#pragma once
// REN: files renamed within their own directory.
#include "worker/job.h"

int run_ren(const Job& job);

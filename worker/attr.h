#pragma once
// ATTR, TIME and REN: what a file is called and what it says of itself.
#include <ctime>
#include <string>
#include <sys/stat.h>
#include "worker/job.h"

// "RHD" with '-' for each attribute the file lacks: read-only, hidden (a name beginning
// with '.'), directory.
std::string attr_letters(const std::string& path, const struct stat& st);
// The time /D and /T give, each part not given taken from now.
time_t job_new_time(const Job& job);

int run_attr(const Job& job);
int run_time(const Job& job);
int run_ren(const Job& job);

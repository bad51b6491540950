#pragma once
// DEL and KILL.
#include <string>
#include "worker/job.h"

constexpr int KILL_ALLOWED = 0;
constexpr int KILL_ROOT = 1;          // the root directory
constexpr int KILL_HOLDS_CWD = 2;     // the current directory, or one that holds it
constexpr int KILL_HOME = 3;          // the home directory, or one that holds it

// Whether KILL may remove dir, judged by canonical paths, so that a name through a symbolic
// link or ".." is judged as what it leads to. Returns KILL_ALLOWED or the refusal,
// or -1 with errno when dir can't be resolved; *resolved is the canonical path.
int kill_refusal(const std::string& dir, std::string* resolved);

int run_del(const Job& job);
int run_kill(const Job& job);

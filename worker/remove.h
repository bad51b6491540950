#pragma once
// DEL and KILL.
#include <string>
#include <sys/stat.h>
#include "worker/job.h"

constexpr int KILL_ALLOWED = 0;
constexpr int KILL_ROOT = 1;          // the root directory
constexpr int KILL_HOLDS_CWD = 2;     // the current directory, or one that holds it
constexpr int KILL_HOME = 3;          // the home directory, or one that holds it

// Whether KILL may remove the directory with this device and inode: it is judged as what a
// name leads to, through a symbolic link or "..". Returns KILL_ALLOWED or the refusal.
int kill_refusal(const struct stat& dir);

int run_del(const Job& job);
int run_kill(const Job& job);

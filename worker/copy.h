#pragma once
// COPY, MOVE and UP, and where a target puts each source.
#include <string>
#include "worker/job.h"
#include "worker/match.h"

enum TargetMode {
    TARGET_DIR,       // into an existing directory, under the source's name
    TARGET_NAME,      // one source to this name
    TARGET_PATTERN,   // each source to the name the pattern gives it
};

struct TargetPlan {
    int mode;
    std::string path;      // the target as typed
    std::string dir;       // TARGET_PATTERN: the directory part
    std::string pattern;   // TARGET_PATTERN: the last part
};

// Reads the target for source_count sources. Returns 0, or -1 with the reason it can't serve.
int plan_target(const std::string& target, int source_count, TargetPlan* plan, std::string* reason);
// The path one source goes to. Returns 0, or -1 when the pattern gives it no name.
int target_path(const TargetPlan& plan, const Match& source, std::string* path);

int run_copy(const Job& job);
int run_move(const Job& job);
int run_up(const Job& job);

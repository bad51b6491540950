#pragma once
// Where a COPY or MOVE puts each source: the target read once as a plan, then each
// source's path by it. Path logic alone: what is at the target is looked at by the caller.
#include <string>
#include <sys/types.h>

#include "worker/job.h"
#include "worker/walk.h"

enum TargetMode {
    TARGET_DIR,       // into an existing directory, under the source's name
    TARGET_NAME,      // one source to this name
    TARGET_PATTERN,   // each source to the name the pattern gives it
};

struct TargetPlan {
    int mode = TARGET_NAME;
    std::string path;      // the target as typed, a last part without wildcards as it names a file
    std::string dir;       // TARGET_PATTERN: the directory part
    std::string pattern;   // TARGET_PATTERN: the last part
};

// What a look at target_looked_at(target) found.
struct TargetLook {
    int err;       // 0: found; else the look's errno
    mode_t mode;   // err 0: what is there
    bool one_folder = false;   // the one source is a directory, named as it is: "e/" may name its copy
};

// Whether the target must take more than one source. That follows from what was typed,
// never from which sources exist: more than one operand, a wildcard or /S.
bool target_takes_many(const Job& job);
// The name whose look decides the plan: the target (its backslashes taken out, where it holds
// no wildcard), or the directory of a pattern ("." for none).
std::string target_looked_at(const std::string& target);
// Reads the target for many sources or one, as look found it. Returns 0, or -1 with the
// reason it can't serve ("no such directory").
int plan_target(const std::string& target, bool many, const TargetLook& look, TargetPlan* plan, std::string* reason);
// The path one source goes to. Returns 0, or -1 when the pattern gives it no name.
int target_path(const TargetPlan& plan, const Found& source, std::string* path);
// The part of path between the operand's directory and its last part: "a/b" of "src/a/b/x.txt".
std::string place_below(const std::string& operand, const std::string& path);

/*
 * Turns the target as typed into a plan, then gives each source its path by that plan. The caller
 * looks at the name target_looked_at returns and hands the result to plan_target, whose plan
 * target_path then reads for each source. Nothing here touches the file system or keeps state
 * between calls.
 */
#include "worker/copy_target.h"

#include <cerrno>
#include <sys/stat.h>

#include "worker/paths.h"
#include "worker/report.h"
#include "worker/wildcards.h"

bool target_takes_many(const Job& job) {
    bool many = job_has(job, SWITCH_SUBDIRS) || job.operands.size() > 1;
    for (const std::string& operand : job.operands) {
        // Only the last part counts, and a wildcard there means many even if it matches one file.
        std::string dir, last;
        split_path(operand, &dir, &last);
        many = many || has_wildcards(last);
    }
    return many;
}

std::string target_looked_at(const std::string& target) {
    std::string dir, last;
    split_path(target, &dir, &last);
    return !has_wildcards(last) ? literal_path(target) : dir.empty() ? std::string(".") : dir;
}

int plan_target(const std::string& target, bool many, const TargetLook& look, TargetPlan* plan, std::string* reason) {
    // a name without wildcards is the name it stands for, its backslashes taken out
    *plan = { .mode = TARGET_NAME, .path = literal_path(target), .dir = "", .pattern = "" };
    std::string last;
    split_path(target, &plan->dir, &last);
    bool pattern = has_wildcards(last);
    if (!look.err && S_ISDIR(look.mode)) {
        plan->mode = pattern ? TARGET_PATTERN : TARGET_DIR;
        plan->pattern = pattern ? last : "";
        return 0;
    }
    // one source may go to a name, new or not
    if (!pattern && !last.empty() && !many && (look.err == 0 || look.err == ENOENT)) return 0;
    // "e/" with one directory as the source, and no e: the new directory, as cp -r makes it
    if (last.empty() && !many && look.err == ENOENT && look.one_folder && !plan->dir.empty()) {
        // The mode stays TARGET_NAME, so the source becomes "e" itself, not an entry in it.
        plan->path = literal_path(plan->dir);
        return 0;
    }
    *reason = look.err == ENOENT ? "no such directory" : look.err ? reason_text(look.err) : "not a directory";
    return -1;
}

int target_path(const TargetPlan& plan, const Found& source, std::string* path) {
    std::string dir, name;
    split_path(source.path, &dir, &name);
    if (plan.mode == TARGET_NAME) *path = plan.path;
    if (plan.mode == TARGET_DIR) *path = join_path(plan.path, name);
    if (plan.mode != TARGET_PATTERN) return 0;
    std::string mapped;
    // On failure *path is left as it was.
    if (map_name(source.pattern, plan.pattern, name, &mapped) != 0) return -1;
    *path = join_path(plan.dir, mapped);
    return 0;
}

std::string place_below(const std::string& operand, const std::string& path) {
    std::string operand_dir, last, dir;
    split_path(operand, &operand_dir, &last);
    split_path(path, &dir, &last);
    if (operand_dir.empty()) return dir;
    // The slash after the directory is skipped too, unless it ends in one: "src" takes four
    // characters off "src/a", "/" one off "/a".
    size_t skip = operand_dir.size() + (operand_dir.back() == '/' ? 0 : 1);
    return dir.size() > skip ? dir.substr(skip) : "";
}

#include "worker/copy.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/match.h"
#include "worker/report.h"

namespace fs = std::filesystem;

namespace {

enum CopyKind { KIND_COPY, KIND_MOVE, KIND_UP };

struct KindWords {
    const char* verb;    // "copied"
    const char* onto;    // the refusal of a file onto itself
};

constexpr KindWords kind_words[] = {
    { "copied", "cannot copy a file onto itself" },
    { "moved",  "cannot move a file onto itself" },
    { "copied", "cannot copy a file onto itself" },
};

// Whether target may be written, and how. Returns 0 with *flags, or -1 when refused (reported).
int check_target(const std::string& source, const struct stat& source_st, const std::string& target,
                 int kind, const Job& job, int* flags) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        report_failed(target, reason_text(errno));
        return -1;
    }
    if (same_file(source_st, st)) {
        report_failed(source, kind_words[kind].onto);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        report_failed(target, "is a directory, not replaced");
        return -1;
    }
    if (is_read_only(st)) {
        report_failed(target, "read-only, not replaced");
        return -1;
    }
    if (kind != KIND_UP && !job_has(job, 'Y')) {
        int answer = ask_yes_no("Replace " + shown(target) + " (Y/N)?");
        if (answer <= 0) {
            report_failed(target, answer == 0 ? "exists, not replaced" : "exists, not replaced (no terminal to ask; /Y replaces)");
            return -1;
        }
    }
    *flags |= COPY_REPLACE;
    return 0;
}

// MOVE within one file system. Returns 0 when moved, 1 when the source must be copied, -1 failed.
int move_by_rename(const std::string& source, const std::string& target, int flags) {
    int renamed = flags & COPY_REPLACE ? rename(source.c_str(), target.c_str())
                                       : rename_no_replace(source.c_str(), target.c_str());
    if (renamed == 0) return 0;
    if (errno == EXDEV) return 1;
    report_failed(errno == EEXIST ? target : source, reason_text(errno));
    return -1;
}

void copy_one(const std::string& source, const std::string& target, int kind, const Job& job) {
    struct stat st;
    if (stat(source.c_str(), &st) != 0) return report_failed(source, reason_text(errno));
    if (S_ISDIR(st.st_mode)) return report_failed(source, kind == KIND_MOVE ? "is a directory, not moved" : "is a directory, not copied");
    if (!S_ISREG(st.st_mode)) return report_failed(source, "not a regular file");
    int flags = job_has(job, 'V') ? COPY_VERIFY : 0;
    if (check_target(source, st, target, kind, job, &flags) != 0) return;
    if (kind == KIND_MOVE) {
        int moved = move_by_rename(source, target, flags);
        if (moved < 0) return;
        if (moved == 0) return report_done("moved %s to %s", shown(source).c_str(), shown(target).c_str());
    }
    CopyFailure failure;
    if (copy_file_safely(source, target, flags, &failure) != 0)
        return report_failed(failure.at_target ? target : source, copy_failure_text(failure));
    if (kind == KIND_MOVE && unlink(source.c_str()) != 0)
        return report_failed(source, "copied to " + shown(target) + " but not removed: " + reason_text(errno));
    report_done("%s %s to %s", kind_words[kind].verb, shown(source).c_str(), shown(target).c_str());
}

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
int plan_target(const std::string& target, int source_count, TargetPlan* plan, std::string* reason) {
    *plan = { TARGET_NAME, target, "", "" };
    std::string last;
    split_path(target, &plan->dir, &last);
    struct stat st;
    if (has_wildcards(last)) {
        plan->mode = TARGET_PATTERN;
        plan->pattern = last;
        const std::string& dir = plan->dir.empty() ? std::string(".") : plan->dir;
        if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
        *reason = "the target's directory " + shown(dir) + " does not exist";
        return -1;
    }
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        plan->mode = TARGET_DIR;
        return 0;
    }
    if (!last.empty() && source_count == 1) return 0;
    *reason = "the target " + shown(target) + " is no directory";
    return -1;
}

// The path one source goes to. Returns 0, or -1 when the pattern gives it no name.
int target_path(const TargetPlan& plan, const Match& source, std::string* path) {
    std::string dir, name;
    split_path(source.path, &dir, &name);
    if (plan.mode == TARGET_NAME) *path = plan.path;
    if (plan.mode == TARGET_DIR) *path = join_path(plan.path, name);
    if (plan.mode != TARGET_PATTERN) return 0;
    std::string mapped;
    if (map_name(source.pattern, plan.pattern, name, &mapped) != 0) return -1;
    *path = join_path(plan.dir, mapped);
    return 0;
}

int copy_or_move(const Job& job, int kind) {
    std::vector<Match> sources;
    for (const std::string& operand : job.operands) expand_operand(operand, MATCH_FILES, false, &sources);
    TargetPlan plan;
    std::string reason;
    bool usable = sources.empty() || plan_target(job.target, int(sources.size()), &plan, &reason) == 0;
    for (const Match& source : sources) {
        std::string target;
        if (!usable) report_failed(source.path, reason);
        else if (target_path(plan, source, &target) != 0) report_failed(source.path, "the target " + shown(job.target) + " gives it no name");
        else copy_one(source.path, target, kind, job);
    }
    return report_close("file", "files", kind_words[kind].verb);
}

// The files of the current directory that UP offers, sorted; hidden ones stay out, as of "*".
std::vector<std::string> files_here() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(".", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code type_ec;
        if (name[0] != '.' && it->is_regular_file(type_ec)) names.push_back(name);
    }
    if (ec) report_failed(".", reason_text(ec.value()));
    std::sort(names.begin(), names.end());
    return names;
}

void update_directory(const std::string& dir, const std::vector<std::string>& names, const Job& job) {
    struct stat dir_st;
    if (stat(dir.c_str(), &dir_st) != 0) return report_failed(dir, reason_text(errno));
    if (!S_ISDIR(dir_st.st_mode)) return report_failed(dir, "not a directory");
    for (const std::string& name : names) {
        std::string target = join_path(dir, name);
        struct stat source_st, target_st;
        if (stat(name.c_str(), &source_st) != 0) {
            report_failed(name, reason_text(errno));
            continue;
        }
        bool present = stat(target.c_str(), &target_st) == 0;
        bool wanted = present ? S_ISREG(target_st.st_mode) && !same_file(source_st, target_st) &&
                                    older_than(target_st, source_st)
                              : errno == ENOENT && job_has(job, 'A');
        if (wanted) copy_one(name, target, KIND_UP, job);
    }
}

}  // namespace

int run_copy(const Job& job) { return copy_or_move(job, KIND_COPY); }

int run_move(const Job& job) { return copy_or_move(job, KIND_MOVE); }

int run_up(const Job& job) {
    std::vector<Match> dirs;
    for (const std::string& operand : job.operands) expand_operand(operand, MATCH_DIRS, false, &dirs);
    std::vector<std::string> names = files_here();
    for (const Match& dir : dirs) update_directory(dir.path, names, job);
    return report_close("file", "files", "copied");
}

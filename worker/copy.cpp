#include "worker/copy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/match.h"
#include "worker/report.h"
#include "worker/walk.h"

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

// Where one source goes: a name in an open directory (AT_FDCWD: a path as typed).
struct Target {
    int at;
    std::string name;
    std::string path;      // as shown
    bool typed = false;    // a name in an open directory that stands for the path as typed: followed
    bool in_new_dir = false;   // in a directory this job has just made: nothing there to replace
    bool in_jobs_own = false;  // in a directory this job moved here whole: all there is the job's own
};

// The files this job has written, which it never replaces (two sources of one name).
std::vector<std::pair<dev_t, ino_t>> written;

bool written_by_job(const struct stat& st) {
    return std::find(written.begin(), written.end(), std::pair(st.st_dev, st.st_ino)) != written.end();
}

void note_written(const struct stat& st) { written.emplace_back(st.st_dev, st.st_ino); }

void note_written(const Target& target) {
    struct stat st;
    if (fstatat(target.at, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) note_written(st);
}

// Whether target may be written, and how. Returns 0 with *flags, or -1 when refused (reported).
int check_target(const std::string& source, const struct stat& source_st, const Target& target,
                 int kind, const Job& job, int* flags) {
    struct stat st;
    if (fstatat(target.at, target.name.c_str(), &st, target.at == AT_FDCWD || target.typed ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return 0;
        report_failed(target.path, reason_text(errno));
        return -1;
    }
    const char* refusal = same_file(source_st, st) ? kind_words[kind].onto
                        : S_ISDIR(st.st_mode)      ? "is a directory, not replaced"
                        : written_by_job(st) || target.in_jobs_own ? "just written by this job, not replaced"
                        : is_read_only(st)         ? "read-only, not replaced"
                                                   : nullptr;
    if (refusal) {
        report_failed(same_file(source_st, st) ? source : target.path, refusal);
        return -1;
    }
    if (kind != KIND_UP && !job_has(job, 'Y')) {
        int answer = ask_yes_no("Replace " + shown(target.path) + " (Y/N)?");
        if (answer == 0) report_skipped(target.path, "exists, not replaced");
        if (answer < 0) report_failed(target.path, "exists, not replaced (no terminal to ask; /Y replaces)");
        if (answer <= 0) return -1;
    }
    *flags |= COPY_REPLACE;
    return 0;
}

// What one copy reads: a name in an open directory (AT_FDCWD: a path as typed). Within a
// tree, a symbolic link is the entry itself; a name as typed is followed.
struct Source {
    int at;
    std::string name;
    std::string path;   // as shown
    bool in_tree;
};

// MOVE within one file system. Returns 0 when moved, 1 when the source must be copied, -1 failed.
int move_by_rename(const Source& source, const Target& target, int flags) {
    const char* from = source.name.c_str();
    const char* to = target.name.c_str();
    int renamed = flags & COPY_REPLACE ? renameat(source.at, from, target.at, to)
                                       : rename_no_replace_at(source.at, from, target.at, to);
    if (renamed == 0) return 0;
    if (errno == EXDEV) return 1;
    report_failed(errno == EEXIST ? target.path : source.path, reason_text(errno));
    return -1;
}

// Writes target as a copy of the symbolic link source: what it says, never what it leads
// to. Returns 0, or -1 with *failure.
int copy_link(const Source& source, const struct stat& st, const Target& target, int flags, CopyFailure* failure) {
    std::string text(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t length = readlinkat(source.at, source.name.c_str(), text.data(), text.size());
    *failure = { errno, false };
    if (length < 0) return -1;
    text.resize(size_t(length));
    *failure = { 0, true };
    if ((flags & COPY_REPLACE) && unlinkat(target.at, target.name.c_str(), 0) != 0) failure->err = errno;
    else if (symlinkat(text.c_str(), target.at, target.name.c_str()) != 0) failure->err = errno;
    return failure->err ? -1 : 0;
}

// Copies (or moves) one file; within a tree a symbolic link is copied as a link. Inside a
// tree that MOVE copies, quiet: only failures are told, and the source stays until the
// whole tree is copied.
// known: the source's stat when the caller has it already; in a new directory its type alone
// will do, as no target is there to be compared with it.
void copy_one(const Source& source, const Target& target, int kind, const Job& job, bool quiet = false,
              const struct stat* known = nullptr) {
    struct stat st;
    const std::string& from = source.path;
    const std::string& to = target.path;
    if (known) st = *known;
    else if (fstatat(source.at, source.name.c_str(), &st, source.in_tree ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return report_failed(from, reason_text(errno));
    bool link = S_ISLNK(st.st_mode);
    if (!link && !S_ISREG(st.st_mode)) return report_failed(from, source.in_tree ? "not a regular file, not copied" : "not a regular file");
    int flags = job_has(job, 'V') && !link ? COPY_VERIFY : 0;
    // in a new directory the link that puts a copy in place refuses a name that came meanwhile
    if (!target.in_new_dir && check_target(from, st, target, kind, job, &flags) != 0) return;
    // a new target asks no question, so the source was seen a moment ago; after a question
    // it is looked at again before it is opened
    if (!(flags & COPY_REPLACE)) flags |= COPY_SOURCE_SEEN;
    if (kind == KIND_MOVE && !quiet) {
        int moved = move_by_rename(source, target, flags);
        if (moved < 0) return;
        if (moved == 0) {
            note_written(target);
            return report_done("moved %s to %s", shown(from).c_str(), shown(to).c_str());
        }
    }
    CopyFailure failure;
    struct stat made;
    if (link ? copy_link(source, st, target, flags, &failure) != 0
             : copy_file_at(source.at, source.name, target.at, target.name, flags, &failure, &made) != 0)
        return report_failed(failure.at_target ? to : from, copy_failure_text(failure));
    if (link) note_written(target);
    else note_written(made);
    if (quiet) return;
    if (kind == KIND_MOVE && unlinkat(source.at, source.name.c_str(), 0) != 0)
        return report_failed(from, "copied to " + shown(to) + " but not removed: " + reason_text(errno));
    report_done("%s %s to %s", kind_words[kind].verb, shown(from).c_str(), shown(to).c_str());
}

enum TargetMode {
    TARGET_DIR,       // into an existing directory, under the source's name
    TARGET_NAME,      // one source to this name
    TARGET_PATTERN,   // each source to the name the pattern gives it
};

struct TargetPlan {
    int mode = TARGET_NAME;
    std::string path;      // the target as typed
    std::string dir;       // TARGET_PATTERN: the directory part
    std::string pattern;   // TARGET_PATTERN: the last part
    int dir_fd = -1;       // TARGET_DIR: the directory, open for the whole job
};

// Reads the target for source_count sources. Returns 0, or -1 with the name that can't
// serve and the reason ("backup", "no such directory").
int plan_target(const std::string& target, int source_count, TargetPlan* plan, std::string* where, std::string* reason) {
    *plan = { TARGET_NAME, target, "", "" };
    std::string last;
    split_path(target, &plan->dir, &last);
    struct stat st;
    bool pattern = has_wildcards(last);
    *where = !pattern ? target : plan->dir.empty() ? std::string(".") : plan->dir;
    int found = stat(where->c_str(), &st) == 0 ? 0 : errno;
    if (!found && S_ISDIR(st.st_mode)) {
        plan->mode = pattern ? TARGET_PATTERN : TARGET_DIR;
        plan->pattern = pattern ? last : "";
        return 0;
    }
    // one source may go to a name, new or not
    if (!pattern && !last.empty() && source_count == 1 && (found == 0 || found == ENOENT)) return 0;
    *reason = found == ENOENT ? "no such directory" : found ? reason_text(found) : "not a directory";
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

// Whether the directory dir holds the directory source, or is it: a tree copied there
// would copy itself.
bool is_inside(const std::string& dir, const std::string& source) {
    char* inner = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
    char* outer = realpath(source.c_str(), nullptr);
    size_t length = outer ? strlen(outer) : 0;
    bool inside = inner && outer &&
                  (strcmp(outer, "/") == 0 || (strncmp(inner, outer, length) == 0 && (inner[length] == '\0' || inner[length] == '/')));
    free(inner);
    free(outer);
    return inside;
}

// The target side of a tree copy, level by level as the walk goes down.
struct TreeLevel {
    int fd;                // -1: the directory could not be made; what it would hold is passed over
    std::string path;      // as shown
    struct stat source;    // the source directory, whose permissions and times it gets at the end
    bool made = false;     // made by this job, so empty but for what the job puts there
    bool jobs_own = false; // moved here whole by this job, with all it holds
    std::set<std::string> made_subdirs;   // the directories made in it, before the walk enters them
};

// Makes directory name in at, or takes the one there. Returns it open, or -1 (reported);
// *made tells whether it was made here.
int make_target_dir(int at, const std::string& name, const std::string& path, bool* made) {
    *made = mkdirat(at, name.c_str(), 0700) == 0;
    if (!*made && errno != EEXIST) {
        report_failed(path, reason_text(errno));
        return -1;
    }
    int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) report_failed(path, errno == ENOTDIR || errno == ELOOP ? "exists and is no directory, not replaced" : reason_text(errno));
    return fd;
}

// Gives a copied directory its source's permissions and times, now that it is filled.
void finish_target_dir(const TreeLevel& level) {
    if (level.fd < 0) return;
    struct timespec times[2] = { level.source.st_atim, level.source.st_mtim };
    if (fchmod(level.fd, level.source.st_mode & 07777) != 0 || futimens(level.fd, times) != 0)
        report_failed(level.path, reason_text(errno));
    close(level.fd);
}

// Copies the directory open as fd (the walk takes it) to target, with all it holds; quiet
// as copy_one. Returns the number of failures.
int copy_tree(const Source& source, int fd, const struct stat& st, const Target& target, int kind, const Job& job,
              bool quiet) {
    int failures = report_failures();
    bool made;
    int top = make_target_dir(target.at, target.name, target.path, &made);
    struct stat top_st;
    bool jobs_own = top >= 0 && !made && fstat(top, &top_st) == 0 && written_by_job(top_st);
    std::vector<TreeLevel> levels{ { top, target.path, st, made, jobs_own, {} } };
    Walk walk;
    if (levels[0].fd < 0) close(fd);
    // the entries' types are enough where nothing is there to replace; elsewhere each
    // source is looked at before its target
    if (levels[0].fd < 0 || walk_start(&walk, fd, source.path, WALK_RECURSIVE | WALK_COUNTED | WALK_TYPES) != 0) {
        finish_target_dir(levels[0]);
        return report_failures() - failures + (levels[0].fd < 0 ? 0 : 1);
    }
    for (int step; (step = walk_next(&walk)) != WALK_END;) {
        const WalkItem& item = walk.item;
        TreeLevel& level = levels[size_t(item.depth)];
        int here = level.fd;
        std::string path = join_path(level.path, item.name);
        if (step == WALK_ENTER) {
            int sub = here < 0 ? -1 : openat(here, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            bool sub_made = sub >= 0 && level.made_subdirs.count(item.name) > 0;
            // a directory that came with one moved here whole is the job's own as well
            levels.push_back({ sub, path, item.st, sub_made, level.jobs_own && !sub_made, {} });
        } else if (step == WALK_LEAVE) {
            finish_target_dir(levels.back());
            levels.pop_back();
        } else if (here >= 0 && S_ISDIR(item.st.st_mode)) {
            int sub = make_target_dir(here, item.name, path, &made);
            if (sub >= 0 && made) level.made_subdirs.insert(item.name);
            if (sub >= 0) close(sub);
        } else if (here >= 0) {
            Target to{ here, item.name, path };
            to.in_new_dir = level.made;
            to.in_jobs_own = level.jobs_own;
            copy_one({ item.at, item.name, item.path, true }, to, kind, job, quiet, level.made ? &item.st : nullptr);
        }
    }
    // a walk cut short leaves levels below the top
    while (!levels.empty()) {
        finish_target_dir(levels.back());
        levels.pop_back();
    }
    return report_failures() - failures;
}

// COPY or MOVE of a directory the user named, into target_dir. MOVE renames it where it
// can; else it copies the whole tree and removes the source only once all of it is copied.
void copy_directory(const Source& source, const Target& target, const std::string& target_dir, int kind, const Job& job) {
    const char* what = kind == KIND_MOVE ? "moved" : "copied";
    if (is_inside(target_dir, source.path))
        return report_failed(source.path, std::string("a directory is never ") + what + " into itself");
    if (kind == KIND_MOVE) {
        if (rename_no_replace_at(AT_FDCWD, source.name.c_str(), target.at, target.name.c_str()) == 0) {
            // a second tree of the same name merges into it, but never replaces what it holds
            note_written(target);
            return report_done("moved %s to %s", shown(source.path).c_str(), shown(target.path).c_str());
        }
        if (errno != EXDEV && errno != EEXIST) return report_failed(source.path, reason_text(errno));
    }
    int fd = open_named_directory(source.name);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return report_failed(source.path, reason_text(errno));
    }
    int failed = copy_tree(source, fd, st, target, kind, job, kind == KIND_MOVE);
    if (kind != KIND_MOVE) return;
    if (failed > 0) return report_failed(source.path, "not moved: its copy is not complete, so it stays");
    // only the tree that was copied goes: one put in its place meanwhile stays
    int tree = open(source.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat now;
    if (tree >= 0 && (fstat(tree, &now) != 0 || !same_file(now, st))) {
        close(tree);
        return report_failed(source.path, "changed while it was copied, not removed");
    }
    if (tree < 0 || remove_tree_at(AT_FDCWD, source.name, tree, source.path) != 0)
        return report_failed(source.path, "copied to " + shown(target.path) + " but not completely removed");
    report_done("moved %s to %s", shown(source.path).c_str(), shown(target.path).c_str());
}

// The directory /S made last for a source's place under the target.
std::string made_last;

// Makes the directories of path that are not there yet. Returns 0, or -1 (reported).
int make_dirs(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            report_failed(part, reason_text(errno));
            return -1;
        }
        if (slash == std::string::npos) return 0;
    }
}

// One source of COPY or MOVE, to where the plan puts it; with /S under the directories of
// its place below the operand's directory (below, "" at the top). known: the source's stat
// when the walk that found it has it.
void copy_source(const Source& source, const Match& match, const std::string& below, const TargetPlan& plan,
                 int kind, const Job& job, const struct stat* known = nullptr) {
    Match placed = match;
    std::string target, target_dir;
    if (target_path(plan, placed, &target) != 0)
        return report_failed(source.path, "the target " + shown(plan.path) + " gives it no name");
    std::string dir, name;
    split_path(target, &dir, &name);
    if (!below.empty()) {
        dir = join_path(dir, below);
        target = join_path(dir, name);
        // the files of one directory come one after another: its place is made once
        if (dir != made_last && make_dirs(dir) != 0) return;
        made_last = dir;
    }
    struct stat st;
    if (known) st = *known;
    else if (fstatat(source.at, source.name.c_str(), &st, source.in_tree ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return report_failed(source.path, reason_text(errno));
    // into the target directory opened once, by name; else by the path
    Target to = below.empty() && plan.dir_fd >= 0 ? Target{ plan.dir_fd, name, target, true } : Target{ AT_FDCWD, target, target };
    if (!source.in_tree && S_ISDIR(st.st_mode)) return copy_directory(source, to, dir, kind, job);
    copy_one(source, to, kind, job, false, &st);
}

// The part of path between the operand's directory and its last part: "a/b" of "src/a/b/x.txt".
std::string place_below(const std::string& operand, const std::string& path) {
    std::string operand_dir, last, dir;
    split_path(operand, &operand_dir, &last);
    split_path(path, &dir, &last);
    if (operand_dir.empty()) return dir;
    size_t skip = operand_dir.size() + (operand_dir.back() == '/' ? 0 : 1);
    return dir.size() > skip ? dir.substr(skip) : "";
}

int copy_or_move(const Job& job, int kind) {
    written.clear();
    made_last.clear();
    bool below = job_has(job, 'S');
    std::vector<Match> sources;
    if (!below)
        for (const std::string& operand : job.operands) expand_operand(operand, MATCH_FILES, false, &sources);
    TargetPlan plan;
    std::string where, reason;
    // with /S the sources are many, and only found as the copy goes
    if ((below || !sources.empty()) && plan_target(job.target, below ? 2 : int(sources.size()), &plan, &where, &reason) != 0) {
        report_failed(where, reason);
        return report_close("file", "files", kind_words[kind].verb);
    }
    if (plan.mode == TARGET_DIR && (plan.dir_fd = open_named_directory(plan.path)) < 0) {
        report_failed(plan.path, reason_text(errno));
        return report_close("file", "files", kind_words[kind].verb);
    }
    for (Match& source : sources) {
        // "d/" names the directory d, which keeps its name in the target
        while (source.path.size() > 1 && source.path.back() == '/') source.path.pop_back();
        copy_source({ AT_FDCWD, source.path, source.path, false }, source, "", plan, kind, job);
    }
    if (below) {
        OperandWalk ow;
        operands_start(&ow, job.operands, MATCH_FILES, true);
        for (Found found; operand_next(&ow, &found) == 0;)
            copy_source({ found.at, found.name, found.path, found.in_walk }, { found.path, found.pattern },
                        place_below(ow.operand, found.path), plan, kind, job, found.in_walk ? &found.st : nullptr);
    }
    if (plan.dir_fd >= 0) close(plan.dir_fd);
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
    // every copy goes into the directory opened here, whatever its name leads to later
    int dir_fd = open_named_directory(dir);
    if (dir_fd < 0) return report_failed(dir, errno == ENOTDIR ? "not a directory" : reason_text(errno));
    for (const std::string& name : names) {
        struct stat source_st, target_st;
        if (stat(name.c_str(), &source_st) != 0) {
            report_failed(name, reason_text(errno));
            continue;
        }
        bool present = fstatat(dir_fd, name.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0;
        bool wanted = present ? S_ISREG(target_st.st_mode) && !same_file(source_st, target_st) &&
                                    older_than(target_st, source_st)
                              : errno == ENOENT && job_has(job, 'A');
        if (wanted) copy_one({ AT_FDCWD, name, name, false }, { dir_fd, name, join_path(dir, name) }, KIND_UP, job, false, &source_st);
    }
    close(dir_fd);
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

#include "worker/copy_item.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/copy_file.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/paths.h"
#include "worker/report.h"

namespace {

struct KindWords {
    const char* verb;    // "copied"
    const char* onto;    // the refusal of a file onto itself
};

// The items of this job read back after they were written (/V), on its threads too.
std::atomic<int> verified_count{ 0 };
// The replace question of this job answered A: yes to it and to every later one.
std::atomic<bool> replace_all{ false };

// By CopyKind.
constexpr KindWords kind_words[] = {
    { "copied", "cannot copy a file onto itself" },
    { "moved",  "cannot move a file onto itself" },
    { "copied", "cannot copy a file onto itself" },
    { "moved",  "cannot move a file onto itself" },
};

// Whether the target st is the source itself, or a symbolic link to it.
bool onto_itself(const struct stat& source_st, const Target& target, const struct stat& st) {
    struct stat followed;
    if (same_file(source_st, st)) return true;
    return S_ISLNK(st.st_mode) && fstatat(target.place.dir, target.name.c_str(), &followed, 0) == 0 &&
           same_file(source_st, followed);
}

// Whether target may be written, and how. A symbolic link in the target's place is judged
// as itself, since it is what a copy replaces; what it leads to is never written.
// Returns 0 with *flags, or -1 when refused (reported).
int check_target(const std::string& source, const struct stat& source_st, const Target& target,
                 int kind, const Job& job, int* flags) {
    struct stat st;
    if (fstatat(target.place.dir, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return 0;
        report_failed(target.path, reason_text(errno));
        return -1;
    }
    bool itself = onto_itself(source_st, target, st);
    const char* refusal = itself ? kind_words[kind].onto
                        : S_ISDIR(st.st_mode)      ? "is a directory, not replaced"
                        : copy_written_by_job(st) || target.place.jobs_own ? "just written by this job, not replaced"
                        : nullptr;
    // /N: an existing file is left as it is, as though the answer were no; read-only or not
    bool never = !refusal && kind != KIND_UP && job_has(job, SWITCH_NEVER);
    if (!refusal && !never && is_read_only(st)) refusal = "read-only, not replaced";
    if (refusal) {
        report_failed(itself ? source : target.path, refusal);
        return -1;
    }
    if (kind != KIND_UP && !job_has(job, SWITCH_YES) && !replace_all) {
        int answer = never ? 0 : ask_yes_no_all("Replace " + escape_name(target.path) + " (Y/N/A)?");
        if (answer == 0) report_skipped(target.path, "exists, not replaced");
        if (answer < 0) report_failed(target.path, std::string("exists, not replaced") + ASK_NO_TERMINAL_YES);
        if (answer <= 0) return -1;
        if (answer == ASK_ALL) replace_all = true;
    }
    *flags |= COPY_REPLACE;
    return 0;
}

// A failure told; copy_one's result for it.
int told_failure(const std::string& name, const std::string& reason) {
    report_failed(name, reason);
    return 0;
}

// A name the place's names, read as it was opened, did not hold, and that another process
// took since: no failure of the job's, but the job's own thread's to ask about.
bool taken_meanwhile(const Target& target, int err) { return err == EEXIST && target.place.names == PLACE_NAMES_READ; }

// MOVE within one file system. Returns 0 when moved, 1 when the source must be copied,
// COPY_NAME_TAKEN (unreported), or -1 failed.
int move_by_rename(const Source& source, const Target& target, int flags) {
    const char* from = source.name.c_str();
    const char* to = target.name.c_str();
    int renamed = flags & COPY_REPLACE ? renameat(source.at, from, target.place.dir, to)
                                       : rename_no_replace_at(source.at, from, target.place.dir, to);
    if (renamed == 0) return 0;
    int err = errno;
    if (err == EXDEV) return 1;
    if (taken_meanwhile(target, err)) return COPY_NAME_TAKEN;
    report_failed(copy_refused_name(source.path, target, err), reason_text(err));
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
    if ((flags & COPY_REPLACE) && unlinkat(target.place.dir, target.name.c_str(), 0) != 0) failure->err = errno;
    else if (symlinkat(text.c_str(), target.place.dir, target.name.c_str()) != 0) failure->err = errno;
    return failure->err ? -1 : 0;
}

// Makes target anew as the FIFO, socket or device file source is, never opening it, with its
// permissions (never a set-ID bit) and times. Returns 0, or -1 with *failure: a device file
// where the user may make none is EPERM.
int copy_special(const Source& source, const Target& target, int flags, CopyFailure* failure) {
    struct stat st;
    int dir = target.place.dir;
    const char* name = target.name.c_str();
    *failure = { 0, false };
    if (fstatat(source.at, source.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failure->err = errno, -1;
    if (!copy_made_anew(st)) return failure->err = EINVAL, -1;
    struct timespec times[2] = { st.st_atim, st.st_mtim };
    *failure = { 0, true };
    if ((flags & COPY_REPLACE) && unlinkat(dir, name, 0) != 0) failure->err = errno;
    else if (mknodat(dir, name, (st.st_mode & S_IFMT) | S_IRUSR | S_IWUSR, st.st_rdev) != 0) failure->err = errno;
    else if (change_mode_at(dir, name, st.st_mode & 01777, AT_SYMLINK_NOFOLLOW) != 0 ||
             utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW) != 0)
        failure->err = errno;
    return failure->err ? -1 : 0;
}

}  // namespace

bool copy_made_anew(const struct stat& st) {
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
}

void copy_report_done(int kind, bool verified, const std::string& from, const std::string& to) {
    verified_count += verified;
    report_done("%s%s %s to %s", kind_words[kind].verb, verified ? " and verified" : "", escape_name(from).c_str(),
                escape_name(to).c_str());
}

int copy_close(int kind, const Job& job) {
    int verified = verified_count;
    verified_count = 0;
    replace_all = false;
    std::string verb = kind_words[kind].verb;
    int done = report_done_count();
    // with nothing copied there is nothing to say of reading back
    if (!job_has(job, SWITCH_VERIFY) || done == 0) return report_close("file", "files", verb.c_str());
    if (verified == done) return report_close("file", "files", (verb + " and verified").c_str());
    return report_close("file", "files", verb.c_str(), std::to_string(verified) + " verified");
}

const std::string& copy_refused_name(const std::string& source_path, const Target& target, int err) {
    if (err == EEXIST) return target.path;
    if (err != EACCES && err != EPERM && err != EROFS) return source_path;
    std::string dir, last;
    split_path(target.name, &dir, &last);
    bool writable = faccessat(target.place.dir, dir.empty() ? "." : dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    return writable ? source_path : target.path;
}

int copy_one(const Source& source, const Target& target, int kind, const Job& job, const struct stat* seen) {
    struct stat st;
    const std::string& from = source.path;
    const std::string& to = target.path;
    if (seen) st = *seen;
    else if (fstatat(source.at, source.name.c_str(), &st, source.in_tree ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return told_failure(from, reason_text(errno));
    bool link = S_ISLNK(st.st_mode);
    // a FIFO, socket or device file met in a tree is made anew, as cp -R makes it; named, it is refused
    bool special = source.in_tree && copy_made_anew(st);
    if (!link && !special && !S_ISREG(st.st_mode))
        return told_failure(from, source.in_tree ? "not a regular file, not copied" : "not a regular file");
    int flags = (job_has(job, SWITCH_VERIFY) && !link && !special ? COPY_VERIFY : 0) | (source.links_kept ? COPY_ONE_LINK : 0);
    // in a new directory, or one whose names were read before the job gave it a free one,
    // the link that puts a copy in place refuses a name that came meanwhile
    bool free = target.place.made || target.place.names == PLACE_NAMES_READ;
    if (!free && check_target(from, st, target, kind, job, &flags) != 0) return 0;
    if (kind == KIND_MOVE) {
        int moved = move_by_rename(source, target, flags);
        if (moved < 0 || moved == COPY_NAME_TAKEN) return moved < 0 ? 0 : moved;
        if (moved == 0) {
            copy_note_file_written_at(target.place, target.name);
            copy_report_done(KIND_MOVE, false, from, to);
            return 0;
        }
    }
    CopyFailure failure;
    struct stat made;
    // a new target asks no question, so the source was seen a moment ago; after a question
    // it is looked at again before it is opened
    int copied = link      ? copy_link(source, st, target, flags, &failure)
                 : special ? copy_special(source, target, flags, &failure)
                           : copy_file_at(source.at, source.name, flags & COPY_REPLACE ? nullptr : &st, target.place,
                                          target.name, flags, &failure, &made);
    if (copied == COPY_LINKS_LEFT) return COPY_LINKED;
    if (copied != 0)
        return failure.at_target && taken_meanwhile(target, failure.err)
                   ? COPY_NAME_TAKEN
                   : told_failure(failure.at_target ? to : from, copy_failure_text(failure));
    if (link || special) copy_note_file_written_at(target.place, target.name);
    else copy_note_file_written(target.place, made);
    if (kind == KIND_MOVED_TREE) return 0;
    if (kind == KIND_MOVE && unlinkat(source.at, source.name.c_str(), 0) != 0)
        return told_failure(from, "copied to " + escape_name(to) + " but not removed: " + reason_text(errno));
    copy_report_done(kind, flags & COPY_VERIFY, from, to);
    return 0;
}

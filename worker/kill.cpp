#include "worker/kill.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/paths.h"
#include "worker/remove_tree.h"
#include "worker/report.h"
#include "worker/walk.h"

namespace {

constexpr int KILL_ALLOWED = 0;
constexpr int KILL_ROOT = 1;          // the root directory
constexpr int KILL_HOLDS_CWD = 2;     // the current directory, or one that holds it
constexpr int KILL_HOME = 3;          // the home directory, or one that holds it

// By KILL_ refusal.
constexpr const char* kill_refusals[] = {
    "",
    "is the root directory, not removed",
    "is or holds the current directory, not removed",
    "is or holds the home directory, not removed",
};

// "d/", "d//" name the same directory as "d"; the slash would also follow a link.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Whether the directory dir is the one open as fd or holds it: climbs from there to the
// root by "..", comparing device and inode, so no path is resolved. Closes fd.
bool holds(const struct stat& dir, int fd) {
    while (fd >= 0) {
        struct stat st, up_st;
        bool found = fstat(fd, &st) == 0 && same_file(st, dir);
        int up = found ? -1 : openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        if (found) return true;
        // the root is its own ".."
        if (up >= 0 && fstat(up, &up_st) == 0 && same_file(up_st, st)) {
            close(up);
            return false;
        }
        fd = up;
    }
    return false;
}

// The directory KILL is to remove: open, with the directory that holds it.
struct KillTarget {
    int parent;          // -1 for the root, which has none
    std::string name;    // in parent
    int fd;
    struct stat st;
};

// Opens the directory path names without following a link in its last part. A name that
// ends in "." or ".." is taken as the directory it leads to. Returns 0, or -1 with errno.
int open_kill_target(const std::string& path, KillTarget* target) {
    std::string dir;
    split_path(path, &dir, &target->name);
    if (target->name.empty() || target->name == "." || target->name == "..") {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved) return -1;
        split_path(resolved, &dir, &target->name);
        free(resolved);
    }
    target->parent = target->name.empty() ? -1 : open_named_directory(dir);
    if (!target->name.empty() && target->parent < 0) return -1;
    target->fd = target->name.empty() ? open_named_directory("/")
                                      : openat(target->parent, target->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (target->fd >= 0 && fstat(target->fd, &target->st) == 0) return 0;
    // one the user can't read is removed where it is empty: rmdir needs no read permission
    if (target->fd < 0 && errno == EACCES && target->parent >= 0 &&
        fstatat(target->parent, target->name.c_str(), &target->st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(target->st.st_mode))
        return 0;
    int err = errno;
    if (target->fd >= 0) close(target->fd);
    if (target->parent >= 0) close(target->parent);
    errno = err;
    return -1;
}

// KILL's question, and after the yes whether path still names what was asked about.
bool may_kill(const std::string& operand, const std::string& path, const struct stat& asked, const Job& job) {
    if (!job_has(job, SWITCH_YES)) {
        int answer = ask_yes_no("Remove " + escape_name(operand) + " and all it holds (Y/N)?");
        if (answer == 0) report_skipped(operand, "not removed");
        if (answer < 0) report_failed(operand, std::string("not removed") + ASK_NO_TERMINAL_YES);
        if (answer <= 0) return false;
    }
    struct stat now;
    if (lstat(path.c_str(), &now) == 0 && same_file(now, asked)) return true;
    report_failed(operand, "changed while the question was asked, not removed");
    return false;
}

// Whether KILL may remove the directory with this device and inode: it is judged as what a
// name leads to, through a symbolic link or "..". Returns KILL_ALLOWED or the refusal.
int kill_refusal(const struct stat& dir) {
    struct stat root;
    if (stat("/", &root) == 0 && same_file(root, dir)) return KILL_ROOT;
    if (holds(dir, open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) return KILL_HOLDS_CWD;
    const char* home = getenv("HOME");
    if (home && home[0] != '\0' && holds(dir, open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC))) return KILL_HOME;
    // the account's own home as well: HOME may be unset or name another folder
    const struct passwd* account = getpwuid(getuid());
    if (account && account->pw_dir && account->pw_dir[0] != '\0' &&
        holds(dir, open(account->pw_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)))
        return KILL_HOME;
    return KILL_ALLOWED;
}

// A link named is removed as the link itself, whatever it leads to (dangling, a directory,
// the root), and never entered.
void kill_link(const std::string& operand, const std::string& path, const struct stat& link_st, const Job& job) {
    if (!may_kill(operand, path, link_st, job)) return;
    if (unlink(path.c_str()) != 0) return report_failed(operand, reason_text(errno));
    report_done("removed the link %s", escape_name(operand).c_str());
}

// Removes the directory open as target.fd, and closes it; one that could not be opened
// to read (fd -1) goes where it is empty.
int kill_found(const std::string& path, const KillTarget& target) {
    if (target.fd >= 0) return remove_tree_at(target.parent, target.name, target.fd, path);
    if (unlinkat(target.parent, target.name.c_str(), AT_REMOVEDIR) == 0) return 0;
    report_problem(path, reason_text(errno == ENOTEMPTY || errno == EEXIST ? EACCES : errno));
    return -1;
}

// Refuses, asks, then removes the directory of target.
void kill_tree(const std::string& operand, const std::string& path, const KillTarget& target, const Job& job) {
    int refusal = kill_refusal(target.st);
    if (refusal > 0) report_failed(operand, kill_refusals[refusal]);
    if (refusal > 0 || !may_kill(operand, path, target.st, job)) {
        if (target.fd >= 0) close(target.fd);
        return;
    }
    int removed = kill_found(path, target);
    if (removed == 1) return report_failed(operand, "a mount point, emptied, not removed");
    if (removed != 0) return report_failed(operand, "not completely removed");
    report_done("removed %s", escape_name(operand).c_str());
}

// "lnk/" and "lnk/." name what the link leads to, not the link.
bool names_through(const std::string& operand) {
    return (operand.size() > 1 && operand.back() == '/') ||
           (operand.size() > 2 && operand.compare(operand.size() - 2, 2, "/.") == 0);
}

void kill_one(const std::string& operand, const Job& job) {
    std::string path = without_trailing_slashes(operand);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return report_failed(operand, reason_text(errno));
    if (S_ISLNK(st.st_mode) && !names_through(operand)) return kill_link(operand, path, st, job);
    // judged as the directory it leads to, found as "." of it is
    if (S_ISLNK(st.st_mode)) {
        path += "/.";
        if (stat(path.c_str(), &st) != 0) return report_failed(operand, reason_text(errno));
    }
    if (!S_ISDIR(st.st_mode)) return report_failed(operand, "not a directory");
    KillTarget target;
    if (open_kill_target(path, &target) != 0) return report_failed(operand, reason_text(errno));
    kill_tree(operand, path, target, job);
    if (target.parent >= 0) close(target.parent);
}

}  // namespace


int run_kill(const Job& job) {
    // every operand is read before any directory goes
    std::vector<std::string> dirs;
    OperandWalk ow;
    Found found;
    for (const std::string& operand : job.operands)
        for (operand_open(&ow, operand, MATCH_DIRS, false); operand_next(&ow, &found) == 0;) dirs.push_back(found.path);
    for (const std::string& dir : dirs) kill_one(dir, job);
    return report_close("directory", "directories", "removed");
}

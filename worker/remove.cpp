#include "worker/remove.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

constexpr const char* NO_TERMINAL = " (no terminal to ask; /Y answers yes)";

// The question of DEL * and DEL *.*; returns 1 when the files may go (a refusal is reported).
bool may_delete_all(const std::string& operand, const Job& job) {
    std::string dir, last;
    split_path(operand, &dir, &last);
    if ((last != "*" && last != "*.*") || job_has(job, 'Y')) return true;
    int answer = ask_yes_no("All files in directory will be deleted! Are you sure (Y/N)?");
    if (answer > 0) return true;
    report_failed(operand, std::string("nothing deleted") + (answer < 0 ? NO_TERMINAL : ""));
    return false;
}

void delete_one(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return report_failed(path, reason_text(errno));
    struct stat followed;
    bool dir = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && stat(path.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode));
    if (dir) return report_failed(path, "is a directory, not deleted (KILL removes directories)");
    if (!S_ISLNK(st.st_mode) && is_read_only(st)) return report_failed(path, "read-only, kept");
    if (unlink(path.c_str()) != 0) return report_failed(path, reason_text(errno));
    report_done("deleted %s", shown(path).c_str());
}

// "d/", "d//" name the same directory as "d"; the slash would also follow a link.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool is_within(const fs::path& inner, const fs::path& outer) {
    auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

// Whether KILL may remove dir, judged by canonical paths, so that a name through a symbolic
// link or ".." is judged as what it leads to. Returns KILL_ALLOWED or the refusal,
// or -1 with errno when dir can't be resolved; *resolved is the canonical path.
int kill_refusal(const std::string& dir, std::string* resolved) {
    std::error_code ec;
    fs::path target = fs::canonical(dir, ec);
    if (ec) {
        errno = ec.value();
        return -1;
    }
    *resolved = target.string();
    if (target == target.root_path()) return KILL_ROOT;
    fs::path here = fs::canonical(fs::current_path(ec), ec);
    if (!ec && is_within(here, target)) return KILL_HOLDS_CWD;
    const char* home_env = getenv("HOME");
    if (home_env && home_env[0] != '\0') {
        fs::path home = fs::canonical(home_env, ec);
        if (!ec && is_within(home, target)) return KILL_HOME;
    }
    return KILL_ALLOWED;
}

void kill_one(const std::string& operand, const Job& job) {
    std::string path = without_trailing_slashes(operand);
    struct stat st, followed;
    if (lstat(path.c_str(), &st) != 0) return report_failed(operand, reason_text(errno));
    bool link = S_ISLNK(st.st_mode);
    if (link ? stat(path.c_str(), &followed) != 0 || !S_ISDIR(followed.st_mode) : !S_ISDIR(st.st_mode))
        return report_failed(operand, "not a directory");
    std::string resolved;
    int refusal = kill_refusal(path, &resolved);
    if (refusal < 0) return report_failed(operand, reason_text(errno));
    if (refusal > 0) return report_failed(operand, kill_refusals[refusal]);
    if (!job_has(job, 'Y')) {
        int answer = ask_yes_no("Remove " + shown(operand) + " and all it holds (Y/N)?");
        if (answer <= 0) return report_failed(operand, std::string("not removed") + (answer < 0 ? NO_TERMINAL : ""));
    }
    if (link) {
        if (unlink(path.c_str()) != 0) return report_failed(operand, reason_text(errno));
        return report_done("removed the link %s", shown(operand).c_str());
    }
    if (remove_tree(resolved, path) != 0) return report_failed(operand, "not completely removed");
    report_done("removed %s", shown(operand).c_str());
}

}  // namespace

int run_del(const Job& job) {
    for (const std::string& operand : job.operands) {
        std::vector<Match> files;
        if (expand_operand(operand, MATCH_FILES, job_has(job, 'S'), &files) == 0) continue;
        if (!may_delete_all(operand, job)) continue;
        for (const Match& file : files) delete_one(file.path);
    }
    return report_close("file", "files", "deleted");
}

int run_kill(const Job& job) {
    std::vector<Match> dirs;
    for (const std::string& operand : job.operands) expand_operand(operand, MATCH_DIRS, false, &dirs);
    for (const Match& dir : dirs) kill_one(dir.path, job);
    return report_close("directory", "directories", "removed");
}

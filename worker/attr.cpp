#include "worker/attr.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "worker/ask.h"
#include "worker/cmdline.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/match.h"
#include "worker/report.h"

namespace {

// A name found while walking the subdirectories is changed as itself, never through a
// symbolic link; a name typed out, or found in the operand's own directory, as before.
int at_flags(const Found& file) { return file.in_walk ? AT_SYMLINK_NOFOLLOW : 0; }

// "RHD" with '-' for each attribute the file lacks: read-only, hidden (a name beginning
// with '.'), directory.
std::string attr_letters(const std::string& path, const struct stat& st) {
    std::string dir, name;
    split_path(path, &dir, &name);
    std::string letters = "---";
    if (is_read_only(st)) letters[0] = 'R';
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") letters[1] = 'H';
    if (S_ISDIR(st.st_mode)) letters[2] = 'D';
    return letters;
}

// The time /D and /T give, each part not given taken from now.
time_t job_new_time(const Job& job) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    if (job.has_date) {
        tm.tm_year = job.year - 1900;
        tm.tm_mon = job.month - 1;
        tm.tm_mday = job.day;
    }
    if (job.has_time) {
        tm.tm_hour = job.hour;
        tm.tm_min = job.minute;
        tm.tm_sec = job.second;
    }
    tm.tm_isdst = -1;
    return mktime(&tm);
}

void attr_one(const Found& file, int change) {
    struct stat st = file.st;
    if (!file.in_walk && fstatat(file.at, file.name.c_str(), &st, 0) != 0) return report_failed(file.path, reason_text(errno));
    if (change != 0 && S_ISLNK(st.st_mode)) return report_problem(file.path, "symbolic link, skipped");
    if (change != 0) {
        // +R takes writing away from everyone; -R gives it back to the owner
        mode_t mode = change > 0 ? st.st_mode & ~mode_t(0222) : st.st_mode | S_IWUSR;
        if (fchmodat(file.at, file.name.c_str(), mode & 07777, at_flags(file)) != 0) {
            if (errno == EOPNOTSUPP) return report_problem(file.path, "symbolic link, skipped");
            return report_failed(file.path, reason_text(errno));
        }
        st.st_mode = mode;
    }
    report_done("%s  %s", attr_letters(file.path, st).c_str(), shown(file.path).c_str());
}

std::string clock_text(time_t when) {
    struct tm tm;
    char text[32];
    localtime_r(&when, &tm);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// target is a name, or one written with the directory part of the source (checked before).
void ren_one(const Match& source, const std::string& target) {
    std::string dir, name, new_name, target_dir, target_name;
    split_path(source.path, &dir, &name);
    split_path(target, &target_dir, &target_name);
    if (!has_wildcards(target_name)) new_name = target_name;
    else if (map_name(source.pattern, target_name, name, &new_name) != 0)
        new_name.clear();
    if (new_name.empty()) return report_failed(source.path, "the new name " + shown(target) + " gives it no name");
    std::string new_path = join_path(dir, new_name);
    if (new_name == name) return report_failed(source.path, "already has that name");
    if (rename_no_replace(source.path.c_str(), new_path.c_str()) != 0) {
        if (errno == EEXIST) return report_failed(source.path, shown(new_path) + " already exists, not renamed");
        return report_failed(source.path, reason_text(errno));
    }
    report_done("renamed %s to %s", shown(source.path).c_str(), shown(new_path).c_str());
}

// Asks until the answer is a date or time, or empty (now). Returns 0, or -1 when there is no one to ask.
int ask_part(const char* question, const char* form, int (*read)(const char*, Job*), Job* job) {
    std::string answer;
    while (ask_text(question, &answer) == 0) {
        if (answer.empty() || read(answer.c_str(), job) == 0) return 0;
        report_problem("", "'" + answer + "' is no " + form);
    }
    return -1;
}

}  // namespace

int run_attr(const Job& job) {
    for (char letter : job.unsupported_attrs)
        report_failed("", std::string("attribute ") + letter + " is not supported on this system");
    bool changing = job.read_only_change != 0 || !job.unsupported_attrs.empty();
    if (!job.unsupported_attrs.empty() && job.read_only_change == 0) return report_close("file", "files", "changed");
    OperandWalk ow;
    operands_start(&ow, job.operands, MATCH_ANY, job_has(job, 'S'));
    for (Found file; operand_next(&ow, &file) == 0;) attr_one(file, job.read_only_change);
    return report_close("file", "files", changing ? "changed" : "listed");
}

int run_time(const Job& given) {
    Job job = given;
    // from the menu, which has no fields for them
    if (job_has(job, 'M') && !job.has_date && !job.has_time &&
        ask_part("New date (YYYY-MM-DD, Enter for today): ", "date (YYYY-MM-DD)", read_date, &job) == 0)
        ask_part("New time (HH:MM or HH:MM:SS, Enter for now): ", "time (HH:MM or HH:MM:SS)", read_clock, &job);
    time_t when = job_new_time(job);
    struct timespec times[2] = { { 0, UTIME_OMIT }, { when, 0 } };
    OperandWalk ow;
    operands_start(&ow, job.operands, MATCH_ANY, job_has(job, 'S'));
    for (Found file; operand_next(&ow, &file) == 0;) {
        if (utimensat(file.at, file.name.c_str(), times, at_flags(file)) != 0) report_failed(file.path, reason_text(errno));
        else report_done("set %s to %s", shown(file.path).c_str(), clock_text(when).c_str());
    }
    return report_close("file", "files", "changed");
}

int run_ren(const Job& job) {
    std::vector<Match> sources;
    for (const std::string& operand : job.operands) expand_operand(operand, MATCH_ANY, false, &sources);
    for (const Match& source : sources) ren_one(source, job.target);
    return report_close("file", "files", "renamed");
}

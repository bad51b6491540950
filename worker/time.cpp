#include "worker/time.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/batches.h"
#include "worker/dates.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/report.h"

namespace {

// A kept time this far or farther from the one asked is the end of the file system's range;
// nearer, it was rounded (FAT keeps every other second).
constexpr time_t ROUNDED_MOST = 24 * 60 * 60;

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

std::string clock_text(time_t when) {
    struct tm tm;
    char text[32];
    localtime_r(&when, &tm);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// The time a job sets, and how its lines show it: the same for every file (localtime_r's
// look at the time zone, under the C library's lock, is had once).
struct NewTime {
    time_t when;
    std::string shown;   // clock_text(when)
};

// Sets the file's time to the new one: BATCH_DONE with its line, which tells the time the
// file system kept, BATCH_FAILED with the reason, in *text, or BATCH_PASSED. A link named is
// followed through one open; one matched by a wildcard or met in a walk is passed over. A
// named file that was no link when it was looked at takes the walk's road, without the open.
int time_found(const Found& file, const NewTime& new_time, std::string* text) {
    time_t when = new_time.when;
    struct timespec times[2] = { { 0, UTIME_OMIT }, { when, 0 } };
    struct stat st;
    bool follow = file.named && S_ISLNK(file.st.st_mode);
    int followed = follow ? open_followed(file.at, file.name.c_str(), &st) : -1;
    if (follow && followed < 0) return *text = found_reason(file, errno), BATCH_FAILED;
    if (!file.named && S_ISLNK(file.st.st_mode)) return BATCH_PASSED;
    std::string by_descriptor = followed >= 0 ? descriptor_name(followed) : "";
    int at = followed >= 0 ? AT_FDCWD : file.at;
    const char* name = followed >= 0 ? by_descriptor.c_str() : file.name.c_str();
    // the entry found, never what a link swapped in since leads to
    int flags = followed >= 0 ? 0 : AT_SYMLINK_NOFOLLOW;
    int set = utimensat(at, name, times, flags);
    int err = errno;
    // what can't be read back was kept as asked, as far as anyone can tell
    if (set == 0 && (followed >= 0 ? fstat(followed, &st) : fstatat(at, name, &st, flags)) != 0) st.st_mtim = times[1];
    if (followed >= 0) close(followed);
    // a name the walk gave with its type alone and gone since: passed over, as the walk passes it
    if (set != 0 && err == ENOENT && !file.looked) return BATCH_PASSED;
    if (set != 0) return *text = reason_text(err), BATCH_FAILED;
    *text = "set ";
    escape_name_to(file.path, text);
    *text += " to ";
    *text += st.st_mtim.tv_sec == when ? new_time.shown : clock_text(st.st_mtim.tv_sec);
    *text += time_kept_words(when, st.st_mtim);
    return BATCH_DONE;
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

int run_time(const Job& given) {
    Job job = given;
    // from the menu, which has no fields for them
    if (job_has(job, SWITCH_MENU) && !job.has_date && !job.has_time &&
        ask_part("New date (YYYY-MM-DD, Enter for today): ", "date (YYYY-MM-DD)", read_date, &job) == 0)
        ask_part("New time (HH:MM or HH:MM:SS, Enter for now): ", "time (HH:MM or HH:MM:SS)", read_clock, &job);
    time_t when = job_new_time(job);
    NewTime new_time = { when, clock_text(when) };
    batches_each_name(job, BATCH_BRIEF, [&new_time](const Found& file, std::string* text) { return time_found(file, new_time, text); },
                      "moved while its files were being changed, left as it is", BATCH_BRIEF_AHEAD);
    return report_close("file", "files", "changed");
}

const char* time_kept_words(time_t asked, const struct timespec& kept) {
    if (kept.tv_sec == asked && kept.tv_nsec == 0) return "";
    time_t off = kept.tv_sec - asked;
    if (off < ROUNDED_MOST && off > -ROUNDED_MOST) return ", as near as this file system keeps";
    return off < 0 ? ", the latest this file system keeps" : ", the earliest this file system keeps";
}

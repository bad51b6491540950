#include "worker/time.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "worker/ask.h"
#include "worker/dates.h"
#include "worker/escape.h"
#include "worker/operands.h"
#include "worker/report.h"

namespace {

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
    struct timespec times[2] = { { 0, UTIME_OMIT }, { when, 0 } };
    OperandWalk ow;
    for (const std::string& operand : job.operands) {
        operand_open(&ow, operand, MATCH_ANY, job_has(job, SWITCH_SUBDIRS));
        for (Found file; operand_next(&ow, &file) == 0;) {
            if (utimensat(file.at, file.name.c_str(), times, found_at_flags(file)) != 0) report_failed(file.path, reason_text(errno));
            else report_done("set %s to %s", escape_name(file.path).c_str(), clock_text(when).c_str());
        }
    }
    return report_close("file", "files", "changed");
}

/*
 * Parses typed dates and times digit by digit at fixed offsets into a Job, whose number fields are
 * overwritten before the range checks; has_date and has_time are set only once all checks pass.
 */
#include "worker/dates.h"

#include <cctype>
#include <cstring>

namespace {

int read_digits(const char* text, int count, int* number) {
    *number = 0;
    for (int i = 0; i < count; i++) {
        // The terminating NUL is no digit, so a text that ends early stops here and nothing past
        // it is read.
        if (!isdigit((unsigned char)text[i])) return -1;
        *number = *number * 10 + (text[i] - '0');
    }
    return 0;
}

// month must be 1 to 12, since it indexes the table; February 1900 gives 28, February 2000 gives
// 29.
int days_in_month(int year, int month) {
    constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

int read_date(const char* text, Job* job) {
    if (strlen(text) != 10 || text[4] != '-' || text[7] != '-') return -1;
    if (read_digits(text, 4, &job->year) || read_digits(text + 5, 2, &job->month) ||
        read_digits(text + 8, 2, &job->day))
        return -1;
    if (job->year < 1900 || job->month < 1 || job->month > 12) return -1;
    if (job->day < 1 || job->day > days_in_month(job->year, job->month)) return -1;
    job->has_date = true;
    return 0;
}

int read_clock(const char* text, Job* job) {
    int hour_digits = text[0] != '\0' && text[1] == ':' ? 1 : 2;
    const char* rest = text + hour_digits;
    if (read_digits(text, hour_digits, &job->hour) || rest[0] != ':') return -1;
    if (read_digits(rest + 1, 2, &job->minute)) return -1;
    job->second = 0;
    // Both minute digits were found, so rest[3] is at worst the terminator.
    if (rest[3] == ':') {
        if (read_digits(rest + 4, 2, &job->second) || rest[6] != '\0') return -1;
    } else if (rest[3] != '\0') {
        return -1;
    }
    if (job->hour > 23 || job->minute > 59 || job->second > 59) return -1;
    job->has_time = true;
    return 0;
}

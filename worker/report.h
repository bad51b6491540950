#pragma once
// The worker's lines: items done on standard output, failures and refusals on
// standard error, and the closing count.
#include <cstdio>
#include <string>

// The two streams the lines go to (tests give their own); nullptr keeps stdout and stderr.
void report_to(FILE* out, FILE* err);
FILE* report_out();
// Starts a new job's count.
void report_reset();

// One item done: a line on the output, counted.
void report_done(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line of output that is no item of its own.
void report_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output made in pieces of about this size, each written with report_write.
constexpr size_t REPORT_PIECE = 128u << 10;
// Writes bytes to the output, then empties them (their room stays).
void report_write(std::string* bytes);
// An item done that has printed its own lines.
void report_count_done();
// "name: reason" on the error stream; report_failed counts a failed or refused item,
// report_problem only tells (a part of an item that fails as a whole). With no name, the reason alone.
void report_failed(const std::string& name, const std::string& reason);
void report_problem(const std::string& name, const std::string& reason);
// An item left as it was at the user's answer: "name: reason" on the output, counted as skipped.
void report_skipped(const std::string& name, const std::string& reason);
// A command line that can't be carried out: the reason, then the usage line.
void report_usage(const std::string& reason, const std::string& usage);
// The failures and the items done counted so far in this job.
int report_failures();
int report_done_count();

// "3 files copied[, extra][, 1 skipped][, 1 failed]"; returns STATUS_DONE or STATUS_FAILED.
int report_close(const char* singular, const char* plural, const char* verb, const std::string& extra = "");
// The same with a closing line of the function's own making before the skipped and failed counts.
int report_close_line(const std::string& line);
// "1 file" or "2 files".
std::string count_text(long count, const char* singular, const char* plural);

// The system's reason for an error number, as a report says it: "permission denied".
std::string reason_text(int err);

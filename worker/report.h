#pragma once
// The worker's lines: items done on standard output, failures and refusals on
// standard error, and the closing count. Every byte of the output goes through here; one
// that can't be written stops the job (report_output_failed).
#include <cstdio>
#include <string>
#include <sys/uio.h>

// The two streams the lines go to (tests give their own); nullptr keeps standard output
// and standard error.
void report_to(FILE* out, FILE* err);
// Whether the output is a terminal; its lines are then written as they come.
bool report_to_terminal();
// A function called before each line is written, but by the writer of a job on threads
// itself: it writes what the threads have done first (nullptr: none).
void report_wait_for(void (*wait)());

// What a line of a thread of a job is, given to the job's writer in place of being written.
enum ReportKind {
    REPORT_DONE,      // text the line of an item done
    REPORT_FAILED,    // text the name, detail the reason: a failed item
    REPORT_PROBLEM,   // text the name, detail the reason: told only
    REPORT_SKIPPED,   // text the name, detail the reason: skipped at the user's answer
    REPORT_KINDS,
};
// On this thread, report_done, report_failed, report_problem and report_skipped give their
// lines to put (with to) instead; nullptr writes them again.
void report_divert(void (*put)(void* to, int kind, const std::string& text, const std::string& detail), void* to);
// Writes a line of one of those kinds as the function that gave it would have.
void report_given(int kind, const std::string& text, const std::string& detail);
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
// Writes the parts to the output, in order, after what it holds yet; the parts are used up.
void report_write_parts(struct iovec* parts, size_t count);
// Writes what the output holds yet: before a question, a line on the error stream, another program.
void report_flush();
// The output can't be written (err): the job ends at once, its temporary files removed. A
// pipe whose reader has gone ends it quietly, as SIGPIPE's default action ends a program
// (a shell shows 141), whatever SIGPIPE's disposition; any other failure with
// "qv.exe: write error: REASON" and status 2.
[[noreturn]] void report_output_failed(int err);
// A function (async-signal-safe) called before the job ends on an output it can't write:
// the cleanup's.
void report_before_exit(void (*clean_up)());
// For a job that ends at once anyway: writes what the output holds yet, as far as it can.
void report_flush_unchecked();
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
// The end of a job whose output is its item lines alone (/B): no closing line, the status
// as report_close gives it.
int report_close_bare();
// "1 file" or "2 files".
std::string count_text(long count, const char* singular, const char* plural);

// The system's reason for an error number, as a report says it: "permission denied".
std::string reason_text(int err);

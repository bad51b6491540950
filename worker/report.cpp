#include "worker/report.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "worker/escape.h"
#include "worker/job.h"
#include "worker/threads.h"

namespace {

FILE* out_stream = nullptr;   // a test's stream; nullptr: standard output, by its descriptor
FILE* err_stream = nullptr;   // nullptr: stderr
int out_terminal = -1;        // -1: not looked at yet
std::string pending;          // lines of the output not written yet
int done_count = 0;
int failed_count = 0;
int skipped_count = 0;
void (*wait_for_threads)() = nullptr;
void (*clean_up_before_exit)() = nullptr;

// On a thread of a job: where its lines go instead of the output.
thread_local void (*divert_put)(void* to, int kind, const std::string& text, const std::string& detail) = nullptr;
thread_local void* divert_to = nullptr;

// Gives a line of a thread to the job's writer; returns whether it did.
bool diverted(int kind, const std::string& text, const std::string& detail) {
    if (!divert_put) return false;
    divert_put(divert_to, kind, text, detail);
    return true;
}

std::string format_line(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int length = std::max(vsnprintf(nullptr, 0, format, args), 0);
    std::string line(size_t(length) + 1, '\0');
    vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.resize(size_t(length));
    return line;
}

void wait_for_others() {
    if (wait_for_threads) wait_for_threads();
}

// Lines wait for this many bytes, as a stream's buffer does, so that a job on a full disk
// stops within a few items.
constexpr size_t PENDING_MOST = 4096;

FILE* err_file() { return err_stream ? err_stream : stderr; }

// Writes the parts whole, going on after a write cut short. Returns 0 or an errno.
int put_parts(struct iovec* parts, size_t count) {
    if (out_stream) {
        for (size_t i = 0; i < count; i++) fwrite(parts[i].iov_base, 1, parts[i].iov_len, out_stream);
        return fflush(out_stream) == 0 ? 0 : errno;
    }
    for (size_t done = 0; done < count;) {
        if (parts[done].iov_len == 0) {
            done++;
            continue;
        }
        ssize_t put = writev(STDOUT_FILENO, parts + done, int(std::min(count - done, size_t(IOV_MAX))));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        for (size_t left = size_t(put); left > 0;) {
            size_t used = std::min(left, parts[done].iov_len);
            parts[done].iov_base = static_cast<char*>(parts[done].iov_base) + used;
            parts[done].iov_len -= used;
            left -= used;
            if (parts[done].iov_len == 0) done++;
        }
    }
    return 0;
}

// The one road of the output to its descriptor: a failure ends the job here.
void write_out(struct iovec* parts, size_t count) {
    int err = put_parts(parts, count);
    if (err) report_output_failed(err);
}

// A line has been added to what waits: on a terminal it is shown at once.
void line_added() {
    if (pending.size() >= PENDING_MOST || report_to_terminal()) report_flush();
}

// A line made already: no format to read, the most of an item's lines.
void add_text(const std::string& line) {
    require_job_thread("a report's line");
    wait_for_others();
    pending += line;
    pending.push_back('\n');
    line_added();
}

// report_done of a line made already.
void done_text(const std::string& line) {
    if (diverted(REPORT_DONE, line, "")) return;
    add_text(line);
    done_count++;
}

void add_line(const char* format, va_list args) {
    require_job_thread("a report's line");
    wait_for_others();
    va_list again;
    va_copy(again, args);
    char line[512];
    int length = std::max(vsnprintf(line, sizeof line, format, args), 0);
    if (size_t(length) < sizeof line) {
        pending.append(line, size_t(length));
    } else {
        size_t at = pending.size();
        pending.resize(at + size_t(length) + 1);
        vsnprintf(&pending[at], size_t(length) + 1, format, again);
        pending.resize(at + size_t(length));
    }
    va_end(again);
    pending.push_back('\n');
    line_added();
}

}  // namespace

void report_to(FILE* out, FILE* err) {
    require_job_thread("report_to");
    report_flush();
    out_stream = out;
    err_stream = err;
    out_terminal = -1;
}

bool report_to_terminal() {
    if (out_terminal < 0) out_terminal = !out_stream && isatty(STDOUT_FILENO);
    return out_terminal == 1;
}

void report_wait_for(void (*wait)()) { wait_for_threads = wait; }

void report_before_exit(void (*clean_up)()) { clean_up_before_exit = clean_up; }

void report_divert(void (*put)(void* to, int kind, const std::string& text, const std::string& detail), void* to) {
    divert_put = put;
    divert_to = to;
}

void report_given(int kind, const std::string& text, const std::string& detail) {
    if (kind == REPORT_DONE) done_text(text);
    else if (kind == REPORT_FAILED) report_failed(text, detail);
    else if (kind == REPORT_PROBLEM) report_problem(text, detail);
    else if (kind == REPORT_SKIPPED) report_skipped(text, detail);
}

void report_reset() {
    require_job_thread("report_reset");
    done_count = 0;
    failed_count = 0;
    skipped_count = 0;
}

void report_done(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (divert_put) {
        std::string line = format_line(format, args);
        va_end(args);
        diverted(REPORT_DONE, line, "");
        return;
    }
    add_line(format, args);
    va_end(args);
    done_count++;
}

void report_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    add_line(format, args);
    va_end(args);
}

void report_write(std::string* bytes) {
    require_job_thread("report_write");
    if (pending.size() + bytes->size() <= PENDING_MOST && !report_to_terminal()) {
        pending += *bytes;
    } else {
        report_flush();
        struct iovec part = { bytes->data(), bytes->size() };
        write_out(&part, 1);
    }
    bytes->clear();
}

void report_write_parts(struct iovec* parts, size_t count) {
    require_job_thread("report_write_parts");
    report_flush();
    write_out(parts, count);
}

void report_flush() {
    require_job_thread("report_flush");
    // before a question: what the threads did before it is shown too
    wait_for_others();
    if (pending.empty()) return;
    struct iovec part = { pending.data(), pending.size() };
    write_out(&part, 1);
    pending.clear();
}

void report_flush_unchecked() {
    struct iovec part = { pending.data(), pending.size() };
    put_parts(&part, 1);
    pending.clear();
}

// Ends the program as SIGPIPE's default action ends it, whatever its disposition was at the
// start: a shell then shows 141, xargs stops and pipefail sees the job cut short.
[[noreturn]] void end_as_closed_pipe() {
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}

void report_output_failed(int err) {
    if (err != EPIPE) {
        fprintf(err_file(), "qv.exe: write error: %s\n", reason_text(err).c_str());
        fflush(err_file());
    }
    if (clean_up_before_exit) clean_up_before_exit();
    // a reader that has gone wanted no more, but a job cut short is never a success
    if (err == EPIPE) end_as_closed_pipe();
    _exit(STATUS_USAGE);
}

void report_count_done() {
    require_job_thread("report_count_done");
    done_count++;
}

void report_problem(const std::string& name, const std::string& reason) {
    if (diverted(REPORT_PROBLEM, name, reason)) return;
    wait_for_others();
    // what went before stays before on a shared terminal
    report_flush();
    if (name.empty()) fprintf(err_file(), "%s\n", reason.c_str());
    else fprintf(err_file(), "%s: %s\n", escape_name(name).c_str(), reason.c_str());
    fflush(err_file());
}

void report_failed(const std::string& name, const std::string& reason) {
    if (diverted(REPORT_FAILED, name, reason)) return;
    report_problem(name, reason);
    failed_count++;
}

void report_skipped(const std::string& name, const std::string& reason) {
    if (diverted(REPORT_SKIPPED, name, reason)) return;
    require_job_thread("report_skipped");
    wait_for_others();
    pending += escape_name(name) + ": " + reason + "\n";
    line_added();
    skipped_count++;
}

int report_failures() { return failed_count; }

int report_done_count() { return done_count; }

std::string count_text(long count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

int report_close(const char* singular, const char* plural, const char* verb, const std::string& extra) {
    std::string line = count_text(done_count, singular, plural) + " " + verb;
    if (!extra.empty()) line += ", " + extra;
    return report_close_line(line);
}

int report_close_line(const std::string& closing) {
    require_job_thread("report_close_line");
    std::string line = closing;
    if (skipped_count > 0) line += ", " + std::to_string(skipped_count) + " skipped";
    if (failed_count > 0) line += ", " + std::to_string(failed_count) + " failed";
    pending += line + "\n";
    return report_close_bare();
}

int report_close_bare() {
    report_flush();
    return failed_count > 0 ? STATUS_FAILED : STATUS_DONE;
}

std::string reason_text(int err) {
    std::string text = strerror(err);
    if (!text.empty()) text[0] = char(tolower((unsigned char)text[0]));
    return text;
}

void report_usage(const std::string& reason, const std::string& usage) {
    report_flush();
    fprintf(err_file(), "qv.exe: %s\n%s\n", escape_name(reason).c_str(), usage.c_str());
    fflush(err_file());
}

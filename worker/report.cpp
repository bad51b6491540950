#include "worker/report.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "worker/escape.h"
#include "worker/job.h"

namespace {

FILE* out_stream = nullptr;   // nullptr: stdout
FILE* err_stream = nullptr;   // nullptr: stderr
int done_count = 0;
int failed_count = 0;
int skipped_count = 0;

FILE* err_file() { return err_stream ? err_stream : stderr; }

void write_line(const char* format, va_list args) {
    vfprintf(report_out(), format, args);
    fputc('\n', report_out());
}

}  // namespace

void report_to(FILE* out, FILE* err) {
    out_stream = out;
    err_stream = err;
}

FILE* report_out() { return out_stream ? out_stream : stdout; }

void report_reset() {
    done_count = 0;
    failed_count = 0;
    skipped_count = 0;
}

void report_done(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
    done_count++;
}

void report_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
}

void report_count_done() { done_count++; }

void report_problem(const std::string& name, const std::string& reason) {
    // what went before stays before on a shared terminal
    fflush(report_out());
    if (name.empty()) fprintf(err_file(), "%s\n", reason.c_str());
    else fprintf(err_file(), "%s: %s\n", escape_name(name).c_str(), reason.c_str());
    fflush(err_file());
}

void report_failed(const std::string& name, const std::string& reason) {
    report_problem(name, reason);
    failed_count++;
}

void report_skipped(const std::string& name, const std::string& reason) {
    fprintf(report_out(), "%s: %s\n", escape_name(name).c_str(), reason.c_str());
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
    std::string line = closing;
    if (skipped_count > 0) line += ", " + std::to_string(skipped_count) + " skipped";
    if (failed_count > 0) line += ", " + std::to_string(failed_count) + " failed";
    fprintf(report_out(), "%s\n", line.c_str());
    fflush(report_out());
    return failed_count > 0 ? STATUS_FAILED : STATUS_DONE;
}

std::string reason_text(int err) {
    std::string text = strerror(err);
    if (!text.empty()) text[0] = char(tolower((unsigned char)text[0]));
    return text;
}

void report_usage(const std::string& reason, const std::string& usage) {
    fflush(report_out());
    fprintf(err_file(), "qv.exe: %s\n%s\n", escape_name(reason).c_str(), usage.c_str());
    fflush(err_file());
}

void report_write(std::string* bytes) {
    fwrite(bytes->data(), 1, bytes->size(), report_out());
    bytes->clear();
}

/*
 * Draws one self-rewriting progress line on standard error, with percent, amounts, rate and time
 * left. A start call decides whether the line is shown and resets the state, updates redraw it
 * when something visible may have changed, and the end call wipes it. The state is shared by these
 * calls without a lock, so each of them does nothing on a thread other than the job's own.
 */
#include "worker/progress.h"

#include <ctime>
#include <unistd.h>

#include "worker/escape.h"
#include "worker/threads.h"
#include "worker/tty.h"

namespace {

constexpr double REDRAW_SECONDS = 0.5;   // the rate and time left change even when the percent does not

// The line is the job's own thread's: a copy on another thread shows none (on_job_thread).
bool active = false;
std::string label;
long long total = 0;
int shown_percent = -1;
double started = 0, drawn = 0;
size_t line_width = 0;
int columns = 80;

// Monotonic, so setting the system clock does not disturb the elapsed time.
double seconds_now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void put(const std::string& text) {
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

// Bytes as people read them: "512 B", "3.4 MiB".
std::string bytes_text(double bytes) {
    constexpr const char* units[] = { "B", "KiB", "MiB", "GiB", "TiB" };
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        unit++;
    }
    char text[32];
    snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

// Rounds to the nearest second before splitting: 59.6 gives "1:00", 3725.4 gives "1:02:05".
std::string duration_text(double seconds) {
    long whole = long(seconds + 0.5);
    char text[32];
    if (whole >= 3600) snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string progress_figures(long long done, long long all, double elapsed) {
    int percent = all > 0 ? int(done * 100 / all) : 100;
    if (percent > 100) percent = 100;
    std::string text = "  " + std::to_string(percent) + "%  " + bytes_text(double(done)) + " of " + bytes_text(double(all));
    // Too early for a steady rate, and with nothing done the time left would divide by zero.
    if (elapsed < 0.2 || done <= 0) return text;
    double rate = double(done) / elapsed;
    // For 3 MiB of 12 MiB after 2 seconds: 1.5 MiB/s, and the other 9 MiB give "0:06 left".
    return text + "  " + bytes_text(rate) + "/s  " + duration_text(double(all - done) / rate) + " left";
}

void progress_start(const char* doing, const std::string& name, long long size) {
    if (!on_job_thread()) return;
    active = size >= PROGRESS_LEAST && isatty(STDERR_FILENO);
    if (!active) return;
    int rows;
    tty_size(STDERR_FILENO, &rows, &columns);
    label = std::string(doing) + " " + escape_name(name);
    total = size;
    // No percent matches -1, so the update below draws at once.
    shown_percent = -1;
    started = seconds_now();
    drawn = 0;
    progress_update(0);
}

void progress_update(long long done) {
    if (!on_job_thread() || !active) return;
    int percent = int(done * 100 / total);
    if (percent > 100) percent = 100;
    double now = seconds_now();
    if (percent == shown_percent && now - drawn < REDRAW_SECONDS) return;
    shown_percent = percent;
    drawn = now;
    std::string numbers = progress_figures(done, total, now - started);
    // the line stays within the terminal's width, so that it can be rewritten in place
    size_t room = size_t(columns > 1 ? columns - 1 : 1);
    std::string name = label;
    if (name.size() + numbers.size() > room) {
        // Room for the dots is kept too: with 79 columns of room and 45 of figures, 31 bytes of
        // the label stay.
        size_t keep = room > numbers.size() + 3 ? room - numbers.size() - 3 : 0;
        name = name.substr(0, keep) + "...";
    }
    std::string line = (name + numbers).substr(0, room);
    // Spaces cover the tail of a longer previous line, which the carriage return alone would leave
    // visible.
    std::string blank = line.size() < line_width ? std::string(line_width - line.size(), ' ') : "";
    line_width = line.size();
    put("\r" + line + blank);
}

void progress_end() {
    if (!on_job_thread() || !active) return;
    put("\r" + std::string(line_width, ' ') + "\r");
    active = false;
}

bool progress_shown() { return on_job_thread() && active; }

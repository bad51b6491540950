#include "worker/progress.h"

#include <unistd.h>

#include "worker/escape.h"

namespace {

constexpr size_t LABEL_WIDTH = 60;

bool active = false;
std::string label;
long long total = 0;
int shown_percent = -1;
size_t line_width = 0;

void put(const std::string& text) {
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

}  // namespace

void progress_start(const char* doing, const std::string& name, long long size) {
    active = size >= PROGRESS_LEAST && isatty(STDERR_FILENO);
    if (!active) return;
    label = std::string(doing) + " " + shown(name);
    if (label.size() > LABEL_WIDTH) label = label.substr(0, LABEL_WIDTH - 3) + "...";
    total = size;
    shown_percent = -1;
    progress_update(0);
}

void progress_update(long long done) {
    if (!active) return;
    int percent = int(done * 100 / total);
    if (percent > 100) percent = 100;
    if (percent == shown_percent) return;
    shown_percent = percent;
    std::string line = label + "  " + std::to_string(percent) + "%";
    line_width = line.size();
    put("\r" + line);
}

void progress_end() {
    if (!active) return;
    put("\r" + std::string(line_width, ' ') + "\r");
    active = false;
}

bool progress_shown() { return active; }

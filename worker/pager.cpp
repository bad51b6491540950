/*
 * Counts the rows a job's lines fill on the terminal and holds each screenful until a key is
 * pressed.
 */
#include "worker/pager.h"

#include <cstdio>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/report.h"
#include "worker/threads.h"
#include "worker/tty.h"

namespace {

constexpr int KEY_ESC = 27;

}  // namespace

Pager start_pager(const Job& job) {
    Pager pager{ !job.never_pause && report_to_terminal(), 24, 80, 0, false };
    if (pager.on) tty_size(STDOUT_FILENO, &pager.rows, &pager.cols);
    return pager;
}

int page_line(Pager& pager, int columns) {
    require_job_thread("page_line");
    if (pager.ended) return -1;
    if (!pager.on) return 0;
    // A wrapped line counts whole: 170 columns on 80 take (170 + 79) / 80 = 3 rows.
    pager.used += columns > pager.cols ? (columns + pager.cols - 1) / pager.cols : 1;
    if (pager.used < pager.rows - 1) return 0;
    report_flush();
    pager.used = 0;
    int key = ask_key("-- More -- (any key goes on, Q ends)", true);
    // A negative key stops the pausing, not the output.
    if (key < 0) pager.on = false;
    pager.ended = key == 'q' || key == 'Q' || key == KEY_ESC;
    return pager.ended ? -1 : 0;
}

#pragma once
// The paging of LIST and SEARCH on a terminal: a pause after every screenful.
#include "worker/job.h"

// Rows and columns of the screen, and the rows the current page has used.
struct Pager {
    bool on;
    int rows, cols;
    int used;
    bool ended = false;   // Q or Esc at the pause: the job shows no more, but its closing count
};

// On when the output is a terminal and /P:0 is not given; a pipe or a file never pauses.
Pager start_pager(const Job& job);
// Counts a line shown in columns; after a screenful, waits for a key. Returns -1 once the
// user wants no more of the job's output (Q or Esc, as in more and less), else 0.
int page_line(Pager& pager, int columns);

#pragma once
// What a stopped worker leaves as it was: no half-written temporary file, no raw terminal.

// Catches every signal that would end the program, and the continue after a stop; a
// signal that whoever started us ignores stays ignored. A pipe whose reader has gone is
// left to the write that meets it (the report ends the job), a file past the size limit
// too (the write fails with EFBIG): each ends the program only when someone else sends
// it. Memory that runs out ends the program too, with one line and status 2, once it has
// cleaned up.
void cleanup_install();
// The temporary file this thread writes, a name in the directory open as dir, to remove if
// the program is stopped now (or ends on a write error); nullptr for none. Each thread has
// its own; a thread that watches one while a stop cleans up removes it and waits for the end.
void cleanup_watch(int dir, const char* temp_name);
// Holds back every signal until cleanup_release, so that what is done in between (a
// temporary file created and watched) is not cut in two.
void cleanup_hold();
void cleanup_release();

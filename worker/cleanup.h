#pragma once
// What a stopped worker leaves as it was: no half-written temporary file, no raw terminal.
#include <csignal>

// Catches every signal that would end the program, and the continue after a stop; a
// signal that whoever started us ignores stays ignored. A pipe whose reader has gone is
// left to the write that meets it (the report ends the job), a file past the size limit
// too (SIGXFSZ is ignored: the write fails with EFBIG). Memory that runs out ends the
// program too, with one line and status 2, once it has cleaned up.
void cleanup_install();
// The signals cleanup_install ignores that whoever started us did not: a program the worker
// starts is to get their default back (posix_spawn's POSIX_SPAWN_SETSIGDEF).
void cleanup_given_defaults(sigset_t* set);
// Gives those their default back, just before an exec.
void cleanup_before_exec();
// The temporary file this thread writes, a name in the directory open as dir, to remove if
// the program is stopped now (or ends on a write error); nullptr for none. Each thread has
// its own; a thread that watches one while a stop cleans up removes it and waits for the end.
void cleanup_watch(int dir, const char* temp_name);
// Holds back every signal until cleanup_release, so that what is done in between (a
// temporary file created and watched) is not cut in two.
void cleanup_hold();
void cleanup_release();

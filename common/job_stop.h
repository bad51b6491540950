#pragma once
// A stop as a shell's job control expects it: SIGTSTP with its default action, the program's
// own handler of it given back once the program is continued. POSIX only.

// Sends SIGTSTP to the program's whole process group (whole_group 1) or to the program
// alone (0) and lets it in: returns once the program is continued, or at once where the
// system discards the stop. SIGTSTP is held afterwards if it was held before.
// Async-signal-safe, so a handler of SIGTSTP may call it.
void job_stop(int whole_group);

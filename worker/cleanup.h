#pragma once
// What a stopped worker leaves as it was: no half-written temporary file, no raw terminal.

// Catches the signals that stop the program (Ctrl-C, hang-up, termination).
void cleanup_install();
// The temporary file to remove if the program is stopped now; nullptr for none.
void cleanup_watch(const char* temp_path);

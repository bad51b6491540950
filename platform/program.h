#pragma once
// Program start and end.

// The status of a program that ran out of memory: it wrote "qvmenu: out of memory" once it
// had given the terminal back.
constexpr int PROGRAM_OUT_OF_MEMORY = 2;

// Sets up the platform for the menu shell: the terminal, signals, the end hook, the end
// when memory runs out.
// Returns 0; TERMINAL_NOT_A_TTY when standard input or output is no terminal;
// TERMINAL_NO_CURSOR when the terminal's entry has no cursor addressing (as dumb).
int program_init();
// Starts path in this process's place with argv, terminal given back first.
// Returns only on failure: -1 with errno set, the terminal still given back.
int program_start(const char* path, char* const argv[]);
// The folder that holds the running program, or "" when it can't be told.
const char* program_own_dir();

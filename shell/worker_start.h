#pragma once
// The operand prompts and the worker's start in the menu shell's place.

// The operand field splits into at most 39 pieces; with the name, the keyword, one target
// and "/M" that is 43 entries, and the null after them.
constexpr int WORKER_ARGV_SIZE = 44;

extern char* worker_argv[WORKER_ARGV_SIZE];
extern int worker_argc;

// Asks for the operands (and target) of function_number 1-10 and starts the worker.
// Returns only when the worker cannot be started, after ending the program with status 1.
[[noreturn]] void run_worker_start(int function_number, char* operands, char* target);

// Composes the worker's line and splits it into worker_argv and worker_argc, an unquoted
// ~ or ~/ at the start of a piece naming the home folder. Returns 0, or -1 with no entries
// when a quote is unmatched (the prompts refuse such a line).
int build_worker_args(int function_number, const char* name, const char* operands, const char* target);
// The number of blanks, commas and semicolons of text outside quotes, or -1 when a quote
// is unmatched.
int separators_outside_quotes(const char* text);

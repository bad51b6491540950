#pragma once
// The operand prompts and the worker's start in the menu shell's place.

// Room for the longest line the fields allow: two 78-character fields, the worker's name,
// the longest keyword, the blanks and " /M".
constexpr int WORKER_LINE_SIZE = 176;
// The operand field splits into at most 39 pieces; with the name, the keyword, one target
// and "/M" that is 43 entries, and the null after them.
constexpr int WORKER_ARGV_SIZE = 44;

extern const char* const function_verbs[10];
extern char worker_line[WORKER_LINE_SIZE];
extern char* worker_argv[WORKER_ARGV_SIZE];
extern int worker_argc;

// Asks for the operands (and target) of function_number 1-10 and starts the worker.
// Returns only when the worker cannot be started, after ending the program with status 1.
[[noreturn]] void run_worker_start(int function_number, char* operands, char* target);

// Asks for the function's operands in one field and, for COPY, MOVE and REN, one target.
void prompt_operands(int function_number, char* operands, char* target);
// Composes worker_line and splits it into worker_argv and worker_argc.
int build_worker_args(int function_number, const char* name, const char* operands, const char* target);
// 1 when the function asks for a target.
int asks_target(int function_number);

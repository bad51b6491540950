#pragma once
// The operand prompts and the worker's start in the menu shell's place.

// Asks for the operands (and target) of function_number 1-10 and starts the worker.
// Returns only when the worker cannot be started.
void run_worker_start(int function_number, char* operands, char* target);

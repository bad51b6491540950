#include "shell/worker_start.h"

#include "shell/menu.h"

// Until the operand prompts exist, a chosen function ends the program as Esc does.
void run_worker_start(int, char*, char*) { exit_program(); }

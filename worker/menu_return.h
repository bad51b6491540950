#pragma once
// The way back to the menu shell after a job that the menu started (/M).
#include <string>

#include "worker/job.h"

// The menu shell's program: qvmenu in own_dir (the worker's own directory), else in the
// directories of path_list, skipping empty entries, so the current directory serves only
// when PATH names it. Returns 0 with its path, or -1.
int find_menu_program(const std::string& own_dir, const char* path_list, std::string* program);

// Waits for a key and starts the menu shell in this program's place. Returns status
// when there is no terminal to wait on, or after saying so when the menu can't be started.
int return_to_menu(int status);

// Runs run(job) in a process of its own and waits for it, so that a Ctrl-C, which the
// terminal sends to both, ends the job as ever (its temporary files removed, the terminal
// given back) and this process then comes back to the menu as at the job's end. Every
// other signal this process is sent goes on to the job's, and a job ended by one of those
// ends this process the same way. Returns the job's status, 128 + SIGINT for one that the
// interrupt ended; run(job) here where no process can be made.
int run_job_apart(int (*run)(const Job&), const Job& job);

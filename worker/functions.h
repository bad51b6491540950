#pragma once
// The worker's functions in one table: the command line, the usage text and the
// dispatcher all read it, so a new function is one row here and its runner.
#include "worker/job.h"

struct FunctionRow {
    const char* keyword;          // as the user types it, in capitals
    int (*run)(const Job& job);   // carries the job out: STATUS_DONE, STATUS_FAILED or STATUS_USAGE
    const char* switches;         // the letters it takes; M, which every function takes, is not listed
    bool has_target;              // the last word that is no switch is the target
    const char* needs;            // what a line without operands lacks: "a file name"
    const char* usage;            // its usage line, after "qv.exe "
};

// The row of function (FUNC_ATTR ... FUNC_UP).
const FunctionRow& function_row(int function);
int function_count();
// The function named by word in any letter case, or FUNC_NONE.
int function_from_name(const char* word);

// Carries out the job with its function's runner, after a fresh count.
int run_job(const Job& job);

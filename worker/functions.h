#pragma once
// The worker's functions and switches in two tables: the command line, the usage and
// help texts and the dispatcher all read them, so a new function is one row here and
// its runner.
#include <string>
#include "worker/job.h"

struct FunctionRow {
    const char* keyword;          // as the user types it, in capitals
    int (*run)(const Job& job);   // carries the job out: STATUS_DONE, STATUS_FAILED, or STATUS_USAGE
                                  // once it has said why (the usage line follows)
    const char* switches;         // the letters it takes; M, which every function takes, is not listed
    bool has_target;              // the last word that is no switch is the target
    const char* needs;            // what a line without operands lacks: "a file name"
    const char* operands;         // its usage line's operands: "files target"
    const char* words;            // the words a shell completes besides its switches: "+R -R"
    const char* summary;          // what it does, for the help text
};

constexpr int VALUE_NONE = 0;     // the switch stands alone
constexpr int VALUE_TAKEN = 1;    // it may carry :value

struct SwitchRow {
    char letter;
    Switch name;
    int value;
    // reads :value (nullptr when none is given) into the job: 0, or -1 for a bad one;
    // nullptr for a switch that takes none
    int (*parse)(const char* value, Job* job);
    const char* bad;              // what a bad value is called, and the forms to use instead
    const char* use;
    const char* form;             // as the help text shows it: "/F:phrase"
    const char* meaning;
};

// The row of function (FUNC_ATTR ... FUNC_UP).
const FunctionRow& function_row(int function);
int function_count();
// The function named by word in any letter case, or FUNC_NONE.
int function_from_name(const char* word);
// The row of a switch letter (a capital), or nullptr when no function takes it.
const SwitchRow* switch_row(char letter);

// The usage line that follows a refused command line: the function's, with its switches;
// for FUNC_NONE every function's keyword.
std::string usage_line(int function = FUNC_NONE);
// The help text: every function's usage and every switch; or, for one function, its
// usage and its switches.
std::string help_text(int function = FUNC_NONE);

// A command line that can't be carried out: the reason, then the usage line of function.
void report_usage(const std::string& reason, int function = FUNC_NONE);

// What a shell's completion offers, read by the completions of tools/: a line for each
// function, its keyword and then the words it takes after it (ATTR's +R and -R, its
// switches, "/F:" for one that waits for its value).
std::string completion_table();

// Carries out the job with its function's runner, after a fresh count.
int run_job(const Job& job);

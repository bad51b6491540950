#include "worker/functions.h"

#include <cassert>
#include <iterator>
#include <strings.h>

#include "worker/attr.h"
#include "worker/copy.h"
#include "worker/remove.h"
#include "worker/report.h"
#include "worker/text.h"

namespace {

// In the order of Function, which is the menu's.
constexpr FunctionRow function_rows[] = {
    { "ATTR",   run_attr,   "S",  false, "a file name",           "ATTR files [+R|-R ...] [/S]"          },
    { "COPY",   run_copy,   "VY", true,  "the files and a target", "COPY files target [/V] [/Y]"          },
    { "DEL",    run_del,    "SY", false, "a file name",           "DEL files [/S] [/Y]"                  },
    { "KILL",   run_kill,   "Y",  false, "a directory name",      "KILL dirs [/Y]"                       },
    { "LIST",   run_list,   "SPL", false, "a file name",          "LIST files [/S] [/P] [/L]"            },
    { "MOVE",   run_move,   "VY", true,  "the files and a target", "MOVE files target [/V] [/Y]"          },
    { "REN",    run_ren,    "",   true,  "the files and a target", "REN old new"                          },
    { "SEARCH", run_search, "SCF", false, "a file name",          "SEARCH files [/F:phrase] [/C] [/S]"   },
    { "TIME",   run_time,   "SDT", false, "a file name",          "TIME files [/D:YYYY-MM-DD] [/T:HH:MM[:SS]] [/S]" },
    { "UP",     run_up,     "VYA", false, "a directory name",     "UP dirs [/A] [/V] [/Y]"               },
};
static_assert(std::size(function_rows) == FUNC_UP + 1, "one row for each Function");

}  // namespace

const FunctionRow& function_row(int function) { return function_rows[function]; }

int function_count() { return int(std::size(function_rows)); }

int function_from_name(const char* word) {
    for (int i = 0; i < function_count(); i++)
        if (strcasecmp(word, function_rows[i].keyword) == 0) return i;
    return FUNC_NONE;
}

int run_job(const Job& job) {
    assert(job.function >= 0 && job.function < function_count());
    report_reset();
    return function_rows[job.function].run(job);
}

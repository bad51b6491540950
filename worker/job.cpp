/*
 * Dispatches a job to the runner for its function and passes that runner's status back unchanged.
 */
#include "worker/job.h"

#include "worker/attr.h"
#include "worker/copy.h"
#include "worker/remove.h"
#include "worker/report.h"
#include "worker/text.h"

int run_job(const Job& job) {
    // Comes before the runner, since run_kill, for one, takes its status from report_close.
    report_reset();
    switch (job.function) {
    case FUNC_ATTR:   return run_attr(job);
    case FUNC_COPY:   return run_copy(job);
    case FUNC_DEL:    return run_del(job);
    case FUNC_KILL:   return run_kill(job);
    case FUNC_LIST:   return run_list(job);
    case FUNC_MOVE:   return run_move(job);
    case FUNC_REN:    return run_ren(job);
    case FUNC_SEARCH: return run_search(job);
    case FUNC_TIME:   return run_time(job);
    case FUNC_UP:     return run_up(job);
    }
    // Reached when function is FUNC_NONE, a new Job's value, or otherwise outside the ten.
    return STATUS_USAGE;
}

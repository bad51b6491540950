/*
 * Gives SIGTSTP its default action for one stop, then restores the mask and the handler.
 */
#include "common/job_stop.h"

#include <csignal>

void job_stop(int whole_group) {
    struct sigaction stop {}, caught {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &caught);
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    // While SIGTSTP is blocked, as in its own handler, it stays pending until the unblocking
    // below.
    if (whole_group) kill(0, SIGTSTP);
    else raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, &before);   // taken here: stopped until continued, or discarded
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &caught, nullptr);
}

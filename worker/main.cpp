// qv.exe: the worker that carries out each function of the menu, also from a command line.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "worker/cleanup.h"
#include "worker/cmdline.h"
#include "worker/functions.h"
#include "worker/menu_return.h"
#include "worker/report.h"

namespace {

// Opens /dev/null on each of standard input, output and error that is closed, so that a
// file the job opens never takes its place (what the job writes there would go into that
// file). Returns whether standard output was closed.
bool open_closed_standard() {
    bool output_closed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        output_closed = output_closed || fd == STDOUT_FILENO;
        // the lowest descriptor free is this one, those below it being open
        open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    return output_closed;
}

}  // namespace

int main(int argc, char** argv) {
    if (open_closed_standard()) report_output_failed(EBADF);
    setlocale(LC_CTYPE, "");
    cleanup_install();
    Job job;
    std::string text, reason;
    int status = read_info_request(argc, argv, &job, &text, &reason);
    if (status == 0) report_write(&text);
    if (status > 0) report_usage(reason, job.function);
    if (status < 0) {
        status = parse_command_line(argc, argv, &job, &reason);
        if (status != 0) report_usage(reason, job.function);
        else status = job_has(job, SWITCH_MENU) ? run_job_apart(run_job, job) : run_job(job);
    }
    if (job_has(job, SWITCH_MENU)) status = return_to_menu(status);
    report_flush();
    return status;
}

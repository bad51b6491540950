// qv.exe: the worker that carries out each function of the menu, also from a command line.
#include <clocale>
#include <cstdio>
#include <string>

#include "worker/cleanup.h"
#include "worker/cmdline.h"
#include "worker/functions.h"
#include "worker/menu_return.h"
#include "worker/report.h"

int main(int argc, char** argv) {
    setlocale(LC_CTYPE, "");
    cleanup_install();
    Job job;
    std::string text, reason;
    int status = read_info_request(argc, argv, &job, &text, &reason);
    if (status == 0) fputs(text.c_str(), stdout);
    if (status > 0) report_usage(reason, job.function);
    if (status < 0) {
        status = parse_command_line(argc, argv, &job, &reason);
        if (status != 0) report_usage(reason, job.function);
        else status = run_job(job);
    }
    if (job_has(job, SWITCH_MENU)) status = return_to_menu(status);
    return status;
}

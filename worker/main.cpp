// qv.exe: the worker that carries out each function of the menu, also from a command line.
#include <clocale>
#include <string>

#include "worker/cleanup.h"
#include "worker/cmdline.h"
#include "worker/functions.h"
#include "worker/menu.h"
#include "worker/report.h"

int main(int argc, char** argv) {
    setlocale(LC_CTYPE, "");
    cleanup_install();
    Job job;
    std::string reason;
    int status = parse_command_line(argc, argv, &job, &reason);
    if (status != 0) report_usage(reason);
    else status = run_job(job);
    if (job_has(job, 'M')) status = return_to_menu(status);
    return status;
}

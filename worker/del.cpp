#include "worker/del.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/report.h"

namespace {

// The question of DEL * and DEL *.*, about the operand's directory already open; returns
// true when the files may go (a refusal is reported).
bool may_delete_all(const OperandWalk& ow, const Job& job) {
    const std::string& last = ow.pattern;
    if ((last != "*" && last != "*.*") || job_has(job, SWITCH_YES)) return true;
    int answer = ask_yes_no("All files in directory will be deleted! Are you sure (Y/N)?");
    if (answer == 0) report_skipped(ow.operand, "nothing deleted");
    if (answer < 0) report_failed(ow.operand, std::string("nothing deleted") + ASK_NO_TERMINAL_YES);
    if (answer <= 0) return false;
    if (operand_recheck(&ow) == 0) return true;
    report_failed(ow.operand, "the directory changed while the question was asked, nothing deleted");
    return false;
}


void delete_one(const Found& file) {
    const struct stat& st = file.st;
    struct stat followed;
    bool dir = S_ISDIR(st.st_mode) ||
               (S_ISLNK(st.st_mode) && fstatat(file.at, file.name.c_str(), &followed, 0) == 0 && S_ISDIR(followed.st_mode));
    if (dir) return report_failed(file.path, "is a directory, not deleted (KILL removes directories)");
    if (!S_ISLNK(st.st_mode) && is_read_only(st)) return report_failed(file.path, "read-only, kept");
    if (unlinkat(file.at, file.name.c_str(), 0) != 0) return report_failed(file.path, reason_text(errno));
    report_done("deleted %s", escape_name(file.path).c_str());
}

}  // namespace


int run_del(const Job& job) {
    for (const std::string& operand : job.operands) {
        OperandWalk ow;
        if (operand_open(&ow, operand, MATCH_FILES, job_has(job, SWITCH_SUBDIRS)) != 0) continue;
        if (!may_delete_all(ow, job)) {
            operand_close(&ow);
            continue;
        }
        Found file;
        while (operand_next(&ow, &file) == 0) delete_one(file);
    }
    return report_close("file", "files", "deleted");
}

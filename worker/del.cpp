#include "worker/del.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/batches.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/pool.h"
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


// Deletes a found file as the contract allows: a symbolic link as the link, wherever it
// leads ("lnk/" names what it leads to). Returns BATCH_DONE with its line in *text,
// BATCH_FAILED with the reason, or BATCH_PASSED where found_look has said what there is to
// say (nothing, for a file gone since its directory was read).
int delete_found(const Found& file, std::string* text) {
    struct stat st;
    if (found_look(file, &st) != 0) return BATCH_PASSED;
    if (S_ISDIR(st.st_mode)) *text = "is a directory, not deleted (KILL removes directories)";
    else if (!S_ISLNK(st.st_mode) && is_read_only(st)) *text = "read-only, kept";
    else if (unlinkat(file.at, file.name.c_str(), 0) != 0) *text = reason_text(errno);
    else {
        *text = "deleted ";
        escape_name_to(file.path, text);
        return BATCH_DONE;
    }
    return BATCH_FAILED;
}

void delete_one(const Found& file) {
    std::string text;
    int kind = delete_found(file, &text);
    batch_report(kind, file.path, text);
}

// The same on a thread, its line given to the writer.
void delete_in_batch(const Found& file, void*, PoolItem* item) {
    std::string text;
    int kind = delete_found(file, &text);
    batch_put_outcome(item, kind, file.path, text);
}

}  // namespace


int run_del(const Job& job) {
    Batches* batches = batches_start(delete_in_batch, nullptr, BATCH_BRIEF, BATCH_BRIEF_AHEAD);
    if (batches) pool_bound_groups(batches->pool, BATCH_REMOVERS_A_DIRECTORY);
    for (const std::string& operand : job.operands) {
        OperandWalk ow;
        // a mount point below is not entered: what is mounted there is not the user's tree
        ow.walk_flags = WALK_NO_MOUNTS;
        ow.moved_reason = "moved while its files were being deleted, left as it is";
        // each file's mode is looked at on its thread, before it goes
        ow.types_only = true;
        if (operand_open(&ow, operand, MATCH_FILES, job_has(job, SWITCH_SUBDIRS)) != 0) continue;
        // no wait for the threads here: an operand's names join the batch of those before
        // it, as a pattern's do, and a line or question of the job's own thread waits for
        // what the threads did before it by itself (the report's flush)
        if (!may_delete_all(ow, job)) {
            operand_close(&ow);
            continue;
        }
        for (Found file; operand_next(&ow, &file) == 0;)
            // a folder below the top is its names' group (the top's are of none)
            if (batches_add(batches, file, file.folder) != 0) delete_one(file);
    }
    batches_end(batches);
    return report_close("file", "files", "deleted");
}

/*
 * Collects the entries that match the operands into one list, then renames them one by one, each
 * within its own directory. A failed rename is reported and counted, the rest still go on, and the
 * closing line turns the counts into the job's status.
 */
#include "worker/ren.h"

#include <cerrno>

#include "worker/escape.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/paths.h"
#include "worker/report.h"
#include "worker/wildcards.h"

namespace {

// target is a name, or one written with the directory part of the source (checked before).
void ren_one(const Found& source, const std::string& target) {
    std::string dir, name, new_name, target_dir, target_name;
    split_path(source.path, &dir, &name);
    split_path(target, &target_dir, &target_name);
    // Only a target with wildcards needs the source's pattern; a failed mapping leaves new_name
    // empty, which the check below refuses.
    if (!has_wildcards(target_name)) new_name = wildcard_literal(target_name);
    else if (map_name(source.pattern, target_name, name, &new_name) != 0)
        new_name.clear();
    if (new_name.empty()) return report_failed(source.path, "the new name " + escape_name(target) + " gives it no name");
    // The directory comes from the source; target_dir is not used.
    std::string new_path = join_path(dir, new_name);
    if (new_name == name) return report_failed(source.path, "already has that name");
    // When two sources map to one name, the first takes it and the second fails here with EEXIST.
    if (rename_no_replace(source.path.c_str(), new_path.c_str()) != 0) {
        if (errno == EEXIST) return report_failed(source.path, escape_name(new_path) + " already exists, not renamed");
        return report_failed(source.path, reason_text(errno));
    }
    report_done("renamed %s to %s", escape_name(source.path).c_str(), escape_name(new_path).c_str());
}

}  // namespace


int run_ren(const Job& job) {
    // every operand is read before any name changes
    std::vector<Found> sources;
    OperandWalk ow;
    Found found;
    for (const std::string& operand : job.operands)
        for (operand_open(&ow, operand, MATCH_ANY, false); operand_next(&ow, &found) == 0;) sources.push_back(found);
    for (const Found& source : sources) ren_one(source, job.target);
    return report_close("file", "files", "renamed");
}

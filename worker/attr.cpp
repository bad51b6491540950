#include "worker/attr.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "worker/escape.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/paths.h"
#include "worker/report.h"

namespace {

// "RHD" with '-' for each attribute the file lacks: read-only, hidden (a name beginning
// with '.'), directory.
std::string attr_letters(const std::string& path, const struct stat& st) {
    std::string dir, name;
    split_path(path, &dir, &name);
    std::string letters = "---";
    if (is_read_only(st)) letters[0] = 'R';
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") letters[1] = 'H';
    if (S_ISDIR(st.st_mode)) letters[2] = 'D';
    return letters;
}


void attr_one(const Found& file, int change) {
    struct stat st = file.st;
    // a link is taken as itself, named or met in a walk: ATTR never changes what it leads to
    if (!file.in_walk && fstatat(file.at, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return report_failed(file.path, reason_text(errno));
    if (change != 0 && S_ISLNK(st.st_mode)) return report_problem(file.path, "symbolic link, skipped");
    if (change != 0) {
        // +R takes writing away from everyone; -R gives it back to the owner
        mode_t mode = change > 0 ? st.st_mode & ~mode_t(0222) : st.st_mode | S_IWUSR;
        if (fchmodat(file.at, file.name.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == EOPNOTSUPP) return report_problem(file.path, "symbolic link, skipped");
            return report_failed(file.path, reason_text(errno));
        }
        st.st_mode = mode;
    }
    report_done("%s  %s", attr_letters(file.path, st).c_str(), escape_name(file.path).c_str());
}

}  // namespace


int run_attr(const Job& job) {
    for (char letter : job.unsupported_attrs)
        report_failed("", std::string("attribute ") + letter + " is not supported on this system");
    bool changing = job.read_only_change != 0 || !job.unsupported_attrs.empty();
    if (!job.unsupported_attrs.empty() && job.read_only_change == 0) return report_close("file", "files", "changed");
    OperandWalk ow;
    for (const std::string& operand : job.operands) {
        operand_open(&ow, operand, MATCH_ANY, job_has(job, SWITCH_SUBDIRS));
        for (Found file; operand_next(&ow, &file) == 0;) attr_one(file, job.read_only_change);
    }
    return report_close("file", "files", changing ? "changed" : "listed");
}

#include "worker/attr.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "worker/batches.h"
#include "worker/escape.h"
#include "worker/files.h"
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


// Shows or changes the read-only attribute of a found file: BATCH_DONE with its line,
// BATCH_PROBLEM or BATCH_FAILED with the reason, in *text.
int attr_found(const Found& file, int change, std::string* text) {
    struct stat st = file.st;
    // a link is taken as itself, named or met in a walk: ATTR never changes what it leads to
    if (!file.in_walk && fstatat(file.at, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return *text = reason_text(errno), BATCH_FAILED;
    if (change != 0 && S_ISLNK(st.st_mode)) return *text = "symbolic link, skipped", BATCH_PROBLEM;
    if (change != 0) {
        // +R takes writing away from everyone; -R gives it back to the owner
        mode_t mode = change > 0 ? st.st_mode & ~mode_t(0222) : st.st_mode | S_IWUSR;
        if (change_mode_at(file.at, file.name.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == EOPNOTSUPP) return *text = "symbolic link, skipped", BATCH_PROBLEM;
            return *text = reason_text(errno), BATCH_FAILED;
        }
        st.st_mode = mode;
    }
    *text = attr_letters(file.path, st) + "  " + escape_name(file.path);
    return BATCH_DONE;
}

constexpr size_t ATTR_BATCH = 32;   // names of one directory shown or changed one after the other on a thread

}  // namespace


int run_attr(const Job& job) {
    for (char letter : job.unsupported_attrs)
        report_failed("", std::string("attribute ") + letter + " is not supported on this system");
    bool changing = job.read_only_change != 0 || !job.unsupported_attrs.empty();
    int change = job.read_only_change;
    // a change asked for that can't be made touches no file
    if (job.unsupported_attrs.empty() || change != 0)
        batches_each_name(job, ATTR_BATCH, [change](const Found& file, std::string* text) { return attr_found(file, change, text); },
                          change != 0 ? "moved while its files were being changed, left as it is" : nullptr);
    if (job_has(job, SWITCH_BARE)) return report_close_bare();
    return report_close("file", "files", changing ? "changed" : "listed");
}

#include "worker/attr.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "worker/batches.h"
#include "worker/escape.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/report.h"

namespace {

// "RHD" with '-' for each attribute the file lacks: read-only, hidden (a name beginning
// with '.'), directory; then two blanks, as the line begins.
void put_letters(const std::string& path, const struct stat& st, std::string* line) {
    size_t slash = path.rfind('/');
    std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    line->push_back(is_read_only(st) ? 'R' : '-');
    line->push_back(!name.empty() && name[0] == '.' && name != "." && name != ".." ? 'H' : '-');
    line->push_back(S_ISDIR(st.st_mode) ? 'D' : '-');
    line->append("  ");
}

// Changes the read-only attribute of a found file whose mode is st: the one open as followed
// (>= 0) by its descriptor, else the entry itself, never through a link. Returns 0, or -1
// with *text and *kind.
int change_read_only(const Found& file, int followed, int change, struct stat* st, std::string* text, int* kind) {
    // +R takes writing away from everyone; -R gives it back to the owner
    mode_t mode = change > 0 ? st->st_mode & ~mode_t(0222) : st->st_mode | S_IWUSR;
    int changed = followed >= 0 ? fchmodat(AT_FDCWD, descriptor_name(followed).c_str(), mode & 07777, 0)
                                : change_mode_at(file.at, file.name.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW);
    if (changed == 0) {
        st->st_mode = mode;
        return 0;
    }
    // a link swapped in since the walk looked
    if (followed < 0 && errno == EOPNOTSUPP) *text = "symbolic link, skipped", *kind = BATCH_PROBLEM;
    else *text = reason_text(errno), *kind = BATCH_FAILED;
    return -1;
}

// Shows or changes the read-only attribute of a found file: BATCH_DONE with its line,
// BATCH_PROBLEM or BATCH_FAILED with the reason, in *text, or BATCH_PASSED. A link named
// is followed through one open; one matched by a wildcard or met in a walk is passed over.
int attr_found(const Found& file, int change, std::string* text) {
    struct stat st;
    int followed = file.named ? open_followed(file.at, file.name.c_str(), &st) : -1;
    if (file.named && followed < 0) return *text = found_reason(file, errno), BATCH_FAILED;
    // what is wrong with a name that can't be looked at is told by found_look
    if (!file.named && found_look(file, &st) != 0) return BATCH_PASSED;
    if (S_ISLNK(st.st_mode)) return BATCH_PASSED;
    int kind = BATCH_DONE;
    if (change == 0 || change_read_only(file, followed, change, &st, text, &kind) == 0) {
        text->clear();
        put_letters(file.path, st, text);
        escape_name_to(file.path, text);
    }
    if (followed >= 0) close(followed);
    return kind;
}

}  // namespace


int run_attr(const Job& job) {
    for (char letter : job.unsupported_attrs)
        report_failed("", std::string("attribute ") + letter + " is not supported on this system");
    bool changing = job.read_only_change != 0 || !job.unsupported_attrs.empty();
    int change = job.read_only_change;
    // a change asked for that can't be made touches no file
    if (job.unsupported_attrs.empty() || change != 0)
        batches_each_name(job, BATCH_BRIEF, [change](const Found& file, std::string* text) { return attr_found(file, change, text); },
                          change != 0 ? "moved while its files were being changed, left as it is" : nullptr, BATCH_BRIEF_AHEAD);
    if (job_has(job, SWITCH_BARE)) return report_close_bare();
    return report_close("file", "files", changing ? "changed" : "listed");
}

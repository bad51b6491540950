#include "worker/up.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include "worker/copy_item.h"
#include "worker/copy_place.h"
#include "worker/files.h"
#include "worker/operands.h"
#include "worker/paths.h"
#include "worker/report.h"

namespace fs = std::filesystem;

namespace {

// The files of the current directory that UP offers, sorted; hidden ones stay out, as of "*".
std::vector<std::string> files_here() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(".", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code type_ec;
        if (name[0] != '.' && it->is_regular_file(type_ec)) names.push_back(name);
    }
    if (ec) report_failed(".", reason_text(ec.value()));
    std::sort(names.begin(), names.end());
    return names;
}

void update_directory(const std::string& dir, const std::vector<std::string>& names, const Job& job) {
    // every copy goes into the directory opened here, whatever its name leads to later
    CopyPlace place = copy_place_open(dir);
    if (place.dir < 0) return report_failed(dir, errno == ENOTDIR ? "not a directory" : reason_text(errno));
    for (const std::string& name : names) {
        struct stat source_st, target_st;
        if (stat(name.c_str(), &source_st) != 0) {
            report_failed(name, reason_text(errno));
            continue;
        }
        bool present = fstatat(place.dir, name.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0;
        bool wanted = present ? !same_file(source_st, target_st) && older_than(target_st, source_st)
                              : errno == ENOENT && job_has(job, SWITCH_ADD);
        // an older namesake that is no file is never replaced without a question, but told of;
        // a link to the file itself is up to date
        struct stat followed;
        if (wanted && present && !S_ISREG(target_st.st_mode)) {
            bool itself = S_ISLNK(target_st.st_mode) && fstatat(place.dir, name.c_str(), &followed, 0) == 0 &&
                          same_file(source_st, followed);
            const char* refusal = S_ISDIR(target_st.st_mode) ? "is a directory, not replaced" : "not a regular file, not replaced";
            if (!itself) report_failed(join_path(dir, name), refusal);
            continue;
        }
        if (wanted) copy_one({ .at = AT_FDCWD, .name = name, .path = name, .in_tree = false },
                            { .place = place, .name = name, .path = join_path(dir, name) }, KIND_UP, job, &source_st);
    }
    copy_place_close(&place);
}

}  // namespace

int run_up(const Job& job) {
    std::vector<std::string> dirs;
    OperandWalk ow;
    Found found;
    for (const std::string& operand : job.operands)
        for (operand_open(&ow, operand, MATCH_DIRS, false); operand_next(&ow, &found) == 0;) dirs.push_back(found.path);
    std::vector<std::string> names = files_here();
    for (const std::string& dir : dirs) update_directory(dir, names, job);
    return copy_close(KIND_UP, job);
}

#include "worker/remove_tree.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "worker/report.h"
#include "worker/walk.h"

int remove_tree_at(int parent, const std::string& name, int fd, const std::string& shown_as) {
    Walk walk;
    if (walk_start(&walk, fd, shown_as, WALK_RECURSIVE | WALK_ONE_DEVICE) != 0) return -1;
    int stayed = 0;
    for (int step; (step = walk_next(&walk)) != WALK_END;) {
        const Found& item = walk.item;
        bool is_dir = S_ISDIR(item.st.st_mode);
        // a directory goes once the walk has left it empty
        if (step == WALK_ENTER || (step == WALK_ENTRY && is_dir)) continue;
        // one gone since the directory was read is as good as removed
        if (unlinkat(item.at, item.name.c_str(), is_dir ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) continue;
        // a directory that holds what stayed needs no line of its own
        bool told = is_dir && errno == ENOTEMPTY && stayed + walk.problems > 0;
        if (!told) report_problem(item.path, reason_text(errno));
        stayed++;
    }
    if (stayed + walk.problems > 0) return -1;
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return 0;
    report_problem(shown_as, reason_text(errno));
    return -1;
}

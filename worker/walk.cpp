#include "worker/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "worker/paths.h"
#include "worker/report.h"

namespace {

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

void walk_problem(Walk* walk, const std::string& path, const std::string& reason) {
    walk->problems++;
    if (walk->flags & WALK_COUNTED) report_failed(path.empty() ? "." : path, reason);
    else report_problem(path.empty() ? "." : path, reason);
}

// The entries of the directory open as fd, sorted, each with its type as the directory tells
// it. Returns 0, or an error number.
int read_names(int fd, std::vector<WalkName>* names) {
    int copy = dup(fd);
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (!dir) {
        int err = errno;
        if (copy >= 0) close(copy);
        return err;
    }
    errno = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names->push_back({ entry->d_name, entry->d_type });
        errno = 0;
    }
    int err = errno;
    closedir(dir);
    std::sort(names->begin(), names->end());
    return err;
}

// Adds the directory open as fd as the walk's deepest level; its entries are read when
// the walk first asks for one.
void push_level(Walk* walk, int fd, const struct stat& st, const std::string& name, const std::string& path) {
    walk->levels.push_back({ name, path, false, {}, 0, {}, 0 });
    chain_push(&walk->chain, fd, st);
}

void describe(Walk* walk, int at, const std::string& name, const std::string& path, const struct stat& st, size_t depth) {
    walk->item.at = at;
    walk->item.name = name;
    walk->item.path = path;
    walk->item.st = st;
    walk->item.depth = int(depth);
}

// Looks up the entry name of the directory open as fd, shown as path. Returns 0 with *st, or
// -1: gone since the directory was read (nothing to do with it), or a problem (reported).
int look_up(Walk* walk, int fd, const std::string& name, const std::string& path, struct stat* st) {
    if (fstatat(fd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != ENOENT) walk_problem(walk, path, reason_text(errno));
    return -1;
}

// The next entry of the deepest level. Returns WALK_ENTRY, or WALK_END when it has none left.
int next_entry(Walk* walk) {
    WalkLevel& level = walk->levels.back();
    int fd = chain_fd(walk->chain);
    if (!level.listed) {
        level.listed = true;
        int err = read_names(fd, &level.names);
        if (err) walk_problem(walk, level.path, reason_text(err));
    }
    while (level.next_name < level.names.size()) {
        const WalkName& entry = level.names[level.next_name++];
        const std::string& name = entry.name;
        struct stat st;
        std::string path = join_path(level.path, name);
        mode_t type = DTTOIF(entry.type);
        if (type != 0) {
            memset(&st, 0, sizeof st);
            st.st_mode = type;
        } else if (look_up(walk, fd, name, path, &st) != 0) {
            continue;
        }
        if ((walk->flags & WALK_RECURSIVE) && S_ISDIR(st.st_mode)) level.subdirs.push_back(name);
        describe(walk, fd, name, path, st, walk->levels.size() - 1);
        return WALK_ENTRY;
    }
    return WALK_END;
}

// Goes into the deepest level's next subdirectory. Returns WALK_ENTER, -1 when it was
// skipped (reported), or WALK_END when there is none left.
int enter_subdir(Walk* walk) {
    WalkLevel& level = walk->levels.back();
    if (level.next_subdir >= level.subdirs.size()) return WALK_END;
    std::string name = level.subdirs[level.next_subdir++];
    std::string path = join_path(level.path, name);
    int at = chain_fd(walk->chain);
    // O_NOFOLLOW: a directory swapped for a link since it was seen is not entered
    int fd = openat(at, name.c_str(), DIR_FLAGS | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        walk_problem(walk, path, errno == ELOOP || errno == ENOTDIR ? "no longer a directory, skipped" : reason_text(errno));
        return -1;
    }
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : 0;
    bool other_device = !err && (walk->flags & WALK_ONE_DEVICE) && st.st_dev != walk->chain.links[0].device;
    if (!err && walk->left_out && walk->left_out(st)) {
        close(fd);
        return -1;
    }
    if (err || other_device) {
        walk_problem(walk, path, err ? reason_text(err) : "on another file system, kept");
        close(fd);
        return -1;
    }
    push_level(walk, fd, st, name, path);
    describe(walk, at, name, path, st, walk->levels.size() - 2);
    return WALK_ENTER;
}

// Climbs out of the deepest level. The directory above, if it was closed, is opened again
// as ".." and must be the one left: else the tree was moved under the walk, which stops.
int leave_level(Walk* walk) {
    const WalkLevel& level = walk->levels.back();
    struct stat st;
    memset(&st, 0, sizeof st);
    st.st_dev = walk->chain.links.back().device;
    st.st_ino = walk->chain.links.back().inode;
    st.st_mode = S_IFDIR;
    if (chain_pop(&walk->chain) != 0) {
        walk_problem(walk, walk->levels[walk->levels.size() - 2].path, "moved while the walk ran, the rest is left as it is");
        walk_end(walk);
        return WALK_END;
    }
    describe(walk, chain_fd(walk->chain), level.name, level.path, st, walk->levels.size() - 2);
    walk->levels.pop_back();
    return WALK_LEAVE;
}

}  // namespace

int walk_start(Walk* walk, int fd, const std::string& path, int flags) {
    walk->flags = flags;
    walk->levels.clear();
    chain_clear(&walk->chain);
    walk->problems = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        walk_problem(walk, path, reason_text(errno));
        close(fd);
        return -1;
    }
    push_level(walk, fd, st, "", path);
    return 0;
}

int walk_look(Walk* walk) {
    Found& item = walk->item;
    return look_up(walk, item.at, item.name, item.path, &item.st);
}

int walk_next(Walk* walk) {
    while (!walk->levels.empty()) {
        if (next_entry(walk) == WALK_ENTRY) return WALK_ENTRY;
        int entered = enter_subdir(walk);
        if (entered == WALK_ENTER) return WALK_ENTER;
        if (entered < 0) continue;
        if (walk->levels.size() == 1) break;
        return leave_level(walk);
    }
    walk_end(walk);
    return WALK_END;
}

void walk_end(Walk* walk) {
    chain_clear(&walk->chain);
    walk->levels.clear();
}

int open_named_directory(const std::string& path) {
    return open(path.empty() ? "." : path.c_str(), DIR_FLAGS);
}

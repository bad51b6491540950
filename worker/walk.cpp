#include "worker/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "worker/paths.h"
#include "worker/report.h"

namespace {

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// A name looked up in a directory, not opened: neither read nor search permission on what it names.
constexpr int LOOK_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;

void walk_problem(Walk* walk, const std::string& path, const std::string& reason) {
    walk->problems++;
    if (walk->flags & WALK_COUNTED) report_failed(path.empty() ? "." : path, reason);
    else report_problem(path.empty() ? "." : path, reason);
}

constexpr size_t NAMES_FIRST_BLOCK = 4096;       // a small folder's names take one small block
constexpr size_t NAMES_BLOCK_MOST = 1u << 20;    // the offsets' 20 bits
constexpr size_t NAMES_BLOCKS_MOST = 1u << 12;   // the block indexes' 12

}  // namespace

int walk_names_add(WalkNames* names, const char* name, unsigned char type) {
    size_t length = strlen(name) + 2;   // the type before, the NUL after
    if (names->blocks.empty() || names->last_used + length > names->last_size) {
        if (names->blocks.size() == NAMES_BLOCKS_MOST) return -1;
        // each block twice the one before, so there are few, and none wasted on a small folder
        names->last_size = names->blocks.empty() ? NAMES_FIRST_BLOCK : std::min(names->last_size * 2, NAMES_BLOCK_MOST);
        names->blocks.push_back(std::make_unique<char[]>(names->last_size));
        names->last_used = 0;
    }
    char* at = names->blocks.back().get() + names->last_used;
    at[0] = char(type);
    memcpy(at + 1, name, length - 1);
    names->places.push_back(uint32_t((names->blocks.size() - 1) << 20 | names->last_used));
    names->last_used += length;
    return 0;
}

void walk_names_sort(WalkNames* names) {
    // strcmp compares as unsigned char, as std::string does
    std::sort(names->places.begin(), names->places.end(), [names](uint32_t a, uint32_t b) {
        return strcmp(walk_names_at(*names, a) + 1, walk_names_at(*names, b) + 1) < 0;
    });
}

void walk_names_clear(WalkNames* names) { *names = WalkNames(); }

namespace {

// The entries of the directory open as fd, sorted, each with its type as the directory tells
// it. Returns 0, or an error number.
int read_names(int fd, WalkNames* names) {
    int copy = dup(fd);
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (!dir) {
        int err = errno;
        if (copy >= 0) close(copy);
        return err;
    }
    errno = 0;
    int err = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0 &&
            walk_names_add(names, entry->d_name, entry->d_type) != 0) {
            err = EOVERFLOW;
            break;
        }
        errno = 0;
    }
    if (err == 0) err = errno;
    closedir(dir);
    walk_names_sort(names);
    return err;
}

// Adds the directory open as fd as the walk's deepest level; its entries are read when
// the walk first asks for one.
void push_level(Walk* walk, int fd, const struct stat& st, const std::string& name, const std::string& path,
                std::shared_ptr<FolderSeen> seen = nullptr) {
    walk->levels.push_back({ name, path, false, {}, 0, {}, 0, std::move(seen) });
    chain_push(&walk->chain, fd, st);
}

// depth: of the level that holds the entry, whose directory at is.
void describe(Walk* walk, int at, const std::string& name, const std::string& path, const struct stat& st, size_t depth) {
    walk->item.at = at;
    walk->item.name = name;
    if (&path != &walk->item.path) walk->item.path = path;
    walk->item.st = st;
    walk->item.depth = int(depth);
    // compared first: most entries are of the directory of the one before
    if (walk->item.folder != walk->levels[depth].seen) walk->item.folder = walk->levels[depth].seen;
}

// The line of a folder that moved (shown as path), once, after what the threads did before it.
void tell_moved(FolderSeen* seen, const std::string& path) {
    report_flush();
    if (!seen->told.exchange(true)) report_failed(path, seen->moved_reason);
}

// Where the walk checks its directories, the one at hand must still stand where it was
// found once its names are read and again each time the walk comes back to it from one
// inside it: a job on one thread changes what it holds right after, so that nothing in one
// that moved, or below it, is changed (on threads each item checks its own directory too).
// Returns whether the walk may go on in it.
bool level_stands(Walk* walk) {
    WalkLevel& level = walk->levels.back();
    if (!level.seen) return true;
    // the directory above is mostly still open: one look at the name there will do
    const std::vector<ChainLink>& links = walk->chain.links;
    int parent = links.size() >= 2 ? links[links.size() - 2].fd : -1;
    struct stat st;
    if (parent >= 0 && fstatat(parent, level.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == level.seen->device && st.st_ino == level.seen->inode)
        return true;
    int verdict = folder_stands(chain_fd(walk->chain), *level.seen);
    if (verdict == FOLDER_MOVED) tell_moved(level.seen.get(), level.path);
    return verdict == FOLDER_HERE;
}

std::shared_ptr<FolderSeen> folder_seen(const Walk* walk, const struct stat& st, const std::string& name) {
    if (!walk->moved_reason) return nullptr;
    auto seen = std::make_shared<FolderSeen>();
    const ChainLink& parent = walk->chain.links.back();
    seen->device = st.st_dev;
    seen->inode = st.st_ino;
    seen->parent_device = parent.device;
    seen->parent_inode = parent.inode;
    seen->name = name;
    seen->moved_reason = walk->moved_reason;
    return seen;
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
        if (walk_listed_hook) walk_listed_hook(level.path);
        if (!level_stands(walk)) walk_names_clear(&level.names);
    }
    while (level.next_name < level.names.size()) {
        size_t at = level.next_name++;
        unsigned char entry_type = walk_name_type(level.names, at);
        struct stat st;
        // made in place, in the room of the entry before's
        std::string& name = walk->item.name;
        name.assign(walk_name(level.names, at));
        std::string& path = walk->item.path;
        join_path_to(level.path, name, &path);
        mode_t type = DTTOIF(entry_type);
        walk->item.looked = type == 0;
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

// The whole stat of the directory open as fd, just opened in at, and where the walk enters no
// mount point whether it is one, from one look. Returns 0, or an error number.
int look_entered(const Walk* walk, int fd, int at, struct stat* st, bool* mount) {
    if (!(walk->flags & WALK_NO_MOUNTS)) return fstat(fd, st) != 0 ? errno : 0;
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return errno;
    memset(st, 0, sizeof *st);
    st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st->st_ino = sx.stx_ino;
    st->st_mode = sx.stx_mode;
    st->st_nlink = sx.stx_nlink;
    st->st_uid = sx.stx_uid;
    st->st_gid = sx.stx_gid;
    st->st_size = off_t(sx.stx_size);
    st->st_atim = { sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec };
    st->st_mtim = { sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec };
    st->st_ctim = { sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec };
    *mount = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) ? (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                                                             : folder_is_mount_root(fd, at);
    return 0;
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
    if (fd < 0 && errno == EACCES && (walk->flags & WALK_REMOVING)) {
        if (unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0) return -1;
        errno = EACCES;
    }
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        walk_problem(walk, path, errno == ELOOP || errno == ENOTDIR ? "no longer a directory, skipped" : reason_text(errno));
        return -1;
    }
    struct stat st;
    bool mount = false;
    int err = look_entered(walk, fd, at, &st, &mount);
    if (!err && walk->left_out && walk->left_out(st)) {
        close(fd);
        return -1;
    }
    if (err || mount) {
        walk_problem(walk, path, err ? reason_text(err) : "a mount point, not entered");
        close(fd);
        return -1;
    }
    push_level(walk, fd, st, name, path, folder_seen(walk, st, name));
    describe(walk, at, name, path, st, walk->levels.size() - 2);
    walk->item.looked = true;
    return WALK_ENTER;
}

// Climbs out of the deepest level. The directory above, if it was closed, is opened again
// as ".." and must be the one left: else the tree was moved under the walk, which stops.
// Returns WALK_LEAVE, WALK_END, or -1 where the directory above moved meanwhile: the walk
// then goes on without it, and the one left stays in it.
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
    walk->item.looked = false;
    walk->levels.pop_back();
    WalkLevel& above = walk->levels.back();
    if (level_stands(walk)) return WALK_LEAVE;
    above.next_subdir = above.subdirs.size();
    return -1;
}

}  // namespace

void (*walk_listed_hook)(const std::string& path) = nullptr;

int folder_stands(int fd, const FolderSeen& seen) {
    struct stat up_st, st;
    if (fstatat(fd, "..", &up_st, 0) != 0) {
        // a directory removed may have no ".."; one that can't be searched can't be changed either
        return errno == ENOENT ? FOLDER_GONE : FOLDER_HERE;
    }
    std::string again = "../" + seen.name;
    if (up_st.st_dev == seen.parent_device && up_st.st_ino == seen.parent_inode &&
        fstatat(fd, again.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == seen.device && st.st_ino == seen.inode)
        return FOLDER_HERE;
    // a directory removed may still climb to its old parent
    struct stat own;
    if (fstat(fd, &own) == 0 && own.st_nlink == 0) return FOLDER_GONE;
    return FOLDER_MOVED;
}

bool folder_is_mount_root(int fd, int parent) {
    struct statx own;
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &own) != 0) return false;
    if (own.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (own.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // a kernel before 5.8: the mount id where it is given, else the device
    int up = parent >= 0 ? parent : openat(fd, "..", LOOK_FLAGS);
    struct statx above;
    bool root = false;
    if (up >= 0 && statx(up, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &above) == 0)
        root = (own.stx_mask & above.stx_mask & STATX_MNT_ID) ? own.stx_mnt_id != above.stx_mnt_id
                                                               : own.stx_dev_major != above.stx_dev_major ||
                                                                     own.stx_dev_minor != above.stx_dev_minor;
    if (parent < 0 && up >= 0) close(up);
    return root;
}

bool folder_may_change(FolderPass* pass, const Found& name) {
    if (!name.folder) return true;
    if (pass->folder == name.folder) return pass->may;
    pass->folder = name.folder;
    int verdict = folder_stands(name.at, *name.folder);
    if (verdict == FOLDER_MOVED && !name.folder->told.exchange(true))
        report_failed(name.path.substr(0, name.path.size() - name.name.size() - 1), name.folder->moved_reason);
    pass->may = verdict == FOLDER_HERE;
    return pass->may;
}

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
    if (look_up(walk, item.at, item.name, item.path, &item.st) != 0) return -1;
    item.looked = true;
    return 0;
}

int walk_next(Walk* walk) {
    while (!walk->levels.empty()) {
        if (next_entry(walk) == WALK_ENTRY) return WALK_ENTRY;
        int entered = enter_subdir(walk);
        if (entered == WALK_ENTER) return WALK_ENTER;
        if (entered < 0) continue;
        if (walk->levels.size() == 1) break;
        int left = leave_level(walk);
        if (left >= 0) return left;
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

#pragma once
// A walk through a directory tree by directory descriptors. Every entry is reached
// relative to the open directory that holds it, never by a path rebuilt from the top, and
// a subdirectory is entered only as a directory itself (a symbolic link is an entry, never
// a way in), so a directory swapped for a link while the walk runs can't lead it out of
// the tree. Only a few directories are held open at a time, so neither the open-file
// limit nor the longest path bounds the depth.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "worker/dir_chain.h"

// What walk_next gives.
constexpr int WALK_END = 0;     // nothing more
constexpr int WALK_ENTRY = 1;   // an entry of the directory at hand, a subdirectory too
constexpr int WALK_ENTER = 2;   // the walk goes into a subdirectory: its entries come next
constexpr int WALK_LEAVE = 3;   // a subdirectory is done: it may now be removed

// walk_start's flags.
constexpr int WALK_RECURSIVE = 1;    // also every subdirectory, not only the top's entries
constexpr int WALK_NO_MOUNTS = 2;    // no mount point below the top is entered ("a/b: a mount
                                     // point, not entered", a problem of the walk)
constexpr int WALK_COUNTED = 4;      // a directory the walk can't read counts as a failed item
constexpr int WALK_REMOVING = 8;     // a tree being removed: a directory the walk can't open to read
                                     // is removed where it is empty (rmdir needs no read permission)

// A directory below a walk's top as the walk went into it, for the per-folder step: before
// anything in it is changed, it must still stand at its name in its parent (folder_stands).
struct FolderSeen {
    dev_t device;
    ino_t inode;
    dev_t parent_device;
    ino_t parent_inode;
    std::string name;                  // in its parent (its path is its entries' directory part,
                                       // kept by the walk: a path in each would fill memory in a deep tree)
    const char* moved_reason;          // its line when it moved ("moved while ..., left as it is")
    std::atomic<bool> told{ false };   // that line is given, by whichever thread found it first
};

// A directory's entries, each with its type as the directory tells it (DT_UNKNOWN where it
// does not), sorted by name and kept close, as a folder may hold millions: each name once,
// its type byte before it and a NUL after, in blocks of text that grow to 1 MiB, and a
// sorted list of 4-byte places in them (13 bytes for a name of 8, not the 40 of a string
// each). Reached by index, through walk_name and walk_name_type.
struct WalkNames {
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t last_size = 0;           // bytes of the last block
    size_t last_used = 0;           // of those, taken
    std::vector<uint32_t> places;   // the block's index above its bytes' 20 bits of offset
    size_t size() const { return places.size(); }
};

// Adds a name and its type; the names are sorted by walk_names_sort. Returns 0, or -1 when the
// names fill 4 GiB.
int walk_names_add(WalkNames* names, const char* name, unsigned char type);
void walk_names_sort(WalkNames* names);
void walk_names_clear(WalkNames* names);
// Where a place points: the name's type byte, its name after it.
inline const char* walk_names_at(const WalkNames& names, uint32_t place) {
    return names.blocks[place >> 20].get() + (place & 0xFFFFF);
}
inline const char* walk_name(const WalkNames& names, size_t i) { return walk_names_at(names, names.places[i]) + 1; }
inline unsigned char walk_name_type(const WalkNames& names, size_t i) {
    return (unsigned char)*walk_names_at(names, names.places[i]);
}

struct WalkLevel {
    std::string name;                   // in the directory above ("" for the top)
    std::string path;                   // as shown
    bool listed;                        // its entries have been read
    WalkNames names;                    // its entries, sorted by name
    size_t next_name;
    std::vector<std::string> subdirs;   // the directories among them, to go into
    size_t next_subdir;
    std::shared_ptr<FolderSeen> seen;   // below the top where the walk checks its directories
};

// A name found: by the walk, or by an operand (worker/operands.h), which fills the last two.
struct Found {
    int at;              // the open directory that holds it (AT_FDCWD for a name typed out);
                         // open only until the walk goes on
    std::string name;    // its name in at
    std::string path;    // as shown: the top's path and the names below it
    struct stat st;      // the entry itself, a symbolic link not followed: of an entry only its
                         // type where the directory tells it (looked false), until walk_look;
                         // whole for WALK_ENTER; only its identity for WALK_LEAVE
    int depth;           // 0 for the top's own entries
    std::string pattern; // the operand's last part that found it
    bool in_walk = false;   // found while walking the subdirectories: a link here is never followed
    bool named = false;     // an operand without wildcards, standing for itself: a symbolic link
                            // here is followed (by COPY, LIST, SEARCH, ATTR and TIME)
    // Where the walk checks its directories (Walk::moved_reason): at as the walk went into
    // it; nullptr for the top's own entries and where it does not.
    std::shared_ptr<FolderSeen> folder = nullptr;
    bool looked = true;     // st is whole; false: only its type, as the directory told it
};

struct Walk {
    int flags;
    std::vector<WalkLevel> levels;   // the top first; empty once the walk has ended
    DirChain chain;                  // the directories of levels, one a level, few of them open
    Found item;                      // what walk_next gave last
    int problems;                    // directories that could not be read or entered
    // Directories the walk never enters, as if they were not there (no line, no problem):
    // a job's own target and what it made, asked of the job, which its threads may add to
    // meanwhile. Set by the caller; walk_start leaves it.
    bool (*left_out)(const struct stat& st) = nullptr;
    // Where set, a job that changes what the directories hold: each directory below the top
    // is checked once its names are read and each time the walk comes back to it, and its
    // entries carry it (Found::folder) for the work on threads to check again; one that moved
    // is left whole, with "PATH: moved_reason" as a failure. Set by the caller; walk_start
    // leaves it.
    const char* moved_reason = nullptr;
};

// A test's seam between the reading of a directory's names and what is done with them
// (another process moving or removing it then); nullptr: none.
extern void (*walk_listed_hook)(const std::string& path);

// Starts a walk of the directory open as fd, shown as path ("" for the current directory);
// the walk owns fd from now on. Its entries are read at the first walk_next, so a question
// asked between the two is about the directory, and the answer about what it holds then.
// Returns 0, or -1 when fd is no directory (reported).
int walk_start(Walk* walk, int fd, const std::string& path, int flags);
// The next step, described in walk->item: WALK_ENTRY, WALK_ENTER, WALK_LEAVE, or WALK_END.
int walk_next(Walk* walk);
// Looks up all of the entry walk_next gave last, into its st. Returns 0, or -1 when it is gone
// since the directory was read (nothing to do with it) or can't be looked up (reported as the
// walk's problem).
int walk_look(Walk* walk);
// Closes all the walk still holds; for a walk given up early, and harmless after its end.
void walk_end(Walk* walk);

// The per-folder step, on the directory open as fd, which the walk found as seen.
constexpr int FOLDER_HERE = 0;    // it stands at its name in its parent
constexpr int FOLDER_GONE = 1;    // another process removed it: nothing to do in it, no failure
constexpr int FOLDER_MOVED = 2;   // no longer where the walk found it: left whole
int folder_stands(int fd, const FolderSeen& seen);
// Whether the directory open as fd is the root of another mount than the one open as parent
// (-1: its own ".."): by the mount-root mark, else the mount id, else the device.
bool folder_is_mount_root(int fd, int parent);
// The folder a run of names was last checked for, and what it came to.
struct FolderPass {
    std::shared_ptr<FolderSeen> folder;   // held, so that no other folder is taken for it at its address
    bool may = true;
};
// Whether a job's work on threads may change name in its directory, later than the walk
// looked: true for a name the walk does not check; else the per-folder step, once for each
// run of names of one directory (pass). One that moved is told once, as a failure,
// whichever thread finds it. Any thread.
bool folder_may_change(FolderPass* pass, const Found& name);

// Opens a directory the user named (a link in the name is followed, as the user wrote it);
// "" is the current directory. Returns the descriptor, or -1 with errno.
int open_named_directory(const std::string& path);

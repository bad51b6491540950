#pragma once
// A walk through a directory tree by directory descriptors. Every entry is reached
// relative to the open directory that holds it, never by a path rebuilt from the top, and
// a subdirectory is entered only as a directory itself (a symbolic link is an entry, never
// a way in), so a directory swapped for a link while the walk runs can't lead it out of
// the tree. Only a few directories are held open at a time, so neither the open-file
// limit nor the longest path bounds the depth.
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
constexpr int WALK_ONE_DEVICE = 2;   // no directory on another file system is entered
constexpr int WALK_COUNTED = 4;      // a directory the walk can't read counts as a failed item

// An entry of a directory, with its type as the directory tells it (DT_UNKNOWN where it does
// not).
struct WalkName {
    std::string name;
    unsigned char type;
    bool operator<(const WalkName& other) const { return name < other.name; }
};

struct WalkLevel {
    std::string name;                   // in the directory above ("" for the top)
    std::string path;                   // as shown
    bool listed;                        // its entries have been read
    std::vector<WalkName> names;        // its entries, sorted by name
    size_t next_name;
    std::vector<std::string> subdirs;   // the directories among them, to go into
    size_t next_subdir;
};

// A name found: by the walk, or by an operand (worker/operands.h), which fills the last two.
struct Found {
    int at;              // the open directory that holds it (AT_FDCWD for a name typed out);
                         // open only until the walk goes on
    std::string name;    // its name in at
    std::string path;    // as shown: the top's path and the names below it
    struct stat st;      // the entry itself, a symbolic link not followed: of an entry only its
                         // type where the directory tells it, until walk_look; whole for WALK_ENTER;
                         // only its identity for WALK_LEAVE
    int depth;           // 0 for the top's own entries
    std::string pattern; // the operand's last part that found it
    bool in_walk = false;   // found while walking the subdirectories: a link here is never followed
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
};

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

// Opens a directory the user named (a link in the name is followed, as the user wrote it);
// "" is the current directory. Returns the descriptor, or -1 with errno.
int open_named_directory(const std::string& path);

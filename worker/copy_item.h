#pragma once
// One source of COPY, MOVE or UP to its target: the refusals, the question before a file
// is replaced, then the copy engine (or a rename for MOVE).
#include <string>
#include <sys/stat.h>

#include "worker/copy_place.h"
#include "worker/job.h"

enum CopyKind {
    KIND_COPY,
    KIND_MOVE,
    KIND_UP,
    KIND_MOVED_TREE,   // a file of a tree MOVE copies: only a failure is told, and the source
                       // stays until the whole tree is copied
};

// A FIFO, a socket or a device file: what a tree's copy makes anew, on the job's own thread.
bool copy_made_anew(const struct stat& st);

// One item done: "copied a.txt to d/a.txt", or "copied and verified ..." when it was
// read back; the closing count tells how many were.
void copy_report_done(int kind, bool verified, const std::string& from, const std::string& to);
// The closing count: "3 files copied"; with /V "3 files copied and verified" when every
// item was read back, else "3 files copied, 2 verified". Returns the job's status.
int copy_close(int kind, const Job& job);

// What one copy reads: a name in an open directory (AT_FDCWD: a path as typed). Within a
// tree, a symbolic link is the entry itself; a name as typed is followed.
struct Source {
    int at;
    std::string name;
    std::string path;   // as shown
    bool in_tree;
    // a caller that keeps the names of a file of more than one link one file (a tree's copy):
    // a regular file of more than one link is given back to it (COPY_LINKED), not copied
    bool links_kept = false;
};

// Where one source goes: a name in a place.
struct Target {
    const CopyPlace& place;
    std::string name;
    std::string path;   // as shown
};

// The name a rename of source to target that the system refused (err) is reported under:
// the target's where its directory takes no new name (or the name is taken), else the source's.
const std::string& copy_refused_name(const std::string& source_path, const Target& target, int err);

// Copies (or moves) one file; within a tree a symbolic link is copied as a link, and a FIFO,
// a socket or a device file is made anew (a device file only where the user may make one,
// else a failure), never opened. seen: the
// source as the caller found it a moment ago, or nullptr to look at it here; in a place the
// job has just made its type alone will do, as no target is there to be compared with it.
//
// What may go to a thread (see Threads in worker/pool.h): a copy_one goes to a thread only
// when no question can be asked for it (its place is new, its name known free, /Y answers
// or /N leaves an existing file), no other item of the job writes its name, the walk will not read what it
// writes, and it depends on no other item. An item that would depend on another (a file
// with more than one link kept as one file) stays on the job's own thread or waits for the
// item it depends on: a tree's copy copies and links the names of such a file on the job's
// own thread (worker/copy_tree), where a thread that finds one gives it back (links_kept,
// COPY_LINKED) to be done there in item order; elsewhere copy_one copies each name as a
// file of its own. A
// special file made anew (copy_made_anew) is made on the job's own thread. Each lane
// that gives copy_one to threads says how it keeps this rule: the tree (worker/copy_tree),
// the /S walk (worker/copy_below) and a folder's files (worker/copy_listed).
// Returns 0 (done, or its failure told), COPY_NAME_TAKEN: in a place whose names were
// read (PLACE_NAMES_READ) another process took the name meanwhile, or COPY_LINKED: with
// links_kept, a regular file of more than one link; for either nothing is done or told, for
// the job's own thread to deal with as one thread does, in item order.
constexpr int COPY_NAME_TAKEN = 2;
constexpr int COPY_LINKED = 3;
int copy_one(const Source& source, const Target& target, int kind, const Job& job, const struct stat* seen);

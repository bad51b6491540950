#pragma once
// What the operands of a command line stand for: the names they find, one at a time.
#include <string>
#include <sys/stat.h>
#include <vector>

#include "worker/walk.h"

// What an operand may stand for.
enum MatchKind {
    MATCH_FILES,   // anything but a directory
    MATCH_DIRS,    // directories, also through a symbolic link
    MATCH_ANY,
};

// The names an operand stands for, one at a time.
struct OperandWalk {
    std::string operand;   // as typed, but a last part without wildcards as it names a file
    std::string pattern;   // its last part, as typed
    int kind;
    bool literal;          // the last part has no wildcards
    std::string name;      // literal: the name it stands for, its backslashes taken out
    bool recursive;
    bool walking;          // the operand's directory is walked; else the operand is one name
    bool done;
    struct stat named;     // !walking: the name itself
    Walk walk;
    int found;
    std::vector<struct stat> entered;   // each subdirectory the walk is in, from the top down
    // What the walk leaves out, as names the pattern does not match: directories it never
    // enters and files it never gives (a job's own target and what it made). Set by the caller.
    bool (*left_out)(const struct stat& st) = nullptr;
    // MATCH_FILES of a runner that takes a directory named alone, not one a wildcard finds:
    // each directory the pattern matches is refused with this reason, unless the walk goes
    // into the subdirectories. Set by the caller.
    const char* matched_dir_refusal = nullptr;
    // For a job that changes what it finds: more of walk_start's flags (WALK_NO_MOUNTS), and
    // the line of a directory that moved meanwhile (Walk::moved_reason). Set by the caller.
    int walk_flags = 0;
    const char* moved_reason = nullptr;
    // For a job whose work on threads looks at each name itself (found_look): a name the walk
    // found is given with only its type where the directory tells it (Found::looked), so that
    // the job's own thread, which walks for every thread, makes no second system call for it.
    // Set by the caller; left_out needs the whole look and takes it still.
    bool types_only = false;
    bool found_ahead;      // operand_find_ahead: the rest's refusals said, its files not looked at
};

// Opens what an operand stands for: a pattern (or with recursive, any name) opens its
// directory; a name without wildcards stands for itself. Returns 0, or -1 (reported).
int operand_open(OperandWalk* ow, const std::string& operand, int kind, bool recursive);
// Whether the operand's directory name still leads to the directory opened: 0, or -1 when
// it was swapped since (to ask a question first and then act safely on the answer).
int operand_recheck(const OperandWalk* ow);
// Whether dir (as stat gives it) is the directory the operand's walk began in; the walk has begun.
bool operand_walks_in(const OperandWalk* ow, const struct stat& dir);
// The next name it stands for: a pattern finds the names of the kind asked for, sorted,
// each directory's before those of its subdirectories, each looked at whole. Returns 0
// with *found, or -1 at the end (and after a failed operand_open); nothing found at all is
// reported as a failure. A runner that needs all the names first collects them; their at
// is then closed, and they are reached by path.
int operand_next(OperandWalk* ow, Found* found);
// The whole of a found name, its symbolic link not followed, into *st: its own where it was
// looked at (Found::looked), else looked up now, on any thread. Returns 0, or -1 when there
// is nothing to do with it: gone since its directory was read (no line), or it can't be
// looked up (reported as a failure, as the walk reports one).
int found_look(const Found& found, struct stat* st);
// A pattern's walk of one directory (MATCH_FILES, not recursive), once it has given a name,
// readied to give the rest as a job acts on them with the same lines as if all were found
// first: each directory the pattern matches ahead is refused now, and each name then comes
// with only the type its directory tells (a symbolic link, taken as itself, is looked at
// whole), for the job to look at as it acts on it. Returns 0, or -1 (nothing said or
// changed) where a name ahead is of a type only a look tells, and for any other walk.
int operand_find_ahead(OperandWalk* ow);
// Gives up the rest of the walk.
void operand_close(OperandWalk* ow);

// Opens a found file to read, as open_regular does (one found regular a moment ago without a
// second look). Returns the descriptor with *st, or -1 with errno.
int found_open(const Found& file, struct stat* st);
// Why a found file can't be reached (err): "dangling symbolic link" for an operand named that
// is a link to nothing, else the system's reason.
std::string found_reason(const Found& file, int err);
// Reports why a found file can't be read: a link or a special file met while walking the
// subdirectories is skipped with a line; elsewhere it is refused.
void found_refuse(const Found& file, int err);

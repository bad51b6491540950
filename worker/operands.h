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

struct Match {
    std::string path;      // as the user will see it: the operand's directory and the name
    std::string pattern;   // the operand's last part that found it
};

// One name an operand stands for, with the directory it was found in.
struct Found {
    int at;                // the open directory that holds it; AT_FDCWD for a name typed out
    std::string name;      // its name in at
    std::string path;      // as the user will see it
    std::string pattern;   // the operand's last part that found it
    struct stat st;        // the entry itself; a symbolic link is not followed
    bool in_walk;          // found while walking the subdirectories: a link here is never followed
};

// The names an operand stands for, one at a time.
struct OperandWalk {
    std::string operand;
    std::string pattern;   // its last part
    int kind;
    bool literal;          // the last part has no wildcards
    bool recursive;
    bool walking;          // the operand's directory is walked; else the operand is one name
    bool done;
    struct stat named;     // !walking: the name itself
    Walk walk;
    int found;
    const std::vector<std::string>* queue = nullptr;   // operands_start: the operands to open
    size_t next_operand = 0;
};

// Opens what an operand stands for: a pattern (or with recursive, any name) opens its
// directory; a name without wildcards stands for itself. Returns 0, or -1 (reported).
int operand_open(OperandWalk* ow, const std::string& operand, int kind, bool recursive);
// Whether the operand's directory name still leads to the directory opened: 0, or -1 when
// it was swapped since (to ask a question first and then act safely on the answer).
int operand_recheck(const OperandWalk* ow);
// The next name it stands for: a pattern finds the names of the kind asked for, sorted,
// each directory's before those of its subdirectories. Returns 0 with *found, or -1 at the
// end; nothing found at all is reported as a failure.
int operand_next(OperandWalk* ow, Found* found);
// The same over a list of operands, one after the other.
void operands_start(OperandWalk* ow, const std::vector<std::string>& operands, int kind, bool recursive);
// Gives up the rest of the walk.
void operand_close(OperandWalk* ow);

// Adds the paths an operand stands for. A name without wildcards stands for itself,
// whatever it is; a pattern finds the names of the kind asked for, sorted. With recursive,
// the same in every subdirectory below (symbolic links are not followed).
// Returns the number added; nothing found is reported as a failure and gives 0.
int expand_operand(const std::string& operand, int kind, bool recursive, std::vector<Match>* matches);

// A name found while walking the subdirectories is changed as itself, never through a
// symbolic link; a name typed out, or found in the operand's own directory, as the user wrote it.
int found_at_flags(const Found& file);
// Opens a found file to read, as open_regular does (one found regular a moment ago without a
// second look). Returns the descriptor with *st, or -1 with errno.
int found_open(const Found& file, struct stat* st);
// Reports why a found file can't be read: a link or a special file met while walking the
// subdirectories is skipped with a line; elsewhere it is refused.
void found_refuse(const Found& file, int err);

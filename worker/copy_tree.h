#pragma once
// A directory the user named, copied or moved with all it holds: the tree walked level by
// level, the target's side made as it goes, the files of new directories on threads.
#include <string>
#include <sys/stat.h>

#include "worker/batches.h"
#include "worker/copy_item.h"
#include "worker/job.h"

// COPY or MOVE of a directory the user named, into target_dir (as shown). MOVE renames it
// where it can; else it copies the whole tree and removes the source only once all of it
// is copied.
void copy_directory(const Source& source, const Target& target, const std::string& target_dir, int kind, const Job& job);
// The threads that copy the files of a tree (for /S too), each into the place it came
// with, for the items the rule above copy_one lets go to them; nullptr for one thread.
// into: the directory open where the copy lands (AT_FDCWD: the current one), whose file
// system says how many threads may write in one directory at once.
Batches* copy_tree_threads(int kind, const Job& job, int into);
// Gives a copied directory, open as dir, its source's permissions and times, now that it is filled.
void keep_attributes_at(int dir, const std::string& path, const struct stat& source);
// Whether the directory dir holds the directory source, or is it: a tree copied there
// would copy itself.
bool is_inside(const std::string& dir, const std::string& source);

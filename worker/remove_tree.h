#pragma once
// A directory removed with all it holds, relative to open directories.
#include <string>

// Removes the directory open as fd, named name in the directory open as parent, and all it
// holds; the walk takes fd. A symbolic link is removed as a link, never followed, and no
// mount point below is entered; a directory that moved meanwhile is left whole, with its
// line (a failure). Entries that stay are reported under shown_as. Returns 0, 1 when the
// directory is itself a mount point (emptied, it stays), or -1 when something stayed.
int remove_tree_at(int parent, const std::string& name, int fd, const std::string& shown_as);

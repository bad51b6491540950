#pragma once
// A chain of directories, each opened inside the one above it, from a top down to the one
// at hand. The top and the deepest few stay open; one between them is opened again from
// below, as "..", when the chain climbs back to it, and must be the very directory that
// was left there. So neither the open-file limit nor the longest path bounds the depth.
#include <sys/stat.h>
#include <vector>

struct ChainLink {
    int fd;          // -1 while closed, to keep few descriptors open
    dev_t device;
    ino_t inode;
};

struct DirChain {
    std::vector<ChainLink> links;   // the top first
};

// Adds the directory open as fd, with its stat, below the deepest; the chain owns fd.
void chain_push(DirChain* chain, int fd, const struct stat& st);
// The deepest directory, open.
int chain_fd(const DirChain& chain);
// Closes the deepest and climbs to the one above it. Returns 0, or -1 when that one is no
// longer the directory above (moved while the chain was below it): the chain is then cut
// back to the deepest directory still open, the top at the least.
int chain_pop(DirChain* chain);
// Closes all the chain holds.
void chain_clear(DirChain* chain);

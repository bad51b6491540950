/*
 * Holds a stack of directory descriptors within a fixed budget: chain_push closes one link as the
 * stack deepens, keeping its device and inode, and chain_pop opens it again and checks those two
 * numbers.
 */
#include "worker/dir_chain.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Directories held open below the top; one further up is opened again when the chain
// climbs back to it.
constexpr size_t CHAIN_OPEN_LINKS = 16;

}  // namespace

void chain_push(DirChain* chain, int fd, const struct stat& st) {
    chain->links.push_back({ fd, st.st_dev, st.st_ino });
    size_t size = chain->links.size();
    // With 18 links, index 18 - 1 - 16 = 1 is closed; index 0 never is.
    if (size > CHAIN_OPEN_LINKS + 1) {
        ChainLink& far = chain->links[size - 1 - CHAIN_OPEN_LINKS];
        close(far.fd);
        far.fd = -1;
    }
}

int chain_fd(const DirChain& chain) { return chain.links.empty() ? -1 : chain.links.back().fd; }

int chain_pop(DirChain* chain) {
    int below = chain->links.back().fd;
    chain->links.pop_back();
    int result = 0;
    if (!chain->links.empty() && chain->links.back().fd < 0) {
        ChainLink& above = chain->links.back();
        int fd = openat(below, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == above.device && st.st_ino == above.inode) {
            above.fd = fd;
        } else {
            // The loop below stops at the top at the latest, which chain_push leaves open.
            if (fd >= 0) close(fd);
            while (chain->links.back().fd < 0) chain->links.pop_back();
            result = -1;
        }
    }
    // Closed last, since the openat of ".." starts from it.
    close(below);
    return result;
}

void chain_clear(DirChain* chain) {
    for (const ChainLink& link : chain->links)
        if (link.fd >= 0) close(link.fd);
    chain->links.clear();
}

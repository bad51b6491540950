#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/dir_chain.h"

namespace {

// The descriptors this process holds open.
int open_descriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (struct dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') count++;
    closedir(dir);
    return count - 1;   // the one that reads the list
}

// Goes down the chain of make_chain into level, from the deepest of the chain.
void go_into(DirChain* chain, int level) {
    char name[24];
    snprintf(name, sizeof name, "level-%04d", level);
    int fd = openat(chain_fd(*chain), name, O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0) << name;
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    chain_push(chain, fd, st);
}

void start_at(DirChain* chain, const std::string& top) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    chain_push(chain, fd, st);
}

// The directory open as fd holds the level's file.
bool holds_level_file(int fd) {
    struct stat st;
    return fstatat(fd, "f", &st, 0) == 0;
}

}  // namespace

class Chains : public Sandbox {};

TEST_F(Chains, FewDescriptorsHoweverDeepAndEachLevelFoundAgainOnTheWayUp) {
    constexpr int DEPTH = 200;
    make_chain(path("deep"), DEPTH, "x");
    int before = open_descriptors();
    DirChain chain;
    start_at(&chain, path("deep"));
    for (int level = 0; level < DEPTH; level++) go_into(&chain, level);
    EXPECT_LE(open_descriptors() - before, 17);   // the top and the deepest 16
    struct stat top;
    ASSERT_EQ(stat(path("deep").c_str(), &top), 0);
    for (int level = DEPTH; level > 0; level--) {
        ASSERT_EQ(chain_pop(&chain), 0) << level;
        ASSERT_TRUE(holds_level_file(chain_fd(chain)));
    }
    struct stat st;
    ASSERT_EQ(fstat(chain_fd(chain), &st), 0);
    EXPECT_EQ(st.st_ino, top.st_ino);
    chain_clear(&chain);
    EXPECT_EQ(open_descriptors(), before);
    remove_chain(path("deep"));
}

// A directory moved away while the chain is deep below it: climbing back, ".." is no
// longer the one the chain came from, and the chain is cut back to the top.
TEST_F(Chains, ClimbingBackToADirectoryMovedMeanwhileCutsTheChain) {
    make_chain(path("deep"), 40, "x");
    make_dir("elsewhere");
    DirChain chain;
    start_at(&chain, path("deep"));
    for (int level = 0; level < 40; level++) go_into(&chain, level);
    // level-0001 and all it holds move out of the tree
    ASSERT_EQ(rename(path("deep/level-0000/level-0001").c_str(), path("elsewhere/moved").c_str()), 0);
    int failed = 0;
    while (chain.links.size() > 1 && failed == 0) failed = chain_pop(&chain) != 0 ? 1 : 0;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(chain.links.size(), 1u);
    struct stat st, top;
    ASSERT_EQ(stat(path("deep").c_str(), &top), 0);
    ASSERT_EQ(fstat(chain_fd(chain), &st), 0);
    EXPECT_EQ(st.st_ino, top.st_ino);
    chain_clear(&chain);
    ASSERT_EQ(rename(path("elsewhere/moved").c_str(), path("deep/level-0000/level-0001").c_str()), 0);
    remove_chain(path("deep"));
}

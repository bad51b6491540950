#include <gtest/gtest.h>

#include <sys/stat.h>

#include "worker/copy_place.h"

namespace {

struct stat file_id(dev_t device, ino_t inode) {
    struct stat st{};
    st.st_dev = device;
    st.st_ino = inode;
    return st;
}

}  // namespace

// The record of what a job wrote keeps every file through its growth, and only those.
TEST(WrittenByJob, EveryFileNotedIsFoundAndNoOther) {
    copy_written_clear();
    constexpr ino_t FILES = 100000;
    for (ino_t i = 1; i <= FILES; i++) copy_note_written(file_id(dev_t(i % 3), i * 7));
    copy_note_written(file_id(1, 7));   // again: noted once
    copy_note_written(file_id(4, 0));   // a number some file systems give
    int found = 0, strays = 0;
    for (ino_t i = 1; i <= FILES; i++) {
        found += copy_written_by_job(file_id(dev_t(i % 3), i * 7));
        strays += copy_written_by_job(file_id(dev_t(i % 3), i * 7 + 1)) + copy_written_by_job(file_id(dev_t(i % 3 + 1), i * 7));
    }
    EXPECT_EQ(found, int(FILES));
    EXPECT_EQ(strays, 0);
    EXPECT_TRUE(copy_written_by_job(file_id(4, 0)));
    EXPECT_FALSE(copy_written_by_job(file_id(5, 0)));
    copy_written_clear();
    EXPECT_FALSE(copy_written_by_job(file_id(1, 7)));
}

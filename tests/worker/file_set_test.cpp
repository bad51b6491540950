#include <gtest/gtest.h>

#include "worker/file_set.h"

// A set of files keeps every file through its growth, and only those.
TEST(FileSet, EveryFileNotedIsFoundAndNoOther) {
    FileSet set;
    constexpr ino_t FILES = 100000;
    for (ino_t i = 1; i <= FILES; i++) file_set_insert(&set, FileId{ dev_t(i % 3), i * 7 });
    file_set_insert(&set, FileId{ 1, 7 });   // again: noted once
    file_set_insert(&set, FileId{ 4, 0 });   // a number some file systems give
    int found = 0, strays = 0;
    for (ino_t i = 1; i <= FILES; i++) {
        found += file_set_has(set, FileId{ dev_t(i % 3), i * 7 });
        strays += file_set_has(set, FileId{ dev_t(i % 3), i * 7 + 1 }) + file_set_has(set, FileId{ dev_t(i % 3 + 1), i * 7 });
    }
    EXPECT_EQ(found, int(FILES));
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(set.count, size_t(FILES));
    EXPECT_TRUE(file_set_has(set, FileId{ 4, 0 }));
    EXPECT_FALSE(file_set_has(set, FileId{ 5, 0 }));
    file_set_clear(&set);
    EXPECT_FALSE(file_set_has(set, FileId{ 1, 7 }));
}

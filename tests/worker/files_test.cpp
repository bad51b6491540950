/*
 * Checks that copying over an existing file is refused unless replacement is asked for, and that a
 * refusal leaves the folder as it was.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/worker/sandbox.h"
#include "worker/files.h"

namespace {
using Words = std::vector<std::string>;
}

class SafeCopy : public Sandbox {};

TEST_F(SafeCopy, WithoutReplaceAnExistingTargetStays) {
    write("a.txt", "alpha");
    write("b.txt", "beta");
    CopyFailure failure;
    EXPECT_EQ(copy_file_safely(path("a.txt"), path("b.txt"), 0, &failure), -1);
    EXPECT_EQ(failure.err, EEXIST);
    EXPECT_TRUE(failure.at_target);
    EXPECT_EQ(read("b.txt"), "beta");
    // A temporary file left behind would show up here.
    EXPECT_EQ(names(), (Words{ "a.txt", "b.txt" }));
    EXPECT_EQ(copy_file_safely(path("a.txt"), path("b.txt"), COPY_REPLACE, &failure), 0);
    EXPECT_EQ(read("b.txt"), "alpha");
}

#pragma once
#include <unistd.h>

#include "tests/worker/sandbox.h"

// A link is taken as itself, named, found by a wildcard or met below with /S: what it
// leads to is never changed.
class Links : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        write("locked.txt", "l", 0444);
        make_dir("sub");
        ASSERT_EQ(symlink("locked.txt", path("l").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", path("dang").c_str()), 0);
        ASSERT_EQ(symlink("../locked.txt", path("sub/l2").c_str()), 0);
    }
};

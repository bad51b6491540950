/*
 * Runs REN on small folders and checks the exit status, the message and what is left on disk
 * afterwards. The cases of one table would disturb each other, as a rename changes the names the
 * next one starts from, so each begins with a refill.
 */
#include <gtest/gtest.h>

#include "tests/worker/sandbox.h"

namespace {
using Words = std::vector<std::string>;
}

class Rename : public Sandbox {
protected:
    void fill() override {
        make_dir("src");
        write("src/one.txt", "1");
        write("src/two.txt", "2");
    }
};

TEST_F(Rename, NewNameMayRepeatTheDirectory) {
    struct Case {
        Words args;
        int status;
        Words names;   // in src afterwards
    };
    const Case cases[] = {
        { { "REN", "src/one.txt", "src/three.txt" },   STATUS_DONE,  { "three.txt", "two.txt" } },
        { { "REN", "src/one.txt", "three.txt" },       STATUS_DONE,  { "three.txt", "two.txt" } },
        { { "REN", "src/*.txt", "./src/*.bak" },       STATUS_DONE,  { "one.bak", "two.bak" } },
        { { "REN", "src/one.txt", "other/three.txt" }, STATUS_USAGE, { "one.txt", "two.txt" } },
        { { "REN", "src/one.txt", "src/" },            STATUS_FAILED, { "one.txt", "two.txt" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        refill();
        make_dir("other");
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(names("src"), c.names);
    }
}

class TwoFiles : public Sandbox {
protected:
    void fill() override {
        write("a.txt", "alpha");
        write("b.txt", "beta");
    }
};

TEST_F(TwoFiles, RenameNeverReplaces) {
    Outcome o = run({ "REN", "a.txt", "b.txt" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "a.txt: b.txt already exists, not renamed\n");
    EXPECT_EQ(read("a.txt"), "alpha");
    EXPECT_EQ(read("b.txt"), "beta");
}

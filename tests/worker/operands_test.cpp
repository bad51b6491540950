#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/operands.h"
#include "worker/report.h"

// Files at three levels, a hidden one and a link to a directory, with the sandbox the current one.
class TreeWithALink : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        make_dir("docs/deep");
        for (const char* name : { "a.txt", "b.TXT", "readme", ".hidden", "docs/c.txt", "docs/deep/d.txt" })
            write(name, "x");
        EXPECT_EQ(symlink("docs", path("link").c_str()), 0);
        EXPECT_EQ(chdir(dir.c_str()), 0);
        report_to(tmpfile(), tmpfile());
    }
    void TearDown() override {
        report_to(nullptr, nullptr);
        EXPECT_EQ(chdir("/"), 0);
        Sandbox::TearDown();
    }
    std::vector<std::string> expand(const char* operand, int kind, bool recursive) {
        std::vector<std::string> paths;
        OperandWalk ow;
        Found found;
        for (operand_open(&ow, operand, kind, recursive); operand_next(&ow, &found) == 0;) paths.push_back(found.path);
        return paths;
    }
};

TEST_F(TreeWithALink, PatternsFindTheKindAsked) {
    using V = std::vector<std::string>;
    EXPECT_EQ(expand("*", MATCH_FILES, false), (V{ "a.txt", "b.TXT", "readme" }));
    EXPECT_EQ(expand("*", MATCH_DIRS, false), (V{ "docs", "link" }));
    EXPECT_EQ(expand("*.*", MATCH_ANY, false), (V{ "a.txt", "b.TXT", "docs", "link", "readme" }));
    EXPECT_EQ(expand("docs/*.txt", MATCH_FILES, false), (V{ "docs/c.txt" }));
    // a plain name stands for itself, whatever it is
    EXPECT_EQ(expand("docs", MATCH_FILES, false), (V{ "docs" }));
}

TEST_F(TreeWithALink, SubdirectoriesWithoutFollowingLinks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(expand("*.txt", MATCH_FILES, true), (V{ "a.txt", "docs/c.txt", "docs/deep/d.txt" }));
    EXPECT_EQ(expand("d.txt", MATCH_FILES, true), (V{ "docs/deep/d.txt" }));
}

TEST_F(TreeWithALink, NothingFoundIsAFailure) {
    report_reset();
    EXPECT_TRUE(expand("*.xyz", MATCH_FILES, false).empty());
    EXPECT_TRUE(expand("missing", MATCH_FILES, false).empty());
    EXPECT_EQ(report_failures(), 2);
}

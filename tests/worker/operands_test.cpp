#include <gtest/gtest.h>

#include <algorithm>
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

// Names that hold a star, a question mark or a backslash, written with backslashes, beside
// names their patterns would match: each job takes the one name it was given.
class LiteralNames : public Sandbox {
protected:
    void fill() override {
        for (const char* name : { "st*r.txt", "stuffr.txt", "a?b", "axb", "back\\slash", "backXslash" }) write(name, name);
        make_dir("d");
    }
};

TEST_F(LiteralNames, ABackslashTakesAWildcardAsACharacterOfTheName) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::vector<std::string> gone, made;   // at the top, or below d
    };
    const Case cases[] = {
        { { "DEL", "st\\*r.txt" },            "deleted st*r.txt\n1 file deleted\n",       { "st*r.txt" }, {} },
        { { "DEL", "--", "a\\?b" },           "deleted a?b\n1 file deleted\n",            { "a?b" },      {} },
        { { "DEL", "back\\\\slash" },         "deleted back\\slash\n1 file deleted\n",    { "back\\slash" }, {} },
        { { "DEL", "st\\**" },                "deleted st*r.txt\n1 file deleted\n",       { "st*r.txt" }, {} },
        { { "COPY", "a\\?b", "d" },           "copied a?b to d/a?b\n1 file copied\n",     {}, { "d/a?b" } },
        { { "COPY", "st\\*r.txt", "d/n\\?w" }, "copied st*r.txt to d/n?w\n1 file copied\n", {}, { "d/n?w" } },
        { { "COPY", "*r.txt", "d/\\**" },     "copied st*r.txt to d/*st*\ncopied stuffr.txt to d/*stuff\n2 files copied\n",
          {}, { "d/*st*", "d/*stuff" } },
        { { "REN", "a\\?b", "a\\*b" },        "renamed a?b to a*b\n1 file renamed\n",     { "a?b" },      { "a*b" } },
        { { "REN", "back\\slash", "b\\\\s" },  "renamed back\\slash to b\\s\n1 file renamed\n", { "back\\slash" }, { "b\\s" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        refill();
        std::vector<std::string> before = names();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out, c.out);
        for (const std::string& name : before)
            EXPECT_EQ(exists(name), std::find(c.gone.begin(), c.gone.end(), name) == c.gone.end()) << name;
        for (const std::string& name : c.made) EXPECT_TRUE(exists(name)) << name;
        EXPECT_EQ(names("d").size(), c.args[0] == "COPY" ? c.made.size() : 0u);
    }
}

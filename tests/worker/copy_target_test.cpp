#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "worker/copy_target.h"
#include "worker/report.h"

namespace {

constexpr TargetLook DIRECTORY{ .err = 0, .mode = S_IFDIR | 0755 };
constexpr TargetLook FILE_THERE{ .err = 0, .mode = S_IFREG | 0644 };
constexpr TargetLook MISSING{ .err = ENOENT, .mode = 0 };
constexpr TargetLook DENIED{ .err = EACCES, .mode = 0 };
constexpr TargetLook ONE_FOLDER{ .err = ENOENT, .mode = 0, .one_folder = true };

Found source(const std::string& path, const std::string& pattern) {
    Found found{};
    found.path = path;
    found.pattern = pattern;
    return found;
}

}  // namespace

// The target as typed, and what a look at it found, give the plan: a directory to go into,
// a name for one source, or a pattern for each source's name; any other is refused.
TEST(TargetPlans, WhatWasTypedAndWhatIsThereGiveThePlan) {
    struct Case {
        const char* name;
        const char* target;
        bool many;
        TargetLook look;
        int result;
        int mode;
        const char* dir;       // TARGET_PATTERN
        const char* pattern;   // TARGET_PATTERN
        std::string reason;
    };
    const Case cases[] = {
        { "into a directory",            "out",       false, DIRECTORY,  0,  TARGET_DIR,     "",    "",      "" },
        { "many into a directory",       "out",       true,  DIRECTORY,  0,  TARGET_DIR,     "",    "",      "" },
        { "one to a new name",           "new.txt",   false, MISSING,    0,  TARGET_NAME,    "",    "",      "" },
        { "one over a file",             "old.txt",   false, FILE_THERE, 0,  TARGET_NAME,    "",    "",      "" },
        { "a pattern in a directory",    "out/*.bak", true,  DIRECTORY,  0,  TARGET_PATTERN, "out", "*.bak", "" },
        { "a pattern here",              "*.bak",     false, DIRECTORY,  0,  TARGET_PATTERN, "",    "*.bak", "" },
        // many sources need a directory, whatever is at the name
        { "many to a missing name",      "new",       true,  MISSING,    -1, TARGET_NAME,    "",    "",      "no such directory" },
        { "many onto a file",            "old.txt",   true,  FILE_THERE, -1, TARGET_NAME,    "",    "",      "not a directory" },
        // a pattern's directory must be there; a trailing slash names a directory
        { "a pattern in no directory",   "gone/*.b",  false, MISSING,    -1, TARGET_NAME,    "",    "",      "no such directory" },
        { "a pattern onto a file",       "f/*.b",     false, FILE_THERE, -1, TARGET_NAME,    "",    "",      "not a directory" },
        { "a missing directory d/",      "new/",      false, MISSING,    -1, TARGET_NAME,    "",    "",      "no such directory" },
        // but for one directory named as the source, whose copy it names
        { "d/ for one directory",        "new/",      false, ONE_FOLDER, 0,  TARGET_NAME,    "",    "",      "" },
        { "d/ for many",                 "new/",      true,  ONE_FOLDER, -1, TARGET_NAME,    "",    "",      "no such directory" },
        { "a look that failed",          "locked",    false, DENIED,     -1, TARGET_NAME,    "",    "",      reason_text(EACCES) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetPlan plan;
        std::string reason;
        ASSERT_EQ(plan_target(c.target, c.many, c.look, &plan, &reason), c.result);
        EXPECT_EQ(reason, c.reason);
        if (c.result != 0) continue;
        EXPECT_EQ(plan.mode, c.mode);
        // a directory's copy named "d/" is d
        std::string path = c.target;
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        EXPECT_EQ(plan.path, path);
        if (c.mode == TARGET_PATTERN) {
            EXPECT_EQ(plan.dir, c.dir);
        }
        EXPECT_EQ(plan.pattern, c.pattern);
    }
}

// The look that decides the plan is at the target itself, or at a pattern's directory.
TEST(TargetPlans, APatternIsJudgedByItsDirectory) {
    EXPECT_EQ(target_looked_at("out"), "out");
    EXPECT_EQ(target_looked_at("out/new.txt"), "out/new.txt");
    EXPECT_EQ(target_looked_at("out/*.bak"), "out");
    EXPECT_EQ(target_looked_at("*.bak"), ".");
    // a star or a question mark written with a backslash is a character of the name
    EXPECT_EQ(target_looked_at("out/n\\?w"), "out/n?w");
    EXPECT_EQ(target_looked_at("out/\\**"), "out");
}

// A target whose wildcards are all written with backslashes is the one name they spell; one
// with a wildcard left is a pattern, its escapes kept for the names it gives.
TEST(TargetPlans, ABackslashMakesAWildcardPartOfTheName) {
    TargetPlan plan;
    std::string reason;
    ASSERT_EQ(plan_target("d/st\\*r.txt", false, MISSING, &plan, &reason), 0);
    EXPECT_EQ(plan.mode, TARGET_NAME);
    EXPECT_EQ(plan.path, "d/st*r.txt");
    ASSERT_EQ(plan_target("d/\\**", true, DIRECTORY, &plan, &reason), 0);
    EXPECT_EQ(plan.mode, TARGET_PATTERN);
    EXPECT_EQ(plan.pattern, "\\**");
    std::string path;
    ASSERT_EQ(target_path(plan, source("src/a.txt", "*.txt"), &path), 0);
    EXPECT_EQ(path, "d/*a");
}

// Whether the target must be a directory follows from what was typed, never from what exists.
TEST(TargetPlans, ManySourcesAreWhatTheCommandLineSays) {
    struct Case {
        const char* name;
        std::vector<std::string> operands;
        unsigned switches;
        bool many;
    };
    const Case cases[] = {
        { "one name",              { "a.txt" },          0,              false },
        { "one name in a folder",  { "src/a.txt" },      0,              false },
        { "two names",             { "a.txt", "b.txt" }, 0,              true  },
        { "a wildcard",            { "src/*.txt" },      0,              true  },
        { "a wildcard's folder",   { "s*/a.txt" },       0,              false },
        { "/S",                    { "src" },            SWITCH_SUBDIRS, true  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.operands = c.operands;
        job.switches = c.switches;
        EXPECT_EQ(target_takes_many(job), c.many);
    }
}

// Each source's path by the plan: the directory's under the source's name, the one name,
// or the name the pattern gives.
TEST(TargetPlans, EachSourceGoesWhereThePlanPutsIt) {
    struct Case {
        const char* name;
        TargetPlan plan;
        Found source;
        const char* path;
    };
    const Case cases[] = {
        { "into a directory",      { .mode = TARGET_DIR, .path = "out", .dir = "", .pattern = "" },
                                   source("src/a.txt", "*.txt"), "out/a.txt" },
        { "into a directory d/",   { .mode = TARGET_DIR, .path = "out/", .dir = "", .pattern = "" },
                                   source("a.txt", "a.txt"), "out/a.txt" },
        { "to the one name",       { .mode = TARGET_NAME, .path = "new.txt", .dir = "", .pattern = "" },
                                   source("src/a.txt", "a.txt"), "new.txt" },
        { "by a pattern",          { .mode = TARGET_PATTERN, .path = "out/*.bak", .dir = "out", .pattern = "*.bak" },
                                   source("src/a.txt", "*.txt"), "out/a.bak" },
        { "by a pattern here",     { .mode = TARGET_PATTERN, .path = "*.bak", .dir = "", .pattern = "*.bak" },
                                   source("a.txt", "a.txt"), "a.bak" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        ASSERT_EQ(target_path(c.plan, c.source, &path), 0);
        EXPECT_EQ(path, c.path);
    }
}

// With /S a source's place below the target is its directory's part below the operand's.
TEST(TargetPlans, APlaceBelowIsThePathBetweenOperandAndName) {
    struct Case {
        const char* operand;
        const char* path;
        const char* below;
    };
    const Case cases[] = {
        { "src/*.txt",  "src/x.txt",       ""    },
        { "src/*.txt",  "src/a/b/x.txt",   "a/b" },
        { "src/",       "src/a/x.txt",     "a"   },
        { "*.txt",      "a/x.txt",         "a"   },
        { "*.txt",      "x.txt",           ""    },
        { "/top/*",     "/top/a/b/c/x",    "a/b/c" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " " + c.path);
        EXPECT_EQ(place_below(c.operand, c.path), c.below);
    }
}

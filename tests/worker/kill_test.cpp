/*
 * Runs KILL on small trees and checks its status, its messages and what is left on disk. The
 * refusal tests name the root, the current directory, the home directory or a holder of these,
 * directly or through a link; the others cover links, permissions, the question and an operand
 * that is no directory. Most runs pass /Y to skip the question, while the test of the question
 * answers through call and reads the text back with ask_last_question.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/ask.h"
#include "worker/job.h"

namespace {
using Words = std::vector<std::string>;
}

class Kill : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        make_dir("work/inner");
        make_dir("home/me");
        write("work/inner/file", "f");
        EXPECT_EQ(symlink("home/me", path("to-home").c_str()), 0);
        EXPECT_EQ(symlink("/", path("to-root").c_str()), 0);
    }
    // The job works two levels down, so that the operands ".", ".." and work all are or hold its
    // current directory. HOME is set for this run to a folder of the sandbox.
    Outcome kill_from_inner(const std::string& operand) {
        RunOptions options;
        options.cwd = "work/inner";
        options.env = { { "HOME", path("home/me") } };
        return run({ "KILL", operand, "/Y" }, options);
    }
};

TEST_F(Kill, RefusesRootCurrentAndItsHoldersAndHome) {
    struct Case {
        std::string operand;
        const char* reason;
    };
    // An operand such as to-home/../me has to be followed through the link: home/me/.. is home,
    // and me in it is the home directory again. Folding the ".." as text would give a me beside
    // to-home, which does not exist.
    const Case cases[] = {
        { "/",                       "is the root directory, not removed" },
        { ".",                       "is or holds the current directory, not removed" },
        { "..",                      "is or holds the current directory, not removed" },
        { "../inner/",               "is or holds the current directory, not removed" },
        { path("work"),              "is or holds the current directory, not removed" },
        { path("home/me"),           "is or holds the home directory, not removed" },
        { path("home"),              "is or holds the home directory, not removed" },
        // a link written with a slash names what it leads to, and is judged as that
        { path("to-home") + "/",      "is or holds the home directory, not removed" },
        { path("to-home") + "/.",     "is or holds the home directory, not removed" },
        { path("to-home") + "/../me", "is or holds the home directory, not removed" },
        { path("to-root") + "/",      "is the root directory, not removed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        Outcome o = kill_from_inner(c.operand);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, c.operand + ": " + c.reason + "\n");
    }
    EXPECT_EQ(read("work/inner/file"), "f");
    EXPECT_TRUE(exists("home/me"));
    EXPECT_TRUE(exists("to-home"));
}

TEST_F(Kill, RefusesTheAccountsHomeWithHomeUnset) {
    write("home/me/notes.txt", "mine");
    RunOptions options;
    std::string reason = set_up_account("home/me", &options);
    if (!reason.empty()) GTEST_SKIP() << reason;
    // Without HOME the home directory has to be found by way of the account set up above.
    options.unset = { "HOME" };
    for (const std::string& operand : { path("home/me"), path("home"), path("to-home") + "/" }) {
        SCOPED_TRACE(operand);
        Outcome o = run({ "KILL", operand, "/Y" }, options);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, operand + ": is or holds the home directory, not removed\n");
    }
    EXPECT_EQ(read("home/me/notes.txt"), "mine");
}

TEST_F(Kill, SymbolicLinkInsideIsRemovedAsALink) {
    make_dir("tree/deep");
    make_dir("outside");
    write("outside/keep", "k");
    write("tree/deep/f", "f");
    // Two levels up from tree/deep is the sandbox's top, so the link reaches outside; a removal
    // that followed it would take keep.
    EXPECT_EQ(symlink("../../outside", path("tree/deep/out").c_str()), 0);
    EXPECT_EQ(symlink(path("outside/keep").c_str(), path("tree/keep-link").c_str()), 0);
    Outcome o = run({ "KILL", "tree", "/Y" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    // The directory deep isn't counted: the total is of the operands removed.
    EXPECT_EQ(o.out, "removed tree\n1 directory removed\n");
    EXPECT_FALSE(exists("tree"));
    EXPECT_EQ(read("outside/keep"), "k");
}

// A link named is removed as the link itself, whatever it leads to, and never entered;
// written with a trailing "/" or "/." it names what it leads to.
TEST_F(Kill, NamedLinkGoesAsItselfUnlessWrittenThroughIt) {
    // In the rows written through the link, real goes and alias is left dangling. The nowhere row
    // starts out dangling and the file row leads to no directory, yet the summary counts either
    // link as a directory removed.
    struct Case {
        const char* operand;
        const char* leads_to;
        const char* out;
        bool link_stays, real_stays;
    } cases[] = {
        { "alias",   "real",    "removed the link alias\n1 directory removed\n", false, true },
        { "alias",   "nowhere", "removed the link alias\n1 directory removed\n", false, true },
        { "alias",   "file",    "removed the link alias\n1 directory removed\n", false, true },
        { "alias/",  "real",    "removed alias/\n1 directory removed\n",         true,  false },
        { "alias/.", "real",    "removed alias/.\n1 directory removed\n",        true,  false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " to " + c.leads_to);
        // The alias of the row before has to be gone, or symlink fails with EEXIST.
        refill();
        make_dir("real/x");
        write("file", "f");
        ASSERT_EQ(symlink(c.leads_to, path("alias").c_str()), 0);
        Outcome o = run({ "KILL", c.operand, "/Y" });
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out, c.out);
        struct stat st;
        // lstat looks at the link itself, so a dangling alias still counts as there.
        EXPECT_EQ(lstat(path("alias").c_str(), &st) == 0, c.link_stays);
        EXPECT_EQ(exists("real/x"), c.real_stays);
        EXPECT_EQ(read("file"), "f");
    }
}

// rmdir needs no read permission: an empty directory the user can't read goes, one that
// holds something stays with its line.
TEST_F(Kill, UnreadableDirectoryGoesWhereEmpty) {
    // root reads any directory: the job runs as a user who can't
    RunOptions options;
    if (geteuid() == 0) options.uid = 65534;
    // First the three directories are operands themselves, then they are met on the walk through
    // tree.
    for (const char* top : { "", "tree/" }) {
        SCOPED_TRACE(top);
        refill();
        make_dir(std::string(top) + "empty0");
        make_dir(std::string(top) + "empty311");
        make_dir(std::string(top) + "full/x");
        // Removing an entry needs write permission on the folder that holds it, so the job's user
        // is made owner of the whole tree. The iterator doesn't yield dir itself, which is changed
        // on its own.
        if (geteuid() == 0) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
                EXPECT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
            EXPECT_EQ(lchown(dir.c_str(), 65534, 65534), 0);
        }
        chmod(path(std::string(top) + "empty0").c_str(), 0);
        chmod(path(std::string(top) + "empty311").c_str(), 0311);
        // Write and search without read: x can't be found by listing full, so full can't be
        // emptied. The modes are set last, once everything inside is made.
        chmod(path(std::string(top) + "full").c_str(), 0311);
        Outcome o = top[0] ? run({ "KILL", "tree", "/Y" }, options) : run({ "KILL", "empty0", "empty311", "full", "/Y" }, options);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_FALSE(exists(std::string(top) + "empty0"));
        EXPECT_FALSE(exists(std::string(top) + "empty311"));
        EXPECT_NE(o.err.find(std::string(top) + "full: permission denied\n"), std::string::npos) << o.err;
        chmod(path(std::string(top) + "full").c_str(), 0755);
        EXPECT_TRUE(exists(std::string(top) + "full/x"));
    }
}

TEST_F(Kill, AsksFirst) {
    make_dir("old/x");
    Outcome o = call({ "KILL", "old" }, "N");
    EXPECT_EQ(ask_last_question(), "Remove old and all it holds (Y/N)?");
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "old: not removed\n0 directories removed, 1 skipped\n");
    EXPECT_TRUE(exists("old/x"));
    // Having no terminal to ask is a failure, while the answer N above only skips; neither removes
    // anything.
    o = run({ "KILL", "old" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "old: not removed (no terminal to ask; /Y answers yes)\n");
    o = call({ "KILL", "old" }, "Y");
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_FALSE(exists("old"));
}

TEST_F(Kill, OnlyDirectories) {
    // A link to a file is removed as a link, but a plain file is refused even with /Y.
    Outcome o = run({ "KILL", "work/inner/file", "/Y" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "work/inner/file: not a directory\n");
    EXPECT_TRUE(exists("work/inner/file"));
}

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/worker/ext4_image.h"
#include "tests/worker/sandbox.h"
#include "worker/copy_file.h"
#include "worker/copy_place.h"
#include "worker/files.h"

namespace {

using Words = std::vector<std::string>;

// Tells whether a temporary name was left behind. rfind with position 0 can match only at the
// start of the name, so ".qv-x" counts and "a.qv-x" does not.
bool has_temp_file(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (name.rfind(".qv-", 0) == 0) return true;
    return false;
}

}  // namespace

// The layout most of the naming tests start from: two files with different contents, so a mixed-up
// copy shows, and an empty directory, so anything found in d came from the job.
class Targets : public Sandbox {
protected:
    void fill() override {
        write("a.txt", "alpha");
        write("b.txt", "beta");
        make_dir("d");
    }
};

TEST_F(Targets, CopyIntoADirectoryToANameOrByPattern) {
    struct Case {
        Words args;
        int status;
        Words made;        // path=content
    };
    const Case cases[] = {
        { { "COPY", "a.txt", "d" },                STATUS_DONE,   { "d/a.txt=alpha" } },
        { { "COPY", "a.txt", "b.txt", "d/" },      STATUS_DONE,   { "d/a.txt=alpha", "d/b.txt=beta" } },
        { { "COPY", "a.txt", "c.txt" },            STATUS_DONE,   { "c.txt=alpha" } },
        { { "COPY", "*.txt", "*.bak" },            STATUS_DONE,   { "a.bak=alpha", "b.bak=beta" } },
        { { "COPY", "*.txt", "d/*.old" },          STATUS_DONE,   { "d/a.old=alpha", "d/b.old=beta" } },
        // several files need a directory
        { { "COPY", "a.txt", "b.txt", "new" },     STATUS_FAILED, {} },
        { { "COPY", "*.txt", "nowhere/*.bak" },    STATUS_FAILED, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " -> " + c.args.back());
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        for (const std::string& made : c.made) {
            // Splits an expectation at its first '='. For "d/a.txt=alpha" eq is 7, so the path is
            // the first 7 characters and the content is what follows the sign. A path in this
            // table must therefore hold no '='.
            size_t eq = made.find('=');
            EXPECT_EQ(read(made.substr(0, eq)), made.substr(eq + 1)) << made;
        }
        if (c.made.empty()) {
            // A refused job must leave no trace at the top, neither the file "new" nor a directory
            // "nowhere". The parentheses around Words{...} are needed because the preprocessor
            // would otherwise take the commas between the names as separating macro arguments.
            EXPECT_EQ(names(), (Words{ "a.txt", "b.txt", "d" }));
        }
        EXPECT_EQ(read("a.txt"), "alpha");
    }
}

// Checks whole listings rather than single files, so one comparison shows both that the new name
// is there and that the old one is gone.
TEST_F(Targets, MoveAndRenameFollowTheSameRules) {
    struct Case {
        Words args;
        Words after;       // the names at the top, then "d:" and the names in d
    };
    const Case cases[] = {
        { { "MOVE", "a.txt", "d" },          { "b.txt", "d", "d:", "a.txt" } },
        { { "MOVE", "*.txt", "*.bak" },      { "a.bak", "b.bak", "d", "d:" } },
        { { "MOVE", "a.txt", "c.txt" },      { "b.txt", "c.txt", "d", "d:" } },
        { { "REN", "*.txt", "*.bak" },       { "a.bak", "b.bak", "d", "d:" } },
        { { "REN", "a.txt", "c.txt" },       { "b.txt", "c.txt", "d", "d:" } },
        { { "REN", "d", "e" },               { "a.txt", "b.txt", "e" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        Words after = names();
        // Renaming d to e leaves no d to list, so that case expects no "d:" marker. In the other
        // cases the marker is there even when d is empty, which keeps a file in d apart from one
        // at the top.
        if (exists("d")) {
            after.push_back("d:");
            for (const std::string& name : names("d")) after.push_back(name);
        }
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(Targets, MovedFileKeepsItsBytes) {
    Outcome o = run({ "MOVE", "a.txt", "d" });
    EXPECT_EQ(o.out, "moved a.txt to d/a.txt\n1 file moved\n");
    EXPECT_EQ(read("d/a.txt"), "alpha");
}

class Refusals : public Targets {};

TEST_F(Refusals, NeverOntoItself) {
    // A hard link gives the same file a second name, so d/same.txt and a.txt differ as paths but
    // share device and inode. Comparing the names typed would miss this.
    EXPECT_EQ(link(path("a.txt").c_str(), path("d/same.txt").c_str()), 0);
    // a link in the target directory that leads to the source is the source itself
    make_dir("e");
    // A relative link is resolved from the directory that holds it, so "../a.txt" inside e leads
    // to the a.txt at the top.
    EXPECT_EQ(symlink("../a.txt", path("e/a.txt").c_str()), 0);
    struct Case {
        Words args;
        const char* err;
    };
    // Each case passes /Y, so an unanswered question can't be what stops the job. The refusal has
    // to come from recognising the source, whether the target is the same name, the directory it
    // lies in, a hard link or a symbolic link.
    const Case cases[] = {
        { { "COPY", "a.txt", "a.txt", "/Y" },       "a.txt: cannot copy a file onto itself\n" },
        { { "COPY", "a.txt", ".", "/Y" },           "a.txt: cannot copy a file onto itself\n" },
        { { "COPY", "a.txt", "d/same.txt", "/Y" },  "a.txt: cannot copy a file onto itself\n" },
        { { "MOVE", "a.txt", "d/same.txt", "/Y" },  "a.txt: cannot move a file onto itself\n" },
        { { "COPY", "a.txt", "e", "/Y" },           "a.txt: cannot copy a file onto itself\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(read("a.txt"), "alpha");
        // Both names lead to the same bytes, so opening the target for writing with truncation
        // would have emptied the source as well.
        EXPECT_EQ(read("d/same.txt"), "alpha");
    }
    EXPECT_FALSE(has_temp_file(names()) || has_temp_file(names("d")));
}

TEST_F(Refusals, ReplacingNeedsAYes) {
    struct Case {
        const char* name;
        const char* answers;
        Words args;
        const char* kept;   // the target afterwards
        int status;         // an answer of no skips the file: no failure
    };
    const Case cases[] = {
        { "no terminal",        "",  { "COPY", "a.txt", "d" },       "old",   STATUS_FAILED },
        { "answered no",        "n", { "COPY", "a.txt", "d" },       "old",   STATUS_DONE   },
        { "answered yes",       "Y", { "COPY", "a.txt", "d" },       "alpha", STATUS_DONE   },
        { "yes to all",         "",  { "COPY", "a.txt", "d", "/Y" }, "alpha", STATUS_DONE   },
        { "moving, no terminal", "", { "MOVE", "a.txt", "d" },       "old",   STATUS_FAILED },
        { "moving, no",         "N", { "MOVE", "a.txt", "d" },       "old",   STATUS_DONE   },
        { "moving, yes",        "y", { "MOVE", "a.txt", "d" },       "alpha", STATUS_DONE   },
        { "all",                "a", { "COPY", "a.txt", "d" },       "alpha", STATUS_DONE   },
        { "moving, all",        "A", { "MOVE", "a.txt", "d" },       "alpha", STATUS_DONE   },
        // never replace: no question, a skip and no failure
        { "never",              "",  { "COPY", "a.txt", "d", "/N" }, "old",   STATUS_DONE   },
        { "moving, never",      "",  { "MOVE", "a.txt", "d", "/N" }, "old",   STATUS_DONE   },
        { "never, and yes",     "",  { "COPY", "a.txt", "d", "/N", "/Y" }, "old", STATUS_USAGE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refill();
        write("d/a.txt", "old");
        Outcome o = call(c.args, c.answers);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(read("d/a.txt"), c.kept);
        EXPECT_EQ(exists("a.txt"), c.args[0] == "COPY" || std::string(c.kept) == "old");
    }
}

// Two sources of one name: the second never replaces what the job copied a moment before.
TEST_F(Refusals, NeverOverTheJobsOwnCopy) {
    for (const char* function : { "COPY", "MOVE" }) {
        SCOPED_TRACE(function);
        refill();
        make_dir("other");
        write("other/a.txt", "the other a");
        // Both sources want the name d/a.txt. The first finds it free and writes "alpha"; the
        // second finds a file this job wrote and is refused although /Y is given. Without that
        // rule the first file's bytes would be lost, and under MOVE its source would already be
        // gone too.
        Outcome o = run({ function, "a.txt", "other/a.txt", "d", "/Y" });
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, "d/a.txt: just written by this job, not replaced\n");
        EXPECT_EQ(read("d/a.txt"), "alpha");
        EXPECT_EQ(read("other/a.txt"), "the other a");
        // a later job replaces it as any other file
        EXPECT_EQ(run({ "COPY", "other/a.txt", "d", "/Y" }).status, STATUS_DONE);
        EXPECT_EQ(read("d/a.txt"), "the other a");
    }
}

TEST_F(Refusals, QuestionAndRefusalLines) {
    write("d/a.txt", "old");
    Outcome o = call({ "COPY", "a.txt", "d" }, "N");
    EXPECT_EQ(ask_last_question(), "Replace d/a.txt (Y/N/A)?");
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "d/a.txt: exists, not replaced\n0 files copied, 1 skipped\n");
    write("b.txt", "beta");
    write("d/b.txt", "old");
    o = call({ "COPY", "a.txt", "b.txt", "d" }, "yn");
    EXPECT_EQ(o.out, "copied a.txt to d/a.txt\nd/b.txt: exists, not replaced\n1 file copied, 1 skipped\n");
    o = run({ "COPY", "a.txt", "d" });
    EXPECT_EQ(o.err, "d/a.txt: exists, not replaced (no terminal to ask; /Y answers yes)\n");
}

// A at the replace question answers it and every later one of the job, and that job alone.
TEST_F(Refusals, AllAnswersEveryLaterReplaceQuestionOfTheJob) {
    write("c.txt", "gamma");
    for (const char* name : { "a.txt", "b.txt", "c.txt" }) write(std::string("d/") + name, "old");
    Outcome o = call({ "COPY", "a.txt", "b.txt", "c.txt", "d" }, "nA");
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(ask_last_question(), "Replace d/b.txt (Y/N/A)?");
    EXPECT_EQ(o.out, "d/a.txt: exists, not replaced\ncopied b.txt to d/b.txt\ncopied c.txt to d/c.txt\n"
                     "2 files copied, 1 skipped\n");
    EXPECT_EQ(read("d/a.txt"), "old");
    EXPECT_EQ(read("d/c.txt"), "gamma");
    // the next job asks again, and finds no terminal
    o = call({ "COPY", "a.txt", "d" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(read("d/a.txt"), "old");
}

// /N leaves every existing target as it is, with a skip and no question, on every road a
// replace can take: a name, a folder's files on threads, a tree, the /S walk, a move.
TEST_F(Refusals, NeverReplaceSkipsEveryExistingTargetWithoutAQuestion) {
    struct Case {
        Words args;
        std::vector<std::string> old;   // the targets left old; every other target is new
        const char* closing;
    };
    make_dir("src/sub");
    std::vector<std::string> sources;
    for (int i = 0; i < 100; i++) sources.push_back("f" + std::to_string(100 + i));
    const Case cases[] = {
        { { "COPY", "a.txt", "d/a.txt", "/N" },   { "d/a.txt" },                 "0 files copied, 1 skipped" },
        { { "COPY", "src/f*", "d", "/N" },        { "d/f100", "d/f150", "d/f199" }, "97 files copied, 3 skipped" },
        { { "COPY", "src", "d", "/N" },           { "d/src/f100", "d/src/sub/x" }, "99 files copied, 2 skipped" },
        { { "COPY", "src/x", "d", "/S", "/N" },   { "d/sub/x" },                 "0 files copied, 1 skipped" },
        { { "COPY", "src/f*", "d", "/S", "/N" },  { "d/f100", "d/f150", "d/f199" }, "97 files copied, 3 skipped" },
        { { "MOVE", "src/f*", "d", "/N" },        { "d/f100", "d/f150", "d/f199" }, "97 files moved, 3 skipped" },
    };
    for (const Case& c : cases) {
        for (const char* threads : { "1", "4" }) {
            SCOPED_TRACE(command_text(c.args) + "QV_THREADS=" + threads);
            refill();
            make_dir("src/sub");
            make_dir("d/src/sub");
            make_dir("d/sub");
            for (const std::string& name : sources) write("src/" + name, "new");
            write("src/sub/x", "new");
            for (const std::string& name : c.old) write(name, "old", name == c.old.back() ? 0444 : 0644);
            RunOptions options;
            options.env = { { "QV_THREADS", threads } };
            Outcome o = run(c.args, options);
            EXPECT_EQ(o.status, STATUS_DONE) << o.err;
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1), std::string(c.closing) + "\n");
            for (const std::string& name : c.old) {
                EXPECT_EQ(read(name), "old") << name;
                EXPECT_NE(o.out.find(name + ": exists, not replaced\n"), std::string::npos) << name;
            }
            // a source that was not moved stays
            if (c.args[0] == "MOVE") {
                EXPECT_EQ(names("src").size(), c.old.size() + 1);
            }
        }
    }
}

TEST_F(Refusals, ReadOnlyTargetIsNotReplaced) {
    // Replacing a file by renaming another over it needs write permission on the directory, not on
    // the file, so the system would let the rename through. The refusal has to come from looking
    // at the target's own mode, and /Y does not override it.
    write("d/a.txt", "old", 0444);
    Outcome o = run({ "COPY", "a.txt", "d", "/Y" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "d/a.txt: read-only, not replaced\n");
    EXPECT_EQ(read("d/a.txt"), "old");
}

class Copies : public Sandbox {};

TEST_F(Copies, KeepDatesAndPermissions) {
    write("a.txt", "alpha", 0640);
    set_mtime("a.txt", 1000000000);
    make_dir("d");
    EXPECT_EQ(run({ "COPY", "a.txt", "d" }).status, STATUS_DONE);
    struct stat st = stat_of("d/a.txt");
    // The mask 07777 keeps the permission bits together with setuid, setgid and sticky, and drops
    // the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1000000000);
}

// A copy is made with its source's permissions; a umask that would take some away changes
// nothing, neither for a new file nor in a tree nor for one replaced (by a temporary name).
TEST_F(Copies, KeepPermissionsWhateverTheUmask) {
    // The modes cover group and other bits, a source without write permission, and the sticky bit
    // in 01644. A umask of 077 applied to 0664 would leave 0600, so a copy that relied on the mode
    // given at creation would show up here.
    const mode_t modes[] = { 0640, 0664, 0444, 0755, 0777, 01644 };
    make_dir("src");
    make_dir("d");
    make_dir("old");
    for (mode_t mode : modes) {
        // std::to_string writes the mode in decimal, so the file for 0640 is called m416. The
        // checks below build the names in the same way.
        write("src/m" + std::to_string(mode), "bytes", mode);
        write("old/m" + std::to_string(mode), "old bytes", 0600);
    }
    // The umask belongs to the whole process, so it is set only once the sources exist and is put
    // back before the first check.
    mode_t old = umask(077);
    Outcome files = run({ "COPY", "src/*", "d" });
    Outcome tree = run({ "COPY", "src", "d" });
    // The files in old start as 0600 with other bytes. Ending with the source's mode shows that a
    // replacement takes the new file's permissions and not those of the file it replaces.
    Outcome replaced = run({ "COPY", "src/*", "old", "/Y" });
    umask(old);
    EXPECT_EQ(files.status, STATUS_DONE) << files.err;
    EXPECT_EQ(tree.status, STATUS_DONE) << tree.err;
    EXPECT_EQ(replaced.status, STATUS_DONE) << replaced.err;
    for (mode_t mode : modes) {
        SCOPED_TRACE(mode);
        std::string name = "m" + std::to_string(mode);
        EXPECT_EQ(stat_of("d/" + name).st_mode & 07777, mode);
        EXPECT_EQ(stat_of("d/src/" + name).st_mode & 07777, mode);
        EXPECT_EQ(stat_of("old/" + name).st_mode & 07777, mode);
        EXPECT_EQ(read("old/" + name), "bytes");
    }
}

TEST_F(Copies, FailedWriteLeavesTargetAndSourceAsTheyWere) {
    std::string big(200000, 'x');
    write("big.bin", big);
    make_dir("d");
    write("d/big.bin", "old");
    RunOptions limited;
    limited.file_size_limit = 4096;   // every write past it fails with "file too large"
    // The first job would replace an existing file, the second would make a new one. The 200000
    // bytes far exceed the limit of 4096, so both fail part-way through the data.
    for (const Words& args : { Words{ "COPY", "big.bin", "d", "/Y" }, Words{ "COPY", "big.bin", "d/fresh.bin" } }) {
        SCOPED_TRACE(args.back());
        Outcome o = run(args, limited);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_NE(o.err.find(": file too large"), std::string::npos) << o.err;
        EXPECT_EQ(read("d/big.bin"), "old");
        // The listing rules out a partly written fresh.bin, which reading d/big.bin alone would
        // not show.
        EXPECT_EQ(names("d"), Words{ "big.bin" });
        EXPECT_EQ(read("big.bin"), big);
    }
}

// A file past the size limit is a failure of its own, with one thread as with many: the
// others are copied, no temporary file stays.
TEST_F(Copies, FileTooLargeFailsAloneWhateverTheThreads) {
    make_dir("src");
    std::string expected_err;
    for (int i = 10; i < 90; i++) {
        bool big = i % 2 == 0;
        write("src/f" + std::to_string(i), std::string(big ? 20000 : 100, 'x'));
        if (big) expected_err += "dest/f" + std::to_string(i) + ": file too large\n";
    }
    for (const char* threads : { "1", "8" }) {
        SCOPED_TRACE(std::string(threads) + " threads");
        std::filesystem::remove_all(path("dest"));
        make_dir("dest");
        RunOptions limited;
        limited.file_size_limit = 4096;
        limited.env = { { "QV_THREADS", threads } };
        Outcome o = run({ "COPY", "src/*", "dest" }, limited);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, expected_err);
        EXPECT_NE(o.out.find("40 files copied, 40 failed\n"), std::string::npos) << o.out;
        EXPECT_EQ(names("dest").size(), 40u);
        for (const std::string& name : names("dest")) EXPECT_EQ(read("dest/" + name).size(), 100u) << name;
    }
}

TEST_F(Copies, UnwritableTargetDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
    write("a.txt", "alpha");
    make_dir("d");
    // Without write permission on d no name can be created in it, whatever the mode of the file.
    // The directory stays like this at the end of the test; being empty, it can still be removed
    // through its parent.
    chmod(path("d").c_str(), 0555);
    Outcome o = run({ "COPY", "a.txt", "d" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "d/a.txt: permission denied\n");
    EXPECT_TRUE(names("d").empty());
}

namespace {

// Also serves as the switch for the hook below: a path means the swap is still to be done, empty
// means there is nothing to do.
std::string swapped_tree;   // the tree a copy's hook swaps for another

// Puts another directory in the place of the tree being copied, once, whichever of the
// job's threads comes first.
void swap_tree_once(int) {
    // The hook can be entered by several threads at once. The lock covers the test, the swap and
    // the clear together; without it two threads could both see the path, and the second would
    // rename the replacement away.
    static std::mutex swapping;
    std::lock_guard<std::mutex> hold(swapping);
    if (swapped_tree.empty()) return;
    // The original is kept under another name instead of being deleted, so the test can see
    // afterwards that it was left alone. The new directory has the same path but is a different
    // directory, which a check by name could not tell.
    rename(swapped_tree.c_str(), (swapped_tree + ".copied").c_str());
    mkdir(swapped_tree.c_str(), 0755);
    std::ofstream(swapped_tree + "/victim.txt") << "never copied";
    swapped_tree.clear();
}

}  // namespace

// MOVE of a tree across file systems removes the tree it copied, never one put in its
// place while it copied.
TEST_F(CrossFileSystem, MoveRemovesOnlyTheTreeItCopied) {
    if (other.empty()) GTEST_SKIP() << "no second file system";
    make_dir("tree/sub");
    write("tree/a.txt", "a");
    write("tree/sub/b.txt", "b");
    swapped_tree = path("tree");
    copy_written_hook = swap_tree_once;
    Outcome o = call({ "MOVE", "tree", other });
    // Cleared before the checks, so that no later job in this process calls it.
    copy_written_hook = nullptr;
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "tree: changed while it was copied, not removed\n");
    // Two trees must survive: the replacement at the old path, whose file was never copied, and
    // the original under its new name. Removing by path would have destroyed the first.
    EXPECT_EQ(read("tree/victim.txt"), "never copied");
    EXPECT_EQ(read("tree.copied/sub/b.txt"), "b");
}

TEST_F(CrossFileSystem, MoveRemovesTheSourceOnlyAfterACompleteCopy) {
    if (other.empty()) GTEST_SKIP() << "no second file system";
    std::string big(200000, 'x');
    write("big.bin", big);
    RunOptions limited;
    limited.file_size_limit = 4096;
    Outcome o = run({ "MOVE", "big.bin", other }, limited);
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(read("big.bin"), big);
    EXPECT_FALSE(std::filesystem::exists(other + "/big.bin"));
    // is_empty also counts names that begin with a dot, so a temporary file left from the failed
    // copy would fail here even though big.bin itself is absent.
    EXPECT_TRUE(std::filesystem::is_empty(other));

    // The same move without the limit succeeds, which shows that the limit caused the first
    // failure and that the failed attempt left nothing in the way.
    o = run({ "MOVE", "big.bin", other });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_FALSE(exists("big.bin"));
    EXPECT_TRUE(std::filesystem::exists(other + "/big.bin"));
}

namespace {

// Spoils the copy after it is written, as a failing disk would.
void spoil_copy(int fd) {
    // Overwrites the fourth byte and keeps the length, so "alpha" becomes "alp#a" and only a
    // comparison of the contents can notice. ASSERT_EQ may be used here because the function
    // returns void.
    ssize_t put = pwrite(fd, "#", 1, 3);
    ASSERT_EQ(put, 1);
}

}  // namespace

TEST_F(CrossFileSystem, VerifyReadsBackAndComparesByteForByte) {
    write("a.txt", "alpha beta gamma");
    make_dir("d");
    copy_written_hook = spoil_copy;
    Outcome o = call({ "COPY", "a.txt", "d", "/V" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "d/a.txt: the copy read back differs from the source, not copied\n");
    // The copy that failed the comparison must not remain under its final name or any other.
    EXPECT_TRUE(names("d").empty());
    // without /V nothing reads it back
    EXPECT_EQ(call({ "COPY", "a.txt", "d" }).status, STATUS_DONE);
    EXPECT_EQ(read("d/a.txt"), "alp#a beta gamma");
    copy_written_hook = nullptr;
    // With the hook gone the same command passes. It needs /Y because the spoiled copy made
    // without /V now occupies d/a.txt.
    EXPECT_EQ(call({ "COPY", "a.txt", "d", "/V", "/Y" }).status, STATUS_DONE);
    EXPECT_EQ(read("d/a.txt"), "alpha beta gamma");

    // The skip stands here and not at the top because the COPY half above works within one file
    // system. For MOVE the stake is higher: a source removed after a bad copy could not be
    // recovered.
    if (other.empty()) GTEST_SKIP() << "no second file system for MOVE";
    copy_written_hook = spoil_copy;
    o = call({ "MOVE", "a.txt", other, "/V" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(read("a.txt"), "alpha beta gamma");
    EXPECT_TRUE(std::filesystem::is_empty(other));
}

// A tree with a file in each level, links of three kinds and a special file.
class Trees : public Sandbox {
protected:
    void fill() override {
        make_dir("src/sub/deep");
        make_dir("dest");
        write("src/a.txt", "alpha");
        write("src/sub/b.txt", "beta");
        write("src/sub/deep/c.txt", "gamma");
        EXPECT_EQ(symlink("a.txt", path("src/link").c_str()), 0);
        // The link dangling has no target, and loop leads to itself, so opening either by
        // following it fails. They can be copied only by reading the link's text and making a new
        // link.
        EXPECT_EQ(symlink("nowhere", path("src/dangling").c_str()), 0);
        EXPECT_EQ(symlink("loop", path("src/loop").c_str()), 0);
        chmod(path("src/sub").c_str(), 0750);
        // Set after the files are in place, because adding an entry to a directory changes that
        // directory's date.
        set_mtime("src/sub", 1000000000);
    }
    // Every name below dir, with what it is: "sub/" a directory, "link -> a.txt" a link.
    Words tree(const std::string& dir) {
        Words found;
        // The iterator does not descend through links to directories by default, and it gives
        // entries in no fixed order, which is why the names are sorted before they are compared.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path(dir))) {
            // Cuts off the directory's path and the slash after it, hence the 1. The argument must
            // therefore come without a trailing slash.
            std::string name = entry.path().string().substr(path(dir).size() + 1);
            // The link test has to come first, since is_directory follows links and would report
            // one that leads to a directory as the directory itself.
            if (entry.is_symlink()) name += " -> " + std::filesystem::read_symlink(entry.path()).string();
            else if (entry.is_directory()) name += "/";
            found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // Must stay in the byte order std::sort gives, since whole lists are compared: "sub/" comes
    // before "sub/b.txt", and that before "sub/deep/".
    const Words whole = { "a.txt", "dangling -> nowhere", "link -> a.txt", "loop -> loop",
                          "sub/", "sub/b.txt", "sub/deep/", "sub/deep/c.txt" };
};

TEST_F(Trees, CopyTakesTheWholeTreeWithLinksAsLinks) {
    struct Case {
        Words args;
        std::string copy;   // where the tree lands
    };
    // dest exists, so the tree goes into it and keeps its name; fresh does not, so the tree takes
    // that name. Trailing slashes make no difference to where it lands.
    const Case cases[] = {
        { { "COPY", "src", "dest" },      "dest/src" },
        { { "COPY", "src", "fresh" },     "fresh"    },
        { { "COPY", "src/", "dest/" },    "dest/src" },
        { { "MOVE", "src", "dest" },      "dest/src" },
        { { "MOVE", "src", "fresh" },     "fresh"    },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        // Stops the test here on a missing tree, because walking a directory that does not exist
        // would throw instead of giving a readable failure.
        ASSERT_TRUE(exists(c.copy)) << o.out << o.err;
        EXPECT_EQ(tree(c.copy), whole);
        EXPECT_EQ(read(c.copy + "/sub/deep/c.txt"), "gamma");
        EXPECT_EQ(stat_of(c.copy + "/sub").st_mode & 07777, 0750u);
        // Files put into a directory change its date, so a copy has to set the date once the
        // contents are complete.
        EXPECT_EQ(stat_of(c.copy + "/sub").st_mtime, 1000000000);
        EXPECT_EQ(exists("src"), c.args[0] == "COPY");
    }
}

// A FIFO, a socket and a device file met in a copied tree are made anew with their modes and
// dates, never opened; a device file only where the user may make one, else a line and a
// failure, and MOVE then leaves the source whole. Named, a FIFO is no regular file.
TEST_F(Trees, SpecialFilesAreMadeAnewAndADeviceOnlyWhereTheUserMayMakeOne) {
    bool root = geteuid() == 0;
    struct Case {
        const char* name;
        Words args;
        bool as_other;       // run as the unprivileged user (where the test is root)
        bool device_made;
    };
    const Case cases[] = {
        { "copied",                { "COPY", "src", "dest" }, false, root },
        { "copied, unprivileged",  { "COPY", "src", "dest" }, true,  false },
        { "moved, unprivileged",   { "MOVE", "src", "OTHER" }, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.as_other && !root) continue;
        refill();
        std::string other = c.args[2] == "OTHER" ? other_file_system_dir(dir) : "";
        if (c.args[2] == "OTHER" && other.empty()) continue;
        ASSERT_EQ(mkfifo(path("src/sub/fifo").c_str(), 0640), 0);
        set_mtime("src/sub/fifo", 1000000000);
        int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string sock_path = path("src/sock");
        ASSERT_LT(sock_path.size(), sizeof address.sun_path);
        strcpy(address.sun_path, sock_path.c_str());
        ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
        close(sock);
        bool device = root && mknod(path("src/dev").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        RunOptions options;
        if (c.as_other) {
            options.uid = 65534;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
                ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
            ASSERT_EQ(lchown(dir.c_str(), 65534, 65534), 0);
            if (!other.empty()) {
                ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
            }
        }
        Words args = c.args;
        if (!other.empty()) args[2] = other;
        std::string copy = other.empty() ? path("dest/src") : other + "/src";
        Outcome o = run(args, options);
        bool failed = device && !c.device_made;
        EXPECT_EQ(o.status, failed ? STATUS_FAILED : STATUS_DONE) << o.err;
        struct stat st;
        ASSERT_EQ(lstat((copy + "/sub/fifo").c_str(), &st), 0) << o.err;
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_mtime, 1000000000);
        ASSERT_EQ(lstat((copy + "/sock").c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        if (device && c.device_made) {
            ASSERT_EQ(lstat((copy + "/dev").c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
            EXPECT_EQ(st.st_rdev, makedev(1, 3));
        }
        if (failed) {
            EXPECT_NE(o.err.find("/src/dev: operation not permitted\n"), std::string::npos) << o.err;
        }
        // a move that could not make all of it leaves the source whole
        if (c.args[0] == "MOVE") {
            EXPECT_EQ(exists("src/sub/fifo"), failed);
        }
        if (!other.empty()) remove_folder(other);
    }
    refill();
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    Outcome o = run({ "COPY", "fifo", "dest" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "fifo: not a regular file\n");
}

// The names of one file in a copied tree stay one file, as cp -a and mv keep them, with
// threads as with one, and across file systems; names matched one by one are copied one by one.
TEST_F(Trees, HardLinksStayOneFile) {
    struct Case {
        Words args;
        std::string copy;   // where the tree lands; OTHER: the other file system
        const char* threads;
    };
    const Case cases[] = {
        { { "COPY", "src", "dest" },  "dest/src", "1" },
        { { "COPY", "src", "dest" },  "dest/src", "4" },
        { { "MOVE", "src", "OTHER" }, "OTHER/src", "1" },
        { { "MOVE", "src", "OTHER" }, "OTHER/src", "4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args) + c.threads);
        refill();
        std::string other = c.args[2] == "OTHER" ? other_file_system_dir(dir) : "";
        if (c.args[2] == "OTHER" && other.empty()) continue;
        ASSERT_EQ(link(path("src/a.txt").c_str(), path("src/sub/a-again.txt").c_str()), 0);
        ASSERT_EQ(link(path("src/a.txt").c_str(), path("src/sub/deep/a-third.txt").c_str()), 0);
        ASSERT_EQ(link(path("src/sub/b.txt").c_str(), path("src/b-again.txt").c_str()), 0);
        Words args = c.args;
        if (!other.empty()) args[2] = other;
        std::string copy = other.empty() ? path(c.copy) : other + "/src";
        RunOptions options;
        options.env = { { "QV_THREADS", c.threads } };
        Outcome o = run(args, options);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        struct stat a, a_again, a_third, b, b_again;
        ASSERT_EQ(stat((copy + "/a.txt").c_str(), &a), 0) << o.out << o.err;
        ASSERT_EQ(stat((copy + "/sub/a-again.txt").c_str(), &a_again), 0);
        ASSERT_EQ(stat((copy + "/sub/deep/a-third.txt").c_str(), &a_third), 0);
        ASSERT_EQ(stat((copy + "/sub/b.txt").c_str(), &b), 0);
        ASSERT_EQ(stat((copy + "/b-again.txt").c_str(), &b_again), 0);
        EXPECT_EQ(a.st_ino, a_again.st_ino);
        EXPECT_EQ(a.st_ino, a_third.st_ino);
        EXPECT_EQ(a.st_nlink, 3u);
        EXPECT_EQ(b.st_ino, b_again.st_ino);
        EXPECT_NE(a.st_ino, b.st_ino);
        EXPECT_EQ(exists("src"), c.args[0] == "COPY");
        if (!other.empty()) remove_folder(other);
    }
    refill();
    ASSERT_EQ(link(path("src/a.txt").c_str(), path("src/a-again.txt").c_str()), 0);
    EXPECT_EQ(run({ "COPY", "src/a*.txt", "dest" }).status, STATUS_DONE);
    EXPECT_NE(stat_of("dest/a.txt").st_ino, stat_of("dest/a-again.txt").st_ino);
}

// MOVE /S by a wildcard renames each name on its own: a file of two names moved by the
// first is no copy of the job's when the walk meets its second, which is moved too.
TEST_F(Trees, MoveOfEachNameTakesEveryNameOfAFile) {
    for (const char* threads : { "1", "4" }) {
        SCOPED_TRACE(threads);
        refill();
        ASSERT_EQ(link(path("src/a.txt").c_str(), path("src/a-again.txt").c_str()), 0);
        ASSERT_EQ(link(path("src/sub/b.txt").c_str(), path("src/sub/b-again.txt").c_str()), 0);
        RunOptions options;
        options.env = { { "QV_THREADS", threads } };
        Outcome o = run({ "MOVE", "src/*.txt", "dest", "/S" }, options);
        EXPECT_EQ(o.status, STATUS_DONE) << o.out << o.err;
        for (const char* name : { "a.txt", "a-again.txt", "sub/b.txt", "sub/b-again.txt" }) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(exists(std::string("dest/") + name)) << o.out;
            EXPECT_FALSE(exists(std::string("src/") + name));
        }
        EXPECT_EQ(stat_of("dest/a.txt").st_ino, stat_of("dest/a-again.txt").st_ino);
    }
}

// A directory named as it is is copied whole, with /S as without, and "e/" with one
// directory as the source names its new copy.
TEST_F(Trees, ANamedDirectoryIsCopiedWholeAndASlashNamesItsCopy) {
    const struct Case {
        Words args;
        std::string copy;
    } cases[] = {
        { { "COPY", "src", "dest", "/S" }, "dest/src" },
        { { "COPY", "src", "new/" },       "new" },
        { { "COPY", "src", "dest", "/S", "/Y" }, "dest/src" },
        { { "MOVE", "src", "new/" },       "new" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.out << o.err;
        EXPECT_EQ(tree(c.copy), whole);
        EXPECT_EQ(exists("src"), c.args[0] == "COPY");
    }
    // a file is no directory's copy: "f/" stays a directory that must be there
    refill();
    EXPECT_EQ(run({ "COPY", "src/a.txt", "f/" }).status, STATUS_FAILED);
    EXPECT_FALSE(exists("f"));
}

TEST_F(Trees, NeverIntoItselfAndNothingWithoutTheTargetDirectory) {
    struct Case {
        Words args;
        const char* err;
    };
    // The target inside the tree may be the tree itself, an existing directory below it, a name
    // not yet there, or a path spelled differently as in ./src/sub. In the last three cases the
    // sources are fine and only the target is wrong, and still nothing may be copied.
    const Case cases[] = {
        { { "COPY", "src", "src" },                    "src: a directory is never copied into itself\n" },
        { { "COPY", "src", "src/sub/deep" },           "src: a directory is never copied into itself\n" },
        { { "COPY", "src", "src/sub/new" },            "src: a directory is never copied into itself\n" },
        { { "MOVE", "src", "./src/sub" },              "src: a directory is never moved into itself\n" },
        { { "COPY", "src", "src/a.txt", "backup" },    "backup: no such directory\n" },
        { { "COPY", "src/a.txt", "src/sub", "dest/x" }, "dest/x: no such directory\n" },
        { { "MOVE", "src/a.txt", "dest", "src/a.txt" }, "src/a.txt: not a directory\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " -> " + c.args.back());
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(tree("src"), whole);
        EXPECT_TRUE(names("dest").empty());
    }
}

TEST_F(Trees, SubdirectoriesKeepTheirPlaceUnderTheTarget) {
    // With /S the pattern is tried at each level below src, and a match keeps its path relative to
    // src: src/sub/b.txt goes to dest/sub/b.txt, not to dest/b.txt.
    Outcome o = run({ "COPY", "src/*.txt", "dest", "/S" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(tree("dest"), (Words{ "a.txt", "sub/", "sub/b.txt", "sub/deep/", "sub/deep/c.txt" }));
    // the folders made below the target keep their sources' permissions and dates, also one
    // made only on the way to a file deeper down
    make_dir("deep");
    // There is no c.txt directly in src; the only match lies in sub/deep. Both folders have to be
    // made for it although sub itself has no matching file.
    o = run({ "COPY", "src/c.txt", "deep", "/S" });
    EXPECT_EQ(tree("deep"), (Words{ "sub/", "sub/deep/", "sub/deep/c.txt" })) << o.err;
    for (const char* copy : { "dest/sub", "deep/sub" }) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(stat_of(copy).st_mode & 07777, 0750u);
        EXPECT_EQ(stat_of(copy).st_mtime, 1000000000);
    }
    o = run({ "MOVE", "src/*.txt", "fresh/*.bak", "/S" });
    EXPECT_EQ(o.status, STATUS_FAILED);   // a pattern's directory must be there
    make_dir("fresh");
    o = run({ "MOVE", "src/*.txt", "fresh/*.bak", "/S" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(tree("fresh"), (Words{ "a.bak", "sub/", "sub/b.bak", "sub/deep/", "sub/deep/c.bak" }));
    // Taking b.txt out of src/sub changes the date of src/sub, so the date has to be read before
    // the files leave and set on fresh/sub after they have arrived.
    EXPECT_EQ(stat_of("fresh/sub").st_mtime, 1000000000);
    EXPECT_FALSE(exists("src/sub/deep/c.txt"));
}

// A wildcard finds files; a directory it matches is named alone to go whole, or walked with /S.
TEST_F(Trees, ADirectoryAWildcardMatchesIsToldOf) {
    struct Case {
        Words args;
        int status;
        const char* err;
        Words result;   // in dest
    };
    // In src the pattern s* matches only the directory sub. Passing over it silently would look
    // like a complete copy, so without /S the job fails and says which option would have helped.
    const Case cases[] = {
        { { "COPY", "src/s*", "dest" }, STATUS_FAILED,
          "src/sub: a directory matched by a wildcard, not copied (/S copies what it holds)\n", {} },
        { { "MOVE", "src/s*", "dest" }, STATUS_FAILED,
          "src/sub: a directory matched by a wildcard, not moved (/S moves what it holds)\n", {} },
        // walked, with no file s* in it
        { { "COPY", "src/s*", "dest", "/S" }, STATUS_FAILED, "src/s*: no such file\n", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.out;
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(tree("dest"), c.result);
        EXPECT_EQ(tree("src"), whole);
    }
}

// A tree that can't be moved whole is one failure, however many lines tell of it.
TEST_F(Trees, AFailedMoveOfATreeCountsOnce) {
    // The name the tree needs in dest is taken by a link that leads nowhere. It is neither a
    // directory to merge into nor a file that /Y may replace, so the move can't be completed.
    ASSERT_EQ(symlink("elsewhere", path("dest/sub").c_str()), 0);
    Outcome o = run({ "MOVE", "src/sub", "dest", "/Y" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "dest/sub: exists and is no directory, not replaced\n"
                     "src/sub: not moved: its copy is not complete, so it stays\n");
    // The two error lines speak of the same tree, one about the target and one about the source,
    // and the count must still be 1.
    EXPECT_EQ(o.out, "0 files moved, 1 failed\n");
    EXPECT_TRUE(exists("src/sub/deep/c.txt"));
}

// Two trees of one name go into one directory: the second fills in what the first lacks,
// at every level, and never replaces what the first put there, moved whole or copied.
TEST_F(Trees, ASecondTreeOfOneNameNeverReplacesTheFirst) {
    for (const char* function : { "COPY", "MOVE" }) {
        SCOPED_TRACE(function);
        refill();
        // The second tree overlaps the first at the top and three levels down, and holds one file
        // the first lacks. That separates merging directories from replacing files.
        make_dir("other/src/sub/deep");
        write("other/src/a.txt", "the other alpha");
        write("other/src/sub/deep/c.txt", "the other gamma");
        write("other/src/sub/deep/new.txt", "new");
        Outcome o = run({ function, "src", "other/src", "dest", "/Y" });
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_NE(o.err.find("dest/src/a.txt: just written by this job, not replaced\n"), std::string::npos) << o.err;
        // Under MOVE within one file system the first tree can arrive by a single rename, with
        // none of its files written one by one. Files deep inside it must still count as this
        // job's work.
        EXPECT_NE(o.err.find("dest/src/sub/deep/c.txt: just written by this job, not replaced\n"), std::string::npos) << o.err;
        EXPECT_EQ(read("dest/src/a.txt"), "alpha");
        EXPECT_EQ(read("dest/src/sub/deep/c.txt"), "gamma");
        EXPECT_EQ(read("dest/src/sub/deep/new.txt"), "new");
        // the second tree, not wholly moved, stays as it was
        EXPECT_EQ(read("other/src/a.txt"), "the other alpha");
        // new.txt reached dest, yet its source stays: a tree is given up only when all of it has
        // moved.
        EXPECT_EQ(read("other/src/sub/deep/new.txt"), "new");
        // Both are removed so that the MOVE round starts with neither of them.
        remove_folder(path("dest/src"));
        remove_folder(path("other"));
    }
}

// Joins the layout of Trees with a directory on a second file system, so that moving a whole tree
// has to copy it first. As before, an empty other makes the test skip.
class TreeAcross : public Trees {
protected:
    void SetUp() override {
        Trees::SetUp();
        other = other_file_system_dir(dir);
    }
    void TearDown() override {
        remove_folder(other);
        Trees::TearDown();
    }
    std::string other;
};

TEST_F(TreeAcross, MoveRemovesTheTreeOnlyOnceAllOfItIsCopied) {
    if (other.empty()) GTEST_SKIP() << "no second file system";
    write("src/sub/big.bin", std::string(200000, 'x'));
    RunOptions limited;
    limited.file_size_limit = 4096;   // the big file's copy fails part-way
    Outcome o = run({ "MOVE", "src", other }, limited);
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_NE(o.err.find("src: not moved: its copy is not complete, so it stays\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "0 files moved, 1 failed\n");   // the file that failed, not the tree again
    Words kept = whole;
    // Puts the extra file at its sorted place: index 6 is "sub/deep/", and "sub/big.bin" belongs
    // right before it and after "sub/b.txt", as '.' sorts before 'i'.
    kept.insert(kept.begin() + 6, "sub/big.bin");
    EXPECT_EQ(tree("src"), kept);
    EXPECT_EQ(read("src/sub/big.bin"), std::string(200000, 'x'));

    // Removes what the failed move had already copied; the second run has no /Y and would
    // otherwise find those files in its way.
    remove_folder(other + "/src");
    o = run({ "MOVE", "src", other, "/V" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    // A tree moved whole has one line and counts as one, however many files it holds, whereas COPY
    // counts every file in it.
    EXPECT_EQ(o.out, "moved and verified src to " + other + "/src\n1 file moved and verified\n");
    EXPECT_FALSE(exists("src"));
    EXPECT_EQ(std::filesystem::file_size(other + "/src/sub/big.bin"), 200000u);
}

// A user's files whose names look like the copies' temporary names, a day old and more by
// their change time, which only a file system image can set back.
class LookalikeNames : public Sandbox {
protected:
    void fill() override {
        make_dir("seed/t");
        for (const char* place : { "seed/", "seed/t/" }) {
            write(std::string(place) + ".qv-config", "settings");
            write(std::string(place) + ".qv-a1b2c3", "a backup");
            // The hard link gives one file two such names, so removing either of them would be
            // noticed separately.
            ASSERT_EQ(link(path(std::string(place) + ".qv-a1b2c3").c_str(), path(std::string(place) + ".qv-Zz9Yy8").c_str()), 0);
        }
        // Each file contains its own path within seed, which lets a later check tell by content
        // which file ended up where.
        for (const char* name : { "a.txt", "m.txt", "r.txt", "u.txt", "t/u.txt" }) write(std::string("seed/") + name, name);
        set_mtime("seed/t/u.txt", 1000000000);
        std::vector<std::string> commands;
        // Each command sets one file's change time to the start of 2020. The names are given from
        // the root of the image because the contents of seed become that root.
        for (const char* name : LOOKALIKES) commands.push_back(std::string("set_inode_field /") + name + " ctime 20200101000000");
        // An empty reason means that the image is mounted at fs; anything else is the text the
        // test skips with.
        skip_reason = ext4_mount(path("seed"), commands, path("fs"), &image);
    }
    void TearDown() override {
        // Comes before the sandbox is taken down, because the image is mounted inside it and a
        // mount point can't be removed while it is in use.
        ext4_unmount(&image);
        Sandbox::TearDown();
    }
    static constexpr const char* LOOKALIKES[] = { ".qv-config", ".qv-a1b2c3", ".qv-Zz9Yy8",
                                                  "t/.qv-config", "t/.qv-a1b2c3", "t/.qv-Zz9Yy8" };
    Ext4Image image;
    std::string skip_reason;
};

TEST_F(LookalikeNames, SurviveEveryFunctionThatWritesBesideThem) {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    struct stat old = stat_of("fs/t/.qv-config");
    // Confirms the premise before any job runs: if the change time had not been set back by more
    // than two days, surviving the jobs would prove nothing about old files.
    ASSERT_LT(old.st_ctime, time(nullptr) - 2 * 24 * 60 * 60);
    // The jobs run one after another on the same image without a refill, so those that take their
    // source away have files of their own, m.txt and r.txt.
    const Words jobs[] = {
        { "COPY", "a.txt", "t" },
        { "COPY", "a.txt", "b.txt" },
        { "MOVE", "m.txt", "t" },
        { "UP", "t" },
        { "REN", "r.txt", "s.txt" },
    };
    RunOptions in_image;
    // Makes the root of the image the working directory, so the plain names in the jobs, and the
    // files written beside them, lie on the mounted file system.
    in_image.cwd = "fs";
    for (const Words& job : jobs) {
        SCOPED_TRACE(job[0] + " " + job[1]);
        Outcome o = run(job, in_image);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        for (const char* name : LOOKALIKES) {
            std::string file = std::string("fs/") + name;
            // The expected text follows from the name: those with "config" hold "settings", and
            // the other two names of each directory share "a backup".
            EXPECT_EQ(read(file), std::string(name).find("config") != std::string::npos ? "settings" : "a backup") << name;
        }
    }
    // t/u.txt held "t/u.txt" and was dated 2001. Reading "u.txt" now shows that UP really wrote
    // into the directory and did not pass by doing nothing.
    EXPECT_EQ(read("fs/t/u.txt"), "u.txt");
}

// Whether the target must be a directory follows from what was typed, never from which
// sources happen to exist: one mistyped name never turns "into this folder" into "to this name".
TEST_F(Targets, TheTargetMustBeADirectoryForManySourcesAWildcardOrSubdirectories) {
    struct Case {
        Words args;
        int status;
        const char* err;
        Words made;   // path=content
    };
    // The pattern a*.txt matches only a.txt here and still demands a directory, since the number
    // of matches must not decide. With the single name nosuch.txt the target may be a new name, so
    // the complaint is about the source instead.
    const Case cases[] = {
        { { "COPY", "a.txt", "nosuch.txt", "save" },  STATUS_FAILED, "save: no such directory\n", {} },
        { { "COPY", "a*.txt", "save" },               STATUS_FAILED, "save: no such directory\n", {} },
        { { "COPY", "a.txt", "save", "/S" },          STATUS_FAILED, "save: no such directory\n", {} },
        { { "COPY", "nosuch*.txt", "save" },          STATUS_FAILED, "save: no such directory\n", {} },
        { { "MOVE", "a.txt", "b.txt", "save" },       STATUS_FAILED, "save: no such directory\n", {} },
        { { "MOVE", "a*.txt", "save" },               STATUS_FAILED, "save: no such directory\n", {} },
        { { "COPY", "a.txt", "b.txt", "b.txt" },      STATUS_FAILED, "b.txt: not a directory\n",  {} },
        // one source as typed may go to a new name; a wildcard target maps the names
        { { "COPY", "a.txt", "save" },                STATUS_DONE,   "", { "save=alpha" } },
        { { "COPY", "nosuch.txt", "save" },           STATUS_FAILED, "nosuch.txt: no such file or directory\n", {} },
        { { "COPY", "a*.txt", "d" },                  STATUS_DONE,   "", { "d/a.txt=alpha" } },
        { { "COPY", "?.txt", "?.bak" },               STATUS_DONE,   "", { "a.bak=alpha" } },
        { { "MOVE", "a.txt", "save" },                STATUS_DONE,   "", { "save=alpha" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
        for (const std::string& made : c.made) {
            size_t eq = made.find('=');
            EXPECT_EQ(read(made.substr(0, eq)), made.substr(eq + 1)) << made;
        }
        if (c.made.empty()) {
            EXPECT_EQ(names(), (Words{ "a.txt", "b.txt", "d" }));
            EXPECT_TRUE(names("d").empty());
            // rfind at position 0 checks that the output begins with "0 files ", so no line about
            // a copied or moved file can come before the closing count.
            EXPECT_EQ(o.out.rfind("0 files ", 0), 0u) << o.out;
        }
    }
}

// /V says what it read back: each item, and the closing count.
TEST_F(Targets, VerifySaysWhatWasReadBack) {
    struct Case {
        Words args;
        const char* out;
    };
    // The closing count has three forms: "and verified" when every file was read back, a separate
    // number when only some or none were, and no mention without /V. The MOVE within one file
    // system is a rename and so reports 0 verified.
    const Case cases[] = {
        { { "COPY", "*.txt", "d", "/V" },
          "copied and verified a.txt to d/a.txt\ncopied and verified b.txt to d/b.txt\n2 files copied and verified\n" },
        { { "COPY", "a.txt", "d" },   "copied a.txt to d/a.txt\n1 file copied\n" },
        // a rename reads nothing back
        { { "MOVE", "a.txt", "d", "/V" }, "moved a.txt to d/a.txt\n1 file moved, 0 verified\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
    // a link is copied as a link, and says so without "verified"
    refill();
    make_dir("t");
    write("t/f", "file");
    ASSERT_EQ(symlink("f", path("t/l").c_str()), 0);
    Outcome o = run({ "COPY", "t", "d", "/V" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    // The link counts as a copied item but has no contents to compare, hence 2 copied and 1
    // verified.
    EXPECT_EQ(o.out, "copied and verified t/f to d/t/f\ncopied t/l to d/t/l\n2 files copied, 1 verified\n");
}

TEST_F(CrossFileSystem, MoveByCopyWithVerifySaysItVerified) {
    if (other.empty()) GTEST_SKIP() << "no second file system";
    write("a.txt", "alpha");
    Outcome o = run({ "MOVE", "a.txt", other, "/V" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    // The same command within one file system ends in "0 verified". Here the move has to copy, so
    // the bytes are read back before the source is removed, and the wording says so.
    EXPECT_EQ(o.out, "moved and verified a.txt to " + other + "/a.txt\n1 file moved and verified\n");
    EXPECT_FALSE(exists("a.txt"));
}

// A tree of 40 files in two folders below three at its top, copied where a walk of the job
// could meet its copies and where none could.
class WrittenRecord : public Sandbox {
protected:
    void fill() override {
        make_dir("src/sub1");
        make_dir("src/sub2");
        make_dir("dest");
        for (int i = 0; i < 3; i++) write("src/top" + std::to_string(i) + ".txt", "top");
        for (const char* sub : { "src/sub1/", "src/sub2/" })
            for (int i = 0; i < 20; i++) write(sub + std::to_string(i) + ".txt", "below");
    }
};

// The record of what the job wrote holds every file only where the /S walk could meet one
// (the target inside the walked tree, or holding it); elsewhere the directories it made, the
// target, and only where a second source of one name could come to it (more than one
// operand), each file written into a place the job did not make.
TEST_F(WrittenRecord, KeptOnlyWhereAWalkOrASecondSourceCouldMeetWhatTheJobWrote) {
    struct Case {
        Words args;
        size_t least, most;        // the files and directories kept
        const char* never = "";    // what a walk into its own target would have made
    } cases[] = {
        { { "COPY", "src", "dest" }, 0, 4 },
        { { "COPY", "src/*", "dest", "/S", "/Y" }, 0, 3 },
        { { "MOVE", "src/*", "dest", "/S", "/Y" }, 0, 3 },
        { { "COPY", "src/*.txt", "src/sub1/*", "dest", "/Y" }, 23, 24 },
        { { "COPY", "src/*", "src/sub2", "/S", "/Y" }, 23, SIZE_MAX, "src/sub2/sub2" },
        { { "COPY", "src/sub1/*", "src", "/S", "/Y" }, 20, SIZE_MAX },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        refill();
        Outcome o = call(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_GE(copy_written_count(), c.least);
        EXPECT_LE(copy_written_count(), c.most);
        EXPECT_FALSE(*c.never && exists(c.never));
    }
}

/*
 * Runs DEL on a small folder and checks the status, the messages and the names left afterwards.
 * The tests start from the same files: two plain ones, a read-only one and a directory named like
 * a file. One kept file makes the whole run fail although the others are gone, so status and names
 * are checked separately.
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

class Delete : public Sandbox {
protected:
    void fill() override {
        write("a.txt", "a");
        write("b.txt", "b");
        // unlink asks for write permission on the folder, not on the file, so mode 0444 keeps this
        // file only if DEL looks at the mode itself.
        write("locked.txt", "l", 0444);
        make_dir("sub.txt");
    }
};

TEST_F(Delete, ReadOnlyFilesAndDirectoriesStay) {
    Outcome o = run({ "DEL", "*.txt" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.out, "deleted a.txt\ndeleted b.txt\n2 files deleted, 1 failed\n");
    EXPECT_EQ(o.err, "locked.txt: read-only, kept\n");
    EXPECT_EQ(names(), (Words{ "locked.txt", "sub.txt" }));

    // The pattern passed over the directory without counting it; named outright, it is a failure.
    o = run({ "DEL", "sub.txt" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_TRUE(exists("sub.txt"));
}

TEST_F(Delete, SymbolicLinkGoesNotWhatItNames) {
    // The link names the read-only file, so judging the target's mode instead of the link would
    // refuse here.
    EXPECT_EQ(symlink("locked.txt", path("link").c_str()), 0);
    EXPECT_EQ(run({ "DEL", "link" }).status, STATUS_DONE);
    EXPECT_FALSE(exists("link"));
    EXPECT_EQ(read("locked.txt"), "l");
}

TEST_F(Delete, EveryFileNeedsAYesFirst) {
    struct Case {
        const char* name;
        Words args;
        const char* answers;
        bool deleted;
        int status;   // no is no failure; once going, the read-only file stays and fails
    };
    const Case cases[] = {
        { "star, no",          { "DEL", "*" },         "N", false, STATUS_DONE   },
        { "star dot star, no", { "DEL", "*.*" },       "n", false, STATUS_DONE   },
        { "no terminal",       { "DEL", "*" },         "",  false, STATUS_FAILED },
        { "yes",               { "DEL", "*" },         "y", true,  STATUS_FAILED },
        { "yes to all",        { "DEL", "*.*", "/Y" }, "",  true,  STATUS_FAILED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refill();
        Outcome o = call(c.args, c.answers);
        EXPECT_EQ(exists("a.txt"), !c.deleted);
        EXPECT_EQ(exists("b.txt"), !c.deleted);
        EXPECT_EQ(o.status, c.status);
        if (!c.deleted) {
            // A declined question is reported on standard output, one that got no answer on
            // standard error.
            const std::string& said = c.status == STATUS_DONE ? o.out : o.err;
            EXPECT_EQ(said.rfind(c.args[1] + ": nothing deleted", 0), 0u) << said;
        }
    }
    call({ "DEL", "*" }, "N");
    EXPECT_EQ(ask_last_question(), "All files in directory will be deleted! Are you sure (Y/N)?");
}

TEST_F(Delete, SubdirectoriesToo) {
    write("sub.txt/c.txt", "c");
    // One character before .txt matches a.txt, b.txt and sub.txt/c.txt but not locked.txt, so
    // nothing fails.
    Outcome o = run({ "DEL", "?.txt", "/S" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(names(), (Words{ "locked.txt", "sub.txt" }));
    EXPECT_TRUE(names("sub.txt").empty());
}

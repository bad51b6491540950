/*
 * Runs the worker's UP command in a sandbox and checks which files reach the directory d. The
 * fixture lays out files with fixed ages, and each test then runs the command and compares its
 * status, its printed lines and what d holds. Later runs within a test start from what earlier
 * ones left, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/worker/sandbox.h"

namespace {
using Words = std::vector<std::string>;
}

class Update : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        // here: a and b new, c only here; in d: a older, b newer
        write("a.txt", "new a");
        write("b.txt", "new b");
        write("c.txt", "new c");
        write(".hidden", "h");
        make_dir("d");
        write("d/a.txt", "old a");
        write("d/b.txt", "newer b");
        // Files written moments apart have nearly equal times, so the ages are set outright: a.txt
        // at 2000000000 beats d/a.txt at 1000000000, while b.txt loses to d/b.txt at 2100000000.
        set_mtime("a.txt", 2000000000);
        set_mtime("b.txt", 2000000000);
        set_mtime("d/a.txt", 1000000000);
        set_mtime("d/b.txt", 2100000000);
    }
};

TEST_F(Update, ReplacesOlderNamesakesWithoutAQuestion) {
    Outcome o = run({ "UP", "d" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(o.out, "copied a.txt to d/a.txt\n1 file copied\n");
    EXPECT_EQ(read("d/a.txt"), "new a");
    EXPECT_EQ(read("d/b.txt"), "newer b");
    EXPECT_EQ(names("d"), (Words{ "a.txt", "b.txt" }));
    // once refreshed there is nothing more to do
    EXPECT_EQ(run({ "UP", "d" }).out, "0 files copied\n");
}

TEST_F(Update, AllAlsoCopiesWhatTheDirectoryLacks) {
    Outcome o = run({ "UP", "d", "/A" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(names("d"), (Words{ "a.txt", "b.txt", "c.txt" }));
    EXPECT_EQ(read("d/c.txt"), "new c");
    // /A adds missing names but does not lift the age rule, so the newer d/b.txt stays.
    EXPECT_EQ(read("d/b.txt"), "newer b");
}

// A newer file whose older namesake is no file: never replaced without a question, but told of.
TEST_F(Update, ANamesakeThatIsNoFileIsToldOf) {
    struct Case {
        const char* what;
        const char* err;   // "": nothing to do
    };
    const Case cases[] = {
        { "link",      "d/x.txt: not a regular file, not replaced\n" },
        { "fifo",      "d/x.txt: not a regular file, not replaced\n" },
        { "directory", "d/x.txt: is a directory, not replaced\n"     },
        { "itself",    ""                                             },   // a link to the file here
    };
    for (const Case& c : cases) {
        for (const char* add : { "", "/A" }) {
            SCOPED_TRACE(std::string(c.what) + " " + add);
            // Every round reuses the name d/x.txt, which may hold a directory, a link or a fifo
            // from the round before; unlink takes no directory, hence both calls.
            remove_folder(path("d/x.txt"));
            unlink(path("d/x.txt").c_str());
            write("x.txt", "new x");
            set_mtime("x.txt", 2000000000);
            std::string kind = c.what, at = path("d/x.txt");
            // A link's target is resolved from the link's own folder: "../x.txt" leads from d back
            // to the x.txt written above.
            int made = kind == "link"   ? symlink("elsewhere", at.c_str())
                     : kind == "itself" ? symlink("../x.txt", at.c_str())
                     : kind == "fifo"   ? mkfifo(at.c_str(), 0644)
                                        : mkdir(at.c_str(), 0755);
            ASSERT_EQ(made, 0);
            set_mtime("d/x.txt", 1000000000);
            mode_t type = stat_of("d/x.txt").st_mode & S_IFMT;
            Words args = { "UP", "d" };
            // The empty option is left out rather than passed as an empty argument.
            if (*add) args.push_back(add);
            Outcome o = run(args);
            EXPECT_EQ(o.status, *c.err ? STATUS_FAILED : STATUS_DONE);
            EXPECT_EQ(o.err, c.err);
            EXPECT_EQ(stat_of("d/x.txt").st_mode & S_IFMT, type);
        }
    }
}

TEST_F(Update, VerifySaysWhatWasReadBack) {
    Outcome o = run({ "UP", "d", "/V" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(o.out, "copied and verified a.txt to d/a.txt\n1 file copied and verified\n");
    // with nothing copied, nothing was read back either
    EXPECT_EQ(run({ "UP", "d", "/A" }).status, STATUS_DONE);
    // The runs above copied a.txt and then c.txt, so neither UP has work left, and "none*" matches
    // no file of the fixture.
    const Words again[] = { { "UP", "d", "/V" }, { "UP", "d", "/A", "/V" }, { "COPY", "none*", "d", "/V" } };
    for (const Words& args : again) {
        SCOPED_TRACE(command_text(args));
        o = run(args);
        EXPECT_NE(o.out.find("0 files copied"), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find("verified"), std::string::npos) << o.out;
    }
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/worker/sandbox.h"
#include "worker/copy.h"
#include "worker/copy_listed.h"
#include "worker/copy_place.h"
#include "worker/threads.h"

namespace {

using Words = std::vector<std::string>;

constexpr int SOURCES = 100;   // enough for the files an operand names to go to threads
constexpr int TAKEN_FROM = 150;   // the sources from f150 on find their names taken

// Another process's files, made in the target once its names are read.
void take_names_once_read(const CopyPlace& place) {
    for (int i = TAKEN_FROM; i < 100 + SOURCES; i++) {
        int fd = openat(place.dir, ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, "theirs", 6), 6);
        close(fd);
    }
}

// One source removed after the operand's walk found it, before the job looks at it again to
// give it to a thread (the job runs in the sandbox).
void remove_one_source(const CopyPlace&) { EXPECT_EQ(unlink("src/f177"), 0); }

// The sources a job held when its first was copied.
size_t sources_held = 0;
void note_sources_held(size_t held) { sources_held = held; }

}  // namespace

// The files an operand names go to threads where the target's names, read once, leave
// theirs free; whatever happens to the names meanwhile, the outcome is one thread's.
class ListedCopies : public Sandbox {
protected:
    void fill() override {
        make_dir("src");
        make_dir("dest");
        for (int i = 100; i < 100 + SOURCES; i++) write("src/f" + std::to_string(i), "mine-" + std::to_string(i));
    }
    // The job on threads and on one thread (none to be had), each on a fresh tree: the
    // same outcome and tree, which is returned.
    Outcome expect_one_outcome(const Words& args, const std::string& answers = "") {
        Outcome outcome[2];
        std::string tree[2];
        for (int one_thread = 0; one_thread < 2; one_thread++) {
            refill();
            prepare();
            thread_start_refused = one_thread == 1;
            outcome[one_thread] = call(args, answers);
            thread_start_refused = false;
            for (const std::string& name : names("dest")) tree[one_thread] += name + "=" + read("dest/" + name) + "\n";
        }
        EXPECT_EQ(outcome[0].status, outcome[1].status);
        EXPECT_EQ(outcome[0].out, outcome[1].out);
        EXPECT_EQ(outcome[0].err, outcome[1].err);
        EXPECT_EQ(tree[0], tree[1]);
        return outcome[1];
    }
    void TearDown() override {
        copy_names_read_hook = nullptr;
        copy_sources_held_hook = nullptr;
        names_exact_refused = false;
        Sandbox::TearDown();
    }
    // What each run adds to the fresh tree: a seam set, a file made.
    std::function<void()> prepare = [] {};
};

// A name free when the target's names were read and taken when its copy is linked goes
// back to the job's own thread after every item before it: /Y replaces it, and without /Y
// it is asked about in item order, as one thread asks.
TEST_F(ListedCopies, TakenNameIsReplacedUnderYesAndAskedInItemOrder) {
    prepare = [] { copy_names_read_hook = take_names_once_read; };
    Outcome o = expect_one_outcome({ "COPY", "src/*", "dest", "/Y" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_NE(o.out.find("100 files copied\n"), std::string::npos) << o.out;
    EXPECT_EQ(read("dest/f199"), "mine-199");

    // yes to every other question: which file each answer is for shows in the tree
    std::string answers;
    for (int i = TAKEN_FROM; i < 100 + SOURCES; i++) answers += i % 2 ? 'N' : 'Y';
    o = expect_one_outcome({ "COPY", "src/*", "dest" }, answers);
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_NE(o.out.find("75 files copied, 25 skipped\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("dest/f151: exists, not replaced\n"), std::string::npos);
    EXPECT_EQ(read("dest/f150"), "mine-150");
    EXPECT_EQ(read("dest/f151"), "theirs");
    EXPECT_EQ(ask_last_question(), "Replace dest/f199 (Y/N/A)?");
}

// Names the target held before the job are asked about on the job's own thread in item
// order, while the matches after them come as the walk finds them: A answers every later one.
TEST_F(ListedCopies, HeldNamesAreAskedInItemOrderAndAllAnswersTheRest) {
    prepare = [this] {
        for (int i = 120; i < 100 + SOURCES; i += 10) write("dest/f" + std::to_string(i), "theirs");
    };
    Outcome o = expect_one_outcome({ "COPY", "src/*", "dest" }, "NYA");
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_NE(o.out.find("99 files copied, 1 skipped\n"), std::string::npos) << o.out;
    EXPECT_EQ(read("dest/f120"), "theirs");
    EXPECT_EQ(read("dest/f130"), "mine-130");
    EXPECT_EQ(read("dest/f190"), "mine-190");
    EXPECT_EQ(ask_last_question(), "Replace dest/f140 (Y/N/A)?");
}

// Where the target's names fold letter case, a name its list does not hold may be taken
// ("A.TXT" takes "a.txt"): every source is then looked at as one thread looks at it.
TEST_F(ListedCopies, WhereNamesFoldCaseEachTargetIsLookedAtFirst) {
    prepare = [this] {
        names_exact_refused = true;
        write("dest/f120", "theirs");
    };
    Outcome o = expect_one_outcome({ "COPY", "src/*", "dest" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "dest/f120: exists, not replaced (no terminal to ask; /Y answers yes)\n");
    EXPECT_EQ(read("dest/f120"), "theirs");
}

// A source removed between the operand's walk and the look that gives it to a thread fails
// alone, with its line, on threads as on one thread.
TEST_F(ListedCopies, SourceRemovedBetweenTheLooksFailsAloneWithItsLine) {
    prepare = [] { copy_names_read_hook = remove_one_source; };
    Outcome o = expect_one_outcome({ "COPY", "src/*", "dest" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "src/f177: no such file or directory\n");
    EXPECT_NE(o.out.find("99 files copied, 1 failed\n"), std::string::npos) << o.out;
    EXPECT_FALSE(exists("dest/f177"));
}

// The matches of one pattern into another folder are copied as its walk finds them, only
// the first few held when the first is copied, on threads as on one thread; where what the
// job writes could change what is found (the pattern's own folder is the target, or a
// second operand), every source is found before any is copied.
TEST_F(ListedCopies, OnePatternsMatchesAreCopiedAsTheyAreFound) {
    struct Case {
        Words args;
        size_t least, most;   // the sources held
        int status = STATUS_DONE;
    } cases[] = {
        { { "COPY", "src/*", "dest" }, 1, LISTED_FEWEST },
        { { "MOVE", "src/*", "dest", "/Y" }, 1, LISTED_FEWEST },
        { { "COPY", "src/*", "src/*.bak" }, SOURCES, SOURCES },
        // the ten of the first operand come again in the second, which never replaces them
        { { "COPY", "src/f1?0", "src/*", "dest", "/Y" }, SOURCES + 10, SOURCES + 10, STATUS_FAILED },
    };
    prepare = [] { copy_sources_held_hook = note_sources_held; };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        sources_held = 0;
        Outcome o = expect_one_outcome(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_GE(sources_held, c.least);
        EXPECT_LE(sources_held, c.most);
    }
}

// A folder the pattern matches among the names still ahead is refused before anything is
// copied, as where all are found first.
TEST_F(ListedCopies, AFolderMatchedAheadIsRefusedBeforeAnyCopy) {
    prepare = [this] {
        make_dir("src/f190.d");
        write("dest/f120", "theirs");
    };
    Outcome o = expect_one_outcome({ "COPY", "src/*", "dest" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "src/f190.d: a directory matched by a wildcard, not copied (/S copies what it holds)\n"
                     "dest/f120: exists, not replaced (no terminal to ask; /Y answers yes)\n");
    EXPECT_NE(o.out.find("99 files copied, 2 failed\n"), std::string::npos) << o.out;
}

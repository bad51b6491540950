// What COPY, MOVE and UP do on the target's side of a tree: links planted in the target,
// a target inside what is walked, trees deeper than the descriptors and longer than a path,
// and the name an error gives when the target can't be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/worker/sandbox.h"

namespace {

using Words = std::vector<std::string>;

// What the canary tree's check compares of each entry.
struct Kept {
    std::string what;   // the bytes of a file, the target of a link, "dir" for a directory
    mode_t mode;
    struct timespec mtime;
    bool operator==(const Kept& other) const {
        return what == other.what && mode == other.mode && mtime.tv_sec == other.mtime.tv_sec &&
               mtime.tv_nsec == other.mtime.tv_nsec;
    }
};

}  // namespace

// A source tree, an empty target t, and a canary tree outside both that links in t lead to.
class TargetSide : public Sandbox {
protected:
    void fill() override {
        make_dir("src/sub");
        write("src/a.txt", "alpha");
        write("src/b.txt", "beta");
        write("src/sub/x.txt", "ex");
        make_dir("t");
        make_dir("outside/inner");
        write("outside/a.txt", "canary a", 0640);
        write("outside/x.txt", "canary x", 0600);
        write("outside/ro.txt", "canary ro", 0444);
        write("outside/inner/deep.txt", "canary deep");
        for (const char* name : { "outside/a.txt", "outside/x.txt", "outside/ro.txt", "outside/inner/deep.txt",
                                  "outside/inner", "outside" })
            set_mtime(name, 1000000000);
    }
    // Every entry below outside, and outside itself, by content, mode and time.
    std::map<std::string, Kept> canary() {
        std::map<std::string, Kept> found;
        auto keep = [&](const std::string& name) {
            struct stat st = stat_of(name);
            std::string what = S_ISDIR(st.st_mode) ? "dir" : read(name);
            found[name] = { what, st.st_mode, st.st_mtim };
        };
        keep("outside");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path("outside")))
            keep(entry.path().string().substr(dir.size() + 1));
        return found;
    }
    // Every name below top with what it is: "sub/" a directory, "l -> ../x" a link,
    // "a.txt=alpha" a file and its bytes.
    Words tree(const std::string& top) {
        Words found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path(top))) {
            std::string name = entry.path().string().substr(path(top).size() + 1);
            if (entry.is_symlink()) name += " -> " + std::filesystem::read_symlink(entry.path()).string();
            else if (entry.is_directory()) name += "/";
            else name += "=" + read(top + "/" + name);
            found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // Makes each entry as tree() shows it.
    void plant(const Words& entries) {
        for (const std::string& entry : entries) {
            size_t arrow = entry.find(" -> "), equals = entry.find('=');
            if (arrow != std::string::npos)
                ASSERT_EQ(symlink(entry.substr(arrow + 4).c_str(), path(entry.substr(0, arrow)).c_str()), 0) << entry;
            else if (equals != std::string::npos) write(entry.substr(0, equals), entry.substr(equals + 1));
            else make_dir(entry);
        }
    }
};

TEST_F(TargetSide, NothingLandsOutsideAndNoWalkEntersItsTarget) {
    struct Case {
        const char* what;
        Words plant;   // made before the job: "d/" a folder, "l -> x" a link, "f=bytes" a file
        Words args;
        const char* cwd;
        int status;
        std::string err;
        const char* top;   // where the result is looked at
        Words result;
    };
    const Case cases[] = {
        { "COPY /S, a link where a folder goes",
          { "t/sub -> ../outside" },
          { "COPY", "src/*.txt", "t", "/S" }, "", STATUS_FAILED,
          "t/sub: exists and is no directory, not replaced\n",
          "t", { "a.txt=alpha", "b.txt=beta", "sub -> ../outside" } },
        { "MOVE /S, a link where a folder goes",
          { "t/sub -> ../outside" },
          { "MOVE", "src/*.txt", "t", "/S", "/Y" }, "", STATUS_FAILED,
          "t/sub: exists and is no directory, not replaced\n",
          "src", { "sub/", "sub/x.txt=ex" } },
        { "COPY /S, a link where a deeper folder goes",
          { "src/sub/deep/", "src/sub/deep/y.txt=why", "t/sub/", "t/sub/deep -> ../../outside/inner" },
          { "COPY", "src/*.txt", "t", "/S" }, "", STATUS_FAILED,
          "t/sub/deep: exists and is no directory, not replaced\n",
          "t", { "a.txt=alpha", "b.txt=beta", "sub/", "sub/deep -> ../../outside/inner", "sub/x.txt=ex" } },
        { "COPY of a folder, a link where a folder goes",
          { "t/src/", "t/src/sub -> ../../outside" },
          { "COPY", "src", "t" }, "", STATUS_FAILED,
          "t/src/sub: exists and is no directory, not replaced\n",
          "t", { "src/", "src/a.txt=alpha", "src/b.txt=beta", "src/sub -> ../../outside" } },
        { "COPY /S /Y, links where files go",
          { "t/sub/", "t/a.txt -> ../outside/a.txt", "t/b.txt -> ../outside/ro.txt", "t/sub/x.txt -> ../../outside/inner" },
          { "COPY", "src/*.txt", "t", "/S", "/Y" }, "", STATUS_DONE, "",
          "t", { "a.txt=alpha", "b.txt=beta", "sub/", "sub/x.txt=ex" } },
        { "COPY /S without /Y, a link where a file goes",
          { "t/a.txt -> ../outside/a.txt" },
          { "COPY", "src/*.txt", "t", "/S" }, "", STATUS_FAILED,
          "t/a.txt: exists, not replaced (no terminal to ask; /Y answers yes)\n",
          "t", { "a.txt -> ../outside/a.txt", "b.txt=beta", "sub/", "sub/x.txt=ex" } },
        { "COPY /Y into a folder, a link where a file goes",
          { "t/a.txt -> ../outside/ro.txt" },
          { "COPY", "src/a.txt", "t", "/Y" }, "", STATUS_DONE, "",
          "t", { "a.txt=alpha" } },
        { "COPY /Y to a name, a link that leads nowhere",
          { "t/dang -> ../outside/none" },
          { "COPY", "src/a.txt", "t/dang", "/Y" }, "", STATUS_DONE, "",
          "t", { "dang=alpha" } },
        { "COPY /Y to a name, a link to a file",
          { "t/lnk -> ../outside/a.txt" },
          { "COPY", "src/a.txt", "t/lnk", "/Y" }, "", STATUS_DONE, "",
          "t", { "lnk=alpha" } },
        { "MOVE /Y into a folder, a link where a file goes",
          { "t/a.txt -> ../outside" },
          { "MOVE", "src/a.txt", "t", "/Y" }, "", STATUS_DONE, "",
          "t", { "a.txt=alpha" } },
        { "UP /A, a link where a file goes",
          { "t/a.txt -> ../outside/a.txt" },
          { "UP", "../t", "/A" }, "src", STATUS_DONE, "",
          "t", { "a.txt -> ../outside/a.txt", "b.txt=beta" } },
        { "COPY /S, the target inside the source tree",
          { "src/sub/t/" },
          { "COPY", "src/*.txt", "src/sub/t", "/S", "/Y" }, "", STATUS_DONE, "",
          "src", { "a.txt=alpha", "b.txt=beta", "sub/", "sub/t/", "sub/t/a.txt=alpha", "sub/t/b.txt=beta",
                   "sub/t/sub/", "sub/t/sub/x.txt=ex", "sub/x.txt=ex" } },
        { "COPY /S, the target inside the current folder",
          { "src/t/" },
          { "COPY", "*.txt", "t", "/S", "/Y" }, "src", STATUS_DONE, "",
          "src/t", { "a.txt=alpha", "b.txt=beta", "sub/", "sub/x.txt=ex" } },
        { "COPY /S, a walk inside the target meets what the job wrote",
          { "t/x/x/y/", "t/x/y/", "t/x/x/y/d.txt=d", "t/x/y/e.txt=e" },
          { "COPY", "t/x/*.txt", "t", "/S", "/Y" }, "", STATUS_DONE, "",
          "t", { "x/", "x/x/", "x/x/y/", "x/x/y/d.txt=d", "x/y/", "x/y/d.txt=d", "x/y/e.txt=e", "y/", "y/e.txt=e" } },
        { "MOVE /S, the target inside the current folder",
          { "src/t/" },
          { "MOVE", "*.txt", "t", "/S", "/Y" }, "src", STATUS_DONE, "",
          "src", { "sub/", "t/", "t/a.txt=alpha", "t/b.txt=beta", "t/sub/", "t/sub/x.txt=ex" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refill();
        plant(c.plant);
        std::map<std::string, Kept> before = canary();
        RunOptions options;
        options.cwd = c.cwd;
        // twice: what the first run made is no source of the second
        for (int round = 0; round < 2; round++) {
            Outcome o = run(c.args, options);
            if (round == 0) {
                EXPECT_EQ(o.status, c.status) << o.out << o.err;
                EXPECT_EQ(o.err, c.err);
            }
            EXPECT_EQ(tree(c.top), c.result) << "round " << round << "\n" << o.out << o.err;
        }
        EXPECT_TRUE(canary() == before) << "the canary tree outside changed";
    }
}

// Trees deeper than the descriptors a job may hold and paths longer than PATH_MAX: each
// copied whole, as a folder and with /S, by COPY and MOVE.
class DeepTrees : public Sandbox {
protected:
    void TearDown() override {
        for (const char* top : { "deep", "dest/deep", "dest" }) remove_chain(path(top), name_length);
        if (!other.empty()) remove_chain(other + "/deep", name_length);
        remove_folder(other);
        Sandbox::TearDown();
    }
    // Runs the jobs, each on a fresh chain of depth levels, and checks that each copy is
    // whole where it lands.
    void expect_copied_every_way(int depth, const RunOptions& options) {
        other = other_file_system_dir(dir);
        struct Job {
            Words args;
            std::string copy;
        };
        std::vector<Job> jobs = {
            { { "COPY", "deep", "dest" }, "dest/deep" },
            { { "COPY", "deep/f", "dest", "/S" }, "dest" },
            { { "MOVE", "deep/f", "dest", "/S" }, "dest" },
        };
        if (!other.empty()) jobs.push_back({ { "MOVE", "deep", other }, other + "/deep" });
        for (const Job& job : jobs) {
            SCOPED_TRACE(job.args[0] + " " + job.args[1] + " " + (job.args.size() > 3 ? job.args[3] : ""));
            make_chain(path("deep"), depth, "level\n", name_length);
            make_dir("dest");
            Outcome o = run(job.args, options);
            EXPECT_EQ(o.status, STATUS_DONE) << o.err.substr(0, 400);
            std::string copy = job.copy[0] == '/' ? job.copy : path(job.copy);
            EXPECT_EQ(count_chain(copy, "level\n", name_length), depth + 1);
            bool moved = job.args[0] == "MOVE";
            EXPECT_EQ(count_chain(path("deep"), "level\n", name_length), moved ? 0 : depth + 1);
            remove_chain(copy, name_length);
            remove_chain(path("deep"), name_length);
            remove_folder(path("dest"));
        }
    }
    size_t name_length = 10;
    std::string other;
};

TEST_F(DeepTrees, DeeperThanTheDescriptorLimit) {
    RunOptions few;
    few.open_files_limit = 256;
    expect_copied_every_way(1500, few);
}

TEST_F(DeepTrees, LongerThanTheLongestPath) {
    name_length = 255;
    expect_copied_every_way(40, {});   // 10,240 bytes of path
}
// An error names the file the system refused: for a folder the user may not write into,
// the target, not the source.
class UnwritableTarget : public Sandbox {
protected:
    void fill() override {
        make_dir("work/tree");
        make_dir("work/ro");
        write("work/a.txt", "alpha");
        write("work/tree/f.txt", "f");
    }
};

TEST_F(UnwritableTarget, TheErrorNamesTheTarget) {
    RunOptions user;
    std::string reason = set_up_account("work", &user);
    if (!reason.empty()) GTEST_SKIP() << reason;
    chmod(path("work/ro").c_str(), 0555);
    user.cwd = "work";
    struct Case {
        Words args;
        const char* err;
    };
    const Case cases[] = {
        { { "COPY", "a.txt", "ro" },       "ro/a.txt: permission denied\n" },
        { { "MOVE", "a.txt", "ro" },       "ro/a.txt: permission denied\n" },
        { { "MOVE", "a.txt", "ro/b.txt" }, "ro/b.txt: permission denied\n" },
        { { "MOVE", "tree", "ro" },        "ro/tree: permission denied\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        Outcome o = run(c.args, user);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, c.err);
    }
    EXPECT_EQ(read("work/a.txt"), "alpha");
    EXPECT_EQ(read("work/tree/f.txt"), "f");
    EXPECT_TRUE(names("work/ro").empty());
}

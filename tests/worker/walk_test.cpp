#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/report.h"
#include "worker/walk.h"

namespace {

using Words = std::vector<std::string>;

}  // namespace

class Walks : public Sandbox {};

TEST_F(Walks, DeeperThanTheLongestPathWithFewDescriptors) {
    constexpr int DEPTH = 600;   // 6,600 characters of path, over 64 descriptors
    make_chain(path("deep"), DEPTH, "needle\n");
    RunOptions few;
    few.open_files_limit = 64;
    Outcome o = run({ "SEARCH", "deep/f", "/S", "/F:needle" }, few);
    EXPECT_EQ(o.status, STATUS_DONE) << o.err.substr(0, 300);
    EXPECT_NE(o.out.find("601 matching lines, 601 matching files, 601 files searched\n"), std::string::npos);
    o = run({ "ATTR", "deep/f", "+R", "/S" }, few);
    EXPECT_NE(o.out.find("601 files changed\n"), std::string::npos) << o.err.substr(0, 300);
    o = run({ "ATTR", "deep/f", "-R", "/S" }, few);
    o = run({ "DEL", "deep/f", "/S" }, few);
    EXPECT_NE(o.out.find("601 files deleted\n"), std::string::npos) << o.err.substr(0, 300);
    o = run({ "KILL", "deep", "/Y" }, few);
    EXPECT_EQ(o.status, STATUS_DONE) << o.err.substr(0, 300);
    EXPECT_FALSE(exists("deep"));
    remove_chain(path("deep"));
}

// A directory moved out of the tree while the walk is deep below it: climbing back, the
// walk finds that ".." is no longer the directory it came from, and stops there.
TEST_F(Walks, ClimbingBackChecksTheDirectoryAbove) {
    make_dir("outside/b");
    write("outside/b/canary", "c");
    make_dir("tree/b");
    write("tree/b/keep", "k");
    std::string chain = "tree/a";
    for (int i = 1; i <= 20; i++) chain += "/x" + std::to_string(i);
    make_dir(chain);
    report_to(tmpfile(), tmpfile());
    Walk walk;
    ASSERT_EQ(walk_start(&walk, open(path("tree").c_str(), O_RDONLY | O_DIRECTORY), "tree", WALK_RECURSIVE), 0);
    std::vector<std::string> seen;
    for (int step; (step = walk_next(&walk)) != WALK_END;) {
        seen.push_back(walk.item.path);
        if (step == WALK_ENTER && walk.item.depth == 19) {
            ASSERT_EQ(rename(path("tree/a/x1").c_str(), path("outside/x1").c_str()), 0);
        }
    }
    report_to(nullptr, nullptr);
    EXPECT_EQ(walk.problems, 1);
    for (const std::string& p : seen) EXPECT_EQ(p.find("canary"), std::string::npos) << p;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "tree/b/keep"), 0);
    EXPECT_TRUE(walk.levels.empty());
}

// The tree every function walks, and beside it a canary tree of the same names that no
// walk may reach: its files are checked by content, mode and time.
class Races : public Sandbox {
protected:
    static constexpr int SUBDIRS = 10;

    void fill() override {
        make_dir("outside/deep");
        make_dir("copy");
        for (int s = 0; s < SUBDIRS; s++) make_dir(sub(s));
        for (int i = 0; i < 10; i++) {
            std::string name = "f0" + std::to_string(i);
            write("outside/" + name, "canary secret\n");
            write("outside/deep/" + name, "canary secret\n");
            write("tree/" + name, "tree secret\n");
            for (int s = 0; s < SUBDIRS; s++) write(sub(s) + "/" + name, "tree secret\n");
        }
        for (int s = 0; s < SUBDIRS; s++) EXPECT_EQ(symlink("../../outside/f00", path(sub(s) + "/link.txt").c_str()), 0);
        for (const std::string& name : canary_names()) set_mtime(name, 1000000000);
    }
    static std::string sub(int s) { return "tree/s0" + std::to_string(s); }
    std::vector<std::string> canary_names() {
        std::vector<std::string> all{ "outside", "outside/deep" };
        for (const std::string& name : names("outside")) all.push_back("outside/" + name);
        for (const std::string& name : names("outside/deep")) all.push_back("outside/deep/" + name);
        return all;
    }
    // A file copied from the canary tree into copy/, or "" (a link copied as a link is none).
    std::string copied_canary() {
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(path("copy"), ec), end; !ec && it != end; it.increment(ec))
            if (!it->is_symlink() && it->is_regular_file() && read(it->path().string().substr(dir.size() + 1)).find("canary") != std::string::npos)
                return it->path().string();
        return "";
    }
    struct Seen {
        std::string bytes;
        mode_t mode;
        time_t mtime;
        bool operator==(const Seen&) const = default;
    };
    std::map<std::string, Seen> canary() {
        std::map<std::string, Seen> seen;
        for (const std::string& name : canary_names()) {
            struct stat st = stat_of(name);
            seen[name] = { S_ISDIR(st.st_mode) ? "" : read(name), st.st_mode, st.st_mtime };
        }
        return seen;
    }
};

namespace {

// Swaps each subdirectory of the tree in turn for a link to the canary tree and back,
// until told to stop.
void swap_subdirs(const std::string& tree, int count, const std::atomic<bool>* stop) {
    std::vector<std::string> subs, parks;
    for (int s = 0; s < count; s++) {
        subs.push_back(tree + "/s0" + std::to_string(s));
        parks.push_back(tree + "/.park" + std::to_string(s));
    }
    for (int s = 0; !stop->load(); s = (s + 1) % count) {
        if (rename(subs[s].c_str(), parks[s].c_str()) != 0) continue;
        if (symlink("../outside", subs[s].c_str()) == 0) {
            sched_yield();
            unlink(subs[s].c_str());
        }
        rename(parks[s].c_str(), subs[s].c_str());
    }
}

}  // namespace

TEST_F(Races, SwappedSubdirectoriesNeverLeadOutOfTheTree) {
    struct Case {
        const char* name;
        Words args;
    };
    const Case cases[] = {
        { "DEL",    { "DEL", "tree/*", "/S", "/Y" } },
        { "ATTR",   { "ATTR", "tree/*", "+R", "/S" } },
        { "TIME",   { "TIME", "tree/*", "/D:2001-02-03", "/S" } },
        { "LIST",   { "LIST", "tree/*", "/S" } },
        { "SEARCH", { "SEARCH", "tree/*", "/S", "/F:secret" } },
        { "SEARCH of the tree", { "SEARCH", "tree", "/F:secret" } },
        { "KILL",   { "KILL", "tree", "/Y" } },
        { "COPY",   { "COPY", "tree/*", "copy", "/S" } },
        { "COPY of the tree", { "COPY", "tree", "copy" } },
        { "MOVE",   { "MOVE", "tree/*", "copy", "/S" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 8; round++) {
            refill();
            std::map<std::string, Seen> before = canary();
            std::atomic<bool> stop{ false };
            std::thread swapper(swap_subdirs, path("tree"), int(SUBDIRS), &stop);
            Outcome o = run(c.args);
            stop = true;
            swapper.join();
            EXPECT_EQ(o.out.find("canary"), std::string::npos) << o.out;
            EXPECT_TRUE(canary() == before) << "round " << round;
            EXPECT_EQ(copied_canary(), "") << "round " << round;
        }
    }
}

// A link met while walking is acted on as a link, passed over, or skipped with a line; what
// it leads to stays as it was.
TEST_F(Races, LinksInTheTreeAreNotFollowed) {
    struct Case {
        const char* name;
        Words args;
        const char* line;   // on standard error for each link, "" for none
    };
    const Case cases[] = {
        { "ATTR",   { "ATTR", "tree/*", "+R", "/S" },          "" },
        { "TIME",   { "TIME", "tree/*", "/D:2001-02-03", "/S" }, "" },
        { "LIST",   { "LIST", "tree/*", "/S" },                "tree/s00/link.txt: symbolic link, skipped" },
        { "SEARCH", { "SEARCH", "tree/*", "/S", "/F:secret" }, "" },
        { "DEL",    { "DEL", "tree/*", "/S", "/Y" },           "" },
        { "COPY",   { "COPY", "tree/*", "copy", "/S" },        "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refill();
        std::map<std::string, Seen> before = canary();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out.find("canary"), std::string::npos);
        EXPECT_TRUE(canary() == before);
        EXPECT_EQ(copied_canary(), "");
        if (c.line[0] != '\0') {
            EXPECT_NE(o.err.find(std::string(c.line) + "\n"), std::string::npos) << o.err;
        } else {
            EXPECT_EQ(o.err.find("link.txt"), std::string::npos) << o.err;
        }
    }
    // TIME passes over the link; DEL took the link itself; COPY copied it as a link
    struct stat copied = stat_of("copy/s00/link.txt");
    EXPECT_TRUE(S_ISLNK(copied.st_mode));
    refill();
    time_t link_time = stat_of("tree/s00/link.txt").st_mtime;
    run({ "TIME", "tree/s00/*", "/D:2001-02-03", "/S" });
    EXPECT_EQ(stat_of("tree/s00/link.txt").st_mtime, link_time);
    EXPECT_NE(stat_of("tree/s00/f00").st_mtime, link_time);
}

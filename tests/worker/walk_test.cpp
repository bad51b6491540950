#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/report.h"
#include "worker/threads.h"
#include "worker/walk.h"

namespace {

using Words = std::vector<std::string>;

}  // namespace

class Walks : public Sandbox {};

// A folder's names kept close: over several blocks, names of every length up to the most a
// file system takes and bytes above 0x7F (after ASCII, as std::string orders them), each
// with its own type, all given back sorted.
TEST(WalkNamesKept, SortedAcrossBlocksWithTheirTypes) {
    std::vector<std::pair<std::string, unsigned char>> given;
    for (int i = 0; i < 20000; i++) {
        std::string name = std::to_string(i * 7919 % 20000);
        name += std::string(size_t(i % 9 == 0 ? 255 - name.size() : i % 13), "ab\xc3\xa9"[i % 4]);
        given.push_back({ name, (unsigned char)(i % 3 == 0 ? DT_DIR : i % 3 == 1 ? DT_REG : DT_UNKNOWN) });
    }
    WalkNames names;
    for (const auto& [name, type] : given) ASSERT_EQ(walk_names_add(&names, name.c_str(), type), 0);
    walk_names_sort(&names);
    std::sort(given.begin(), given.end());
    ASSERT_EQ(names.size(), given.size());
    EXPECT_GT(names.blocks.size(), 3u);
    for (size_t i = 0; i < given.size(); i++) {
        ASSERT_EQ(walk_name(names, i), given[i].first) << i;
        ASSERT_EQ(walk_name_type(names, i), given[i].second) << i;
    }
    walk_names_clear(&names);
    EXPECT_EQ(names.size(), 0u);
}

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

namespace {

std::string moved_folder;     // the folder the hook moves out once it is listed ("" none)
std::string removed_folder;   // the folder the hook removes once it is listed
std::string hook_top;         // the sandbox

void move_or_remove_once_listed(const std::string& listed) {
    if (listed == moved_folder) {
        EXPECT_EQ(rename((hook_top + "/" + listed).c_str(), (hook_top + "/moved").c_str()), 0);
        moved_folder.clear();
    }
    if (listed == removed_folder) {
        std::filesystem::remove_all(hook_top + "/" + listed);
        removed_folder.clear();
    }
}

}  // namespace

// A folder another process moves out between its listing and the removal or change of what
// it holds is left whole, with its line and status 1, on threads as on one thread; one
// another process removes meanwhile is no failure.
TEST_F(Walks, FolderMovedMeanwhileIsLeftWhole) {
    struct Case {
        Words args;
        const char* line;     // of the moved folder
        const char* closing;
    } cases[] = {
        { { "KILL", "victim", "/Y" },            "moved while it was being removed, left as it is",         "removed victim\n1 directory removed, 1 failed\n" },
        { { "DEL", "victim/*.txt", "/S", "/Y" }, "moved while its files were being deleted, left as it is", "400 files deleted, 1 failed\n" },
        { { "ATTR", "+R", "victim/*.txt", "/S" }, "moved while its files were being changed, left as it is", "400 files changed, 1 failed\n" },
        { { "TIME", "victim/*.txt", "/S", "/D:2001-02-03" }, "moved while its files were being changed, left as it is", "400 files changed, 1 failed\n" },
    };
    for (const Case& c : cases) {
        for (bool one_thread : { false, true }) {
            SCOPED_TRACE(command_text(c.args) + (one_thread ? "on one thread" : "on threads"));
            refill();
            make_dir("victim/b/deep");
            for (const char* folder : { "a", "b", "c", "d" })
                for (int i = 0; i < 200; i++) make_dir(std::string("victim/") + folder), write(std::string("victim/") + folder + "/f" + std::to_string(i) + ".txt", "x", 0644);
            write("victim/b/deep/g.txt", "g");
            set_mtime("victim/b/f7.txt", 1000000000);
            hook_top = dir;
            moved_folder = "victim/b";
            removed_folder = "victim/c";
            walk_listed_hook = move_or_remove_once_listed;
            thread_start_refused = one_thread;
            Outcome o = call(c.args);
            thread_start_refused = false;
            walk_listed_hook = nullptr;
            EXPECT_EQ(o.status, STATUS_FAILED);
            EXPECT_EQ(o.err, std::string("victim/b: ") + c.line + "\n");
            EXPECT_NE(o.out.find(c.closing), std::string::npos) << o.out.substr(o.out.size() > 300 ? o.out.size() - 300 : 0);
            EXPECT_EQ(names("moved").size(), 201u);
            EXPECT_EQ(read("moved/deep/g.txt"), "g");
            EXPECT_EQ(stat_of("moved/f7.txt").st_mode & 0777, 0644u);
            EXPECT_EQ(stat_of("moved/f7.txt").st_mtime, 1000000000);
        }
    }
}

namespace {

// Runs the worker in a mount namespace of a child's own, with a tmpfs mounted at mnt_tmpfs and
// the sandbox's folder "elsewhere" bound at mnt_bind, then lists what each mount holds into
// the file seen. Returns the worker's status, or -1 where no namespace can be had.
int run_with_mounts(const std::string& top, const Words& args, const std::string& mnt_tmpfs,
                    const std::string& mnt_bind, const std::string& seen) {
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(200);
        if (mount("qv-test", mnt_tmpfs.c_str(), "tmpfs", 0, nullptr) != 0) _exit(201);
        if (mount((top + "/elsewhere").c_str(), mnt_bind.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(202);
        std::ofstream(mnt_tmpfs + "/t.txt") << "t";
        pid_t worker = fork();
        if (worker == 0) {
            if (chdir(top.c_str()) != 0) _exit(203);
            int out = open((top + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((top + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv{ const_cast<char*>("qv.exe") };
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(QV_WORKER_EXE, argv.data());
            _exit(204);
        }
        int status = 0;
        waitpid(worker, &status, 0);
        {
            std::ofstream list(seen);
            for (const std::string& mount_point : { mnt_tmpfs, mnt_bind }) {
                std::error_code ec;
                for (const auto& entry : std::filesystem::directory_iterator(mount_point, ec))
                    list << entry.path().filename().string() << "\n";
            }
        }
        umount2(mnt_bind.c_str(), MNT_DETACH);
        umount2(mnt_tmpfs.c_str(), MNT_DETACH);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 150);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code >= 200 && code <= 202 ? -1 : code;
}

}  // namespace

// KILL and DEL /S go below no mount point of their tree, a bind mount of the same file
// system included: what is mounted stays, with its line; the rest is done. A mount point
// named is emptied and stays.
TEST_F(Walks, MountPointsAreNotEntered) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    struct Case {
        Words args;
        const char* err;
        const char* seen;   // the names the two mounts hold afterwards
    } cases[] = {
        { { "KILL", "victim", "/Y" },            "victim/m: a mount point, not entered\nvictim/s/b: a mount point, not entered\n"
                                                 "victim: not completely removed\n", "t.txt\nkeep.txt\n" },
        { { "DEL", "victim/*.txt", "/S", "/Y" }, "victim/m: a mount point, not entered\nvictim/s/b: a mount point, not entered\n",
                                                 "t.txt\nkeep.txt\n" },
        { { "KILL", "victim/m", "/Y" },          "victim/m: a mount point, emptied, not removed\n", "keep.txt\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        refill();
        make_dir("victim/m");
        make_dir("victim/s/b");
        make_dir("elsewhere");
        write("victim/a.txt", "a");
        write("victim/s/c.txt", "c");
        write("elsewhere/keep.txt", "k");
        int status = run_with_mounts(dir, c.args, path("victim/m"), path("victim/s/b"), path("seen"));
        if (status < 0) GTEST_SKIP() << "no mount namespace can be made here";
        EXPECT_EQ(status, STATUS_FAILED);
        EXPECT_EQ(read("err"), c.err);
        EXPECT_EQ(read("seen"), c.seen);
        EXPECT_EQ(read("elsewhere/keep.txt"), "k");
        if (c.args[0] == "DEL") {
            EXPECT_FALSE(exists("victim/s/c.txt"));
        }
    }
}

// The per-folder step itself: a folder at its name in its parent stands; renamed or put in
// another folder it moved; removed it is gone, which is no failure.
TEST_F(Walks, FolderStandsTellsHereMovedAndGone) {
    for (const char* change : { "none", "renamed", "moved", "removed", "replaced" }) {
        SCOPED_TRACE(change);
        refill();
        make_dir("top/a");
        make_dir("other");
        int fd = open(path("top/a").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        struct stat st = stat_of("top/a"), parent = stat_of("top");
        FolderSeen seen;
        seen.device = st.st_dev;
        seen.inode = st.st_ino;
        seen.parent_device = parent.st_dev;
        seen.parent_inode = parent.st_ino;
        seen.name = "a";
        seen.moved_reason = "moved";
        std::string c = change;
        int changed = 0;
        if (c == "renamed") changed = rename(path("top/a").c_str(), path("top/b").c_str());
        if (c == "moved" || c == "replaced") changed = rename(path("top/a").c_str(), path("other/a").c_str());
        if (c == "removed") changed = rmdir(path("top/a").c_str());
        if (c == "replaced") make_dir("top/a");
        EXPECT_EQ(changed, 0);
        int expected = c == "none" ? FOLDER_HERE : c == "removed" ? FOLDER_GONE : FOLDER_MOVED;
        EXPECT_EQ(folder_stands(fd, seen), expected);
        close(fd);
    }
}

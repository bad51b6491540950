#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>

#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "tests/worker/sandbox.h"
#include "worker/job.h"

namespace {

using Words = std::vector<std::string>;

constexpr size_t MIB = 1u << 20;

// A text of about size bytes whose lines hold the phrase at, just before and just after
// every MiB, whatever the size of the pieces a large file is split into (a power of two
// from 64 KiB up): lines across the borders, a phrase cut by a border, CRLF lines, a line
// longer than a piece across several borders, lines of tabs and escapes.
std::string text_across_borders(size_t size, bool with_nul) {
    std::string text;
    for (size_t border = 64u << 10; text.size() < size; border += 64u << 10) {
        if (text.size() + 40 > border) continue;   // passed by the long line
        while (text.size() + 40 < border) text += "filler line without it\t" + std::to_string(text.size() % 97) + "\n";
        // seven cases, so that every one comes at some MiB too
        switch ((border >> 16) % 7) {
        case 0: text += "Needle before the border\n"; break;
        case 1: text += "a needle across the border and on\r\n"; break;
        case 2: text.append(border - text.size() - 3, 'p'); text += "needle\n"; break;
        case 3: text.append(border - text.size(), 'q'); text += "\nneedle just after\n"; break;
        case 4: text.append(border - text.size() - 1, 'r'); text += "\nneedle at the border\n"; break;
        case 5: text += std::string(8, '\t') + "\x1b[1mneedle\x1b[0m\r\n"; break;
        case 6: text += "no match here\n"; break;
        }
        if (border == 3 * MIB) text += "start " + std::string(MIB + 4321, 'x') + " needle " + std::string(2 * MIB, 'y') + "\n";
        if (with_nul && border == 5 * MIB + (64u << 10)) text += std::string("nul \0 here needle\n", 18);
    }
    return text;
}

}  // namespace

// A job run with one thread and with several: its output, counts and status, byte for byte.
class ThreadsBox : public Sandbox {
protected:
    // A tree of many small files, some read-only, with binary files, links, a FIFO and
    // places that can't be read.
    void fill_tree() {
        for (int d = 0; d < 30; d++) {
            std::string folder = "tree/d" + std::to_string(d);
            make_dir(d == 0 ? "tree" : "tree/d0/" + std::to_string(d));
            make_dir(folder);
            for (int f = 0; f < 30; f++) {
                std::string body = f % 7 == 0 ? "" : "line one\n";
                if (f % 3 == 0) body += "the needle " + std::to_string(d * 100 + f) + "\n";
                if (f % 5 == 0) body += "CRLF needle\r\n";
                if (f % 11 == 0) body += "no newline at the end needle";
                write(folder + "/f" + std::to_string(f) + ".txt", body, f % 13 == 12 ? 0444 : 0644);
            }
        }
        // a folder of many batches, more of them at once than the threads may write in one directory
        for (int f = 0; f < 150; f++) write("tree/d9/m" + std::to_string(f), f % 4 == 0 ? "needle\n" : "line\n");
        write("tree/d3/binary.bin", std::string("needle\0binary\nneedle again\n", 27));
        // holes at the start, in the middle and at the end, which every copy keeps
        int sparse = open(path("tree/d2/sparse.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(sparse, 0);
        EXPECT_EQ(ftruncate(sparse, 3 * MIB), 0);
        EXPECT_EQ(pwrite(sparse, "needle in a sparse file\n", 24, MIB), 24);
        close(sparse);
        write("tree/d3/late-binary.bin", "needle first\n" + std::string(40000, 'a') + std::string("\0\nneedle\n", 9));
        write("tree/d4/unreadable.txt", "needle\n", 0);
        make_dir("tree/d4/closed");
        write("tree/d4/closed/hidden.txt", "needle\n");
        chmod(path("tree/d4/closed").c_str(), 0);
        // names that can be read but not looked up: what is wrong is told by the thread that looks
        make_dir("tree/d9/listed");
        for (const char* name : { "a.txt", "b.txt", "c.txt" }) write(std::string("tree/d9/listed/") + name, "needle\n");
        chmod(path("tree/d9/listed").c_str(), 0744);
        ASSERT_EQ(symlink("../d1/f3.txt", path("tree/d5/link.txt").c_str()), 0);
        ASSERT_EQ(symlink("../d1", path("tree/d5/dirlink").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", path("tree/d5/dangling.txt").c_str()), 0);
        ASSERT_EQ(mkfifo(path("tree/d6/fifo").c_str(), 0644), 0);
        // a copy of a folder that can't be written takes its permissions once it is filled
        chmod(path("tree/d8").c_str(), 0555);
        make_dir("dest");
    }

    // The outcome with threads threads, as the unprivileged user where the test is root and
    // unprivileged is asked for (so that unreadable files are so).
    Outcome run_with(const Words& args, int threads, bool unprivileged) {
        RunOptions options;
        options.env = { { "QV_THREADS", std::to_string(threads) } };
        if (unprivileged && geteuid() == 0) options.uid = 65534;
        return run(args, options);
    }

    static void expect_same(const Outcome& many, const Outcome& one) {
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
    }
};

// The trees and files of every kind that SEARCH meets, and large files that are searched
// in pieces.
class Parallel : public ThreadsBox {
protected:
    void fill() override {
        fill_tree();
        write("tree/d7/big.txt", text_across_borders(6 * MIB, false));
        write("big.txt", text_across_borders(9 * MIB, false));
        write("big-binary.txt", text_across_borders(7 * MIB, true));
        std::string crlf;
        for (int i = 0; i < 300000; i++) crlf += i % 1000 == 0 ? "CRLF NEEDLE\r\n" : "crlf line\r\n";
        write("crlf.txt", crlf);
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    }

    void expect_as_one_thread(const Words& args) {
        Outcome one = run_with(args, 1, true);
        EXPECT_NE(one.out.find("matching line"), std::string::npos) << one.err;
        for (int threads : { 2, 4, 7 }) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            expect_same(run_with(args, threads, true), one);
        }
    }
};

TEST_F(Parallel, SearchGivesWhatOneThreadGives) {
    chmod(dir.c_str(), 0755);
    const Words cases[] = {
        { "SEARCH", "tree", "/F:needle" },
        { "SEARCH", "tree/*.txt", "/S", "/F:needle" },
        { "SEARCH", "tree/*.*", "/S", "/C", "/F:Needle" },
        { "SEARCH", "big.txt", "/F:needle" },
        { "SEARCH", "big.txt", "/F:Needle", "/C" },
        { "SEARCH", "big-binary.txt", "/F:needle" },
        { "SEARCH", "crlf.txt", "big.txt", "tree/d3/*.*", "fifo", "missing.txt", "/F:needle" },
        { "SEARCH", "*.txt", "tree/d7/big.txt", "/F:border" },
    };
    for (const Words& args : cases) {
        SCOPED_TRACE(args[1] + " " + args[2]);
        expect_as_one_thread(args);
    }
}

// What DEL, ATTR and TIME change, and what they say of it: with several threads as with one.
class ParallelChanges : public ThreadsBox {
protected:
    void fill() override {
        fill_tree();
        // a folder of more files than a pattern's first matches found before any is copied,
        // with a folder, a link, a FIFO and an unreadable file among the later ones
        make_dir("wide");
        for (int i = 100; i < 400; i++) write("wide/w" + std::to_string(i), "wide " + std::to_string(i), i == 250 ? 0 : 0644);
        make_dir("wide/w300.d");
        ASSERT_EQ(symlink("../tree/d1/f3.txt", path("wide/w320.lnk").c_str()), 0);
        ASSERT_EQ(mkfifo(path("wide/w340.fifo").c_str(), 0644), 0);
    }

    // Every name below the sandbox with its type and permissions (a file's blocks on disk
    // and its links too), sorted, and its time of change where TIME set it (the others'
    // differ from fill to fill).
    std::string tree_state() {
        std::vector<std::string> lines;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 dir, std::filesystem::directory_options::skip_permission_denied)) {
            struct stat st;
            if (lstat(entry.path().c_str(), &st) != 0) continue;
            std::string set_time = st.st_mtime < TIME_SET_BEFORE ? " " + std::to_string(st.st_mtime) : "";
            std::string blocks = S_ISREG(st.st_mode) ? " " + std::to_string(st.st_blocks) + " " + std::to_string(st.st_nlink) : "";
            lines.push_back(entry.path().string().substr(dir.size()) + " " + std::to_string(st.st_mode) + blocks + set_time);
        }
        std::sort(lines.begin(), lines.end());
        std::string state;
        for (const std::string& line : lines) state += line + "\n";
        return state;
    }

    static constexpr time_t TIME_SET_BEFORE = 1700000000;   // the cases' TIME sets an older one
};

// 300 files given one by one, as a shell's expansion hands them over, read-only ones among
// them, with a directory, a link, a name that is missing and a folder's question that no
// terminal answers in between.
Words named_one_by_one(const char* function) {
    Words words = { function };
    for (int d = 1; d <= 10; d++) {
        for (int f = 0; f < 30; f++) words.push_back("tree/d" + std::to_string(d == 4 ? 11 : d) + "/f" + std::to_string(f) + ".txt");
        if (d == 3) words.insert(words.end(), { "tree/d0/7", "tree/d5/link.txt", "missing.txt", "tree/d12/*" });
    }
    return words;
}

TEST_F(ParallelChanges, DelKillAttrTimeAndCopyDoWhatOneThreadDoes) {
    struct Case {
        Words args;
        long lines;                 // of output at least, so that the case shows something
        bool unprivileged = false;  // with some of the tree the user's to change, the rest not
        long errors = 0;            // lines on the error stream at least, where the test is root
        Words before = {};          // a job run first, on one thread, to make the tree the case needs
    } cases[] = {
        { { "DEL", "tree/*.*", "/S", "/Y" }, 800 },
        { { "DEL", "tree/d2/*", "/Y" }, 25 },
        { { "DEL", "tree/d1/f1?.txt", "tree/d0/*.txt", "tree/d5/*.txt", "tree/d6/*", "/S", "/Y" }, 90 },
        { named_one_by_one("DEL"), 250, false, 20 },
        { { "KILL", "tree", "/Y" }, 1 },
        { { "KILL", "tree/d0", "tree/d5", "tree/d4", "/Y" }, 3 },
        { { "KILL", "tree", "/Y" }, 1, true, 100 },
        { { "COPY", "tree", "copy" }, 1 },
        { { "COPY", "tree/d0", "tree/d3", "tree/d5", "dest", "/V" }, 3 },
        // the FIFO is made anew: what fails is what can't be read
        { { "COPY", "tree", "dest" }, 1, true, 2 },
        { { "COPY", "tree/*", "dest", "/S", "/Y" }, 900 },
        // two operands whose files have the same names: the second of a name is refused
        { { "COPY", "tree/d1/*", "tree/d2/*", "dest", "/S", "/Y" }, 30, false, 30 },
        // the files of folders by a wildcard: names that come again, folders, links, a FIFO
        { { "COPY", "tree/d0/*", "tree/d1/*", "tree/d5/*", "tree/d6/*", "dest" }, 30, false, 30 },
        { { "COPY", "tree/d1/*.txt", "tree/d2/*", "tree/d3/*", "dest/*.bak", "/V" }, 30, false, 30,
          { "COPY", "tree/d2/*.txt", "dest/*.bak" } },
        { { "MOVE", "tree/d1/*", "tree/d2/*", "tree/d3/*", "dest", "/Y" }, 30, true, 30, { "COPY", "tree/d3/*", "dest" } },
        // one pattern's files copied as found, some of their names taken and asked about
        { { "COPY", "wide/*", "dest" }, 250, true, 20, { "COPY", "wide/w1?0", "wide/w3?5", "dest" } },
        { { "MOVE", "wide/*", "dest" }, 250, true, 20, { "COPY", "wide/w1?0", "wide/w3?5", "dest" } },
        { { "COPY", "tree/*.txt", "dest", "/S", "/Y" }, 800, false, 60, { "COPY", "tree/*", "dest", "/S", "/Y" } },
        { { "MOVE", "tree/*.txt", "dest", "/S", "/Y" }, 800, false, 60, { "COPY", "tree/*", "dest", "/S", "/Y" } },
        { { "ATTR", "+R", "tree/*", "/S" }, 900 },
        { { "ATTR", "-R", "tree/*.*", "/S" }, 900 },
        { { "ATTR", "tree/*", "/S" }, 900 },
        { { "TIME", "tree/*.txt", "/S", "/D:2020-01-02", "/T:03:04:05" }, 900 },
        // as a user who may look at most of the tree and change little of it: the names of
        // tree/d9/listed can't be looked up, which each job tells where it meets them
        { { "ATTR", "tree/*", "/S" }, 900, true, 3 },
        { { "ATTR", "+R", "tree/*", "/S" }, 1, true, 800 },
        { { "DEL", "tree/*.*", "/S", "/Y" }, 55, true, 700 },
        { { "TIME", "tree/*.txt", "/S", "/D:2020-01-02", "/T:03:04:05" }, 1, true, 800 },
    };
    for (const Case& c : cases) {
        const Words& args = c.args;
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        auto fill_for_case = [&] {
            refill();
            if (!c.unprivileged) {
                if (!c.before.empty()) run_with(c.before, 1, false);
                return;
            }
            for (const char* open_to_all : { "", "tree", "tree/d3", "tree/d0", "tree/d0/7", "dest", "wide" })
                chmod(path(open_to_all).c_str(), 0777);
            if (!c.before.empty()) run_with(c.before, 1, c.unprivileged);
        };
        fill_for_case();
        Outcome one = run_with(args, 1, c.unprivileged);
        std::string after_one = tree_state();
        EXPECT_GE(std::count(one.out.begin(), one.out.end(), '\n'), c.lines) << one.out << one.err;
        // what fails is told, in the order of the walk
        if (geteuid() == 0) {
            EXPECT_GE(std::count(one.err.begin(), one.err.end(), '\n'), c.errors) << one.err;
        }
        for (int threads : { 3, 8 }) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            fill_for_case();
            expect_same(run_with(args, threads, c.unprivileged), one);
            EXPECT_EQ(tree_state(), after_one);
        }
    }
}

// A tree whose files have several names, within one folder, across folders, three of one
// file and one whose other name lies outside the tree, among enough files for the threads
// to find them: the copy's lines, status and tree are one thread's, and its names of one
// file are one file as the source's are.
TEST_F(ParallelChanges, HardLinksOfATreeOnThreadsAreOneThreads) {
    auto link_names = [&] {
        make_dir("outside");
        for (auto [from, to] : { std::pair{ "tree/d1/f1.txt", "tree/d1/f1-again.txt" },
                                 { "tree/d2/f2.txt", "tree/d7/f2-again.txt" },
                                 { "tree/d3/f4.txt", "tree/d3/f4-b.txt" },
                                 { "tree/d3/f4.txt", "tree/d20/f4-c.txt" },
                                 { "tree/d9/m7", "tree/d9/m7-again" },
                                 { "tree/d5/f5.txt", "outside/f5.txt" } })
            ASSERT_EQ(link(path(from).c_str(), path(to).c_str()), 0) << to;
    };
    // the names of the copy that are one file, one group to a line
    auto linked_in_copy = [&] {
        std::map<ino_t, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path("copy"))) {
            struct stat st;
            if (lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
                files[st.st_ino] += entry.path().string().substr(dir.size()) + " ";
        }
        std::vector<std::string> groups;
        for (auto& [inode, names] : files) groups.push_back(names);
        std::sort(groups.begin(), groups.end());
        return groups;
    };
    for (const Words& args : { Words{ "COPY", "tree", "copy" }, Words{ "COPY", "tree", "copy", "/V" } }) {
        SCOPED_TRACE(command_text(args));
        refill();
        link_names();
        Outcome one = run_with(args, 1, false);
        std::string after_one = tree_state();
        EXPECT_EQ(linked_in_copy().size(), 4u) << one.out << one.err;
        for (int threads : { 3, 8 }) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            refill();
            link_names();
            expect_same(run_with(args, threads, false), one);
            EXPECT_EQ(tree_state(), after_one);
            EXPECT_EQ(linked_in_copy().size(), 4u);
        }
    }
}

// Where the system starts no thread (a process limit reached, as in a container at its
// limit), each threaded job is what one thread makes of it: the same lines, counts, tree and
// status, and no crash after the first item.
TEST_F(ParallelChanges, NoThreadToBeHadIsOneThread) {
    struct Case {
        Words args;
        Words before = {};   // a job run first, on one thread, to make the tree the case needs
    } cases[] = {
        { { "COPY", "tree/d0/*", "tree/d1/*", "tree/d2/*", "dest" } },
        { { "COPY", "tree", "copy" } },
        { { "COPY", "tree/*", "dest", "/S", "/Y" }, { "COPY", "tree/*", "dest", "/S", "/Y" } },
        { { "MOVE", "tree/d1/*", "tree/d2/*", "tree/d3/*", "dest", "/Y" } },
        { { "DEL", "tree/*.*", "/S", "/Y" } },
        { { "DEL", "tree/d2/*", "/Y" } },
        { { "KILL", "tree", "/Y" } },
        { { "ATTR", "+R", "tree/*", "/S" } },
        { { "TIME", "tree/*.txt", "/S", "/D:2020-01-02", "/T:03:04:05" } },
        { { "SEARCH", "tree", "/F:needle" } },
        { { "SEARCH", "big.txt", "/F:needle" } },
    };
    // the jobs run as a user the process limit holds: root's is not held to one
    auto as_user = [&](const Words& args, const char* threads, long long process_limit = -1) {
        RunOptions options;
        options.env = { { "QV_THREADS", threads } };
        options.process_limit = process_limit;
        if (geteuid() == 0) options.uid = 65534;
        return run(args, options);
    };
    auto fill_for_case = [&](const Case& c) {
        refill();
        write("big.txt", text_across_borders(3 * MIB, false));
        if (geteuid() == 0) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
                EXPECT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
            EXPECT_EQ(lchown(dir.c_str(), 65534, 65534), 0);
        }
        if (!c.before.empty()) as_user(c.before, "1");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        fill_for_case(c);
        Outcome one = as_user(c.args, "1");
        std::string after_one = tree_state();
        EXPECT_FALSE(one.out.empty()) << one.err;
        fill_for_case(c);
        expect_same(as_user(c.args, "8", 1), one);
        EXPECT_EQ(tree_state(), after_one);
    }
}

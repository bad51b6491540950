/*
 * Checks how the words of a command become file names: wildcards, subdirectories, backslashes and
 * symbolic links. The first tests call the operand walk inside the test process, so their fixture
 * makes the sandbox the current directory and redirects the reports. The later ones run whole jobs
 * and compare the status, the output and the tree left behind. Their tables pair the words of a
 * job with what it must print and change, and the sandbox is filled anew before each row, since
 * many rows delete or rename what another row needs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/operands.h"
#include "worker/report.h"

// Files at three levels, a hidden one and a link to a directory, with the sandbox the current one.
class TreeWithALink : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        make_dir("docs/deep");
        // The names are chosen to tell rules apart: b.TXT differs from the pattern *.txt in case
        // alone, readme has no dot for *.* to find, and .hidden must stay out of what a star
        // gives.
        for (const char* name : { "a.txt", "b.TXT", "readme", ".hidden", "docs/c.txt", "docs/deep/d.txt" })
            write(name, "x");
        EXPECT_EQ(symlink("docs", path("link").c_str()), 0);
        // The operands in these tests are relative, and the walk runs in this process, so the
        // process itself has to stand in the sandbox.
        EXPECT_EQ(chdir(dir.c_str()), 0);
        // The failures that a walk reports go to temporary files while a test runs; TearDown ends
        // this again with null streams.
        report_to(tmpfile(), tmpfile());
    }
    void TearDown() override {
        report_to(nullptr, nullptr);
        // The current directory belongs to the whole process, so it is moved out of the sandbox
        // before the base class ends its work there, and no later test starts in this one's
        // directory.
        EXPECT_EQ(chdir("/"), 0);
        Sandbox::TearDown();
    }
    // Opens a walk and takes paths from it until operand_next gives something other than 0. The
    // paths keep the order in which they were found, so the comparisons below check the order as
    // well as the names. An operand that matches nothing gives an empty vector.
    std::vector<std::string> expand(const char* operand, int kind, bool recursive) {
        std::vector<std::string> paths;
        OperandWalk ow;
        Found found;
        for (operand_open(&ow, operand, kind, recursive); operand_next(&ow, &found) == 0;) paths.push_back(found.path);
        return paths;
    }
};

TEST_F(TreeWithALink, PatternsFindTheKindAsked) {
    using V = std::vector<std::string>;
    // a link a wildcard matches is taken as itself, wherever it leads: no directory to DEL
    EXPECT_EQ(expand("*", MATCH_FILES, false), (V{ "a.txt", "b.TXT", "link", "readme" }));
    // The link turns up here as well as among the files above: asked for either kind, a wildcard
    // gives it.
    EXPECT_EQ(expand("*", MATCH_DIRS, false), (V{ "docs", "link" }));
    // *.* takes readme, which has no dot, and directories too, but not .hidden.
    EXPECT_EQ(expand("*.*", MATCH_ANY, false), (V{ "a.txt", "b.TXT", "docs", "link", "readme" }));
    EXPECT_EQ(expand("docs/*.txt", MATCH_FILES, false), (V{ "docs/c.txt" }));
    // a plain name stands for itself, whatever it is
    EXPECT_EQ(expand("docs", MATCH_FILES, false), (V{ "docs" }));
}

TEST_F(TreeWithALink, SubdirectoriesWithoutFollowingLinks) {
    using V = std::vector<std::string>;
    // docs/c.txt comes once, not again as link/c.txt, because the walk doesn't go down through the
    // link. b.TXT is missing because case counts.
    EXPECT_EQ(expand("*.txt", MATCH_FILES, true), (V{ "a.txt", "docs/c.txt", "docs/deep/d.txt" }));
    // With recursion a plain name is looked for in the directories below as well: there is no
    // d.txt at the top, yet the one two levels down is found.
    EXPECT_EQ(expand("d.txt", MATCH_FILES, true), (V{ "docs/deep/d.txt" }));
}

TEST_F(TreeWithALink, NothingFoundIsAFailure) {
    // The count of failures outlives a single walk, so it is cleared first; the 2 expected below
    // is then one for the pattern and one for the plain name.
    report_reset();
    EXPECT_TRUE(expand("*.xyz", MATCH_FILES, false).empty());
    EXPECT_TRUE(expand("missing", MATCH_FILES, false).empty());
    EXPECT_EQ(report_failures(), 2);
}

// Names that hold a star, a question mark or a backslash, written with backslashes, beside
// names their patterns would match: each job takes the one name it was given.
class LiteralNames : public Sandbox {
protected:
    // The names come in pairs: read as a pattern, st*r.txt would also match stuffr.txt, and a?b
    // would also match axb. A backslash that was ignored would therefore show as a second file
    // changed. The folder d receives the copies.
    void fill() override {
        for (const char* name : { "st*r.txt", "stuffr.txt", "a?b", "axb", "back\\slash", "backXslash" }) write(name, name);
        make_dir("d");
    }
};

TEST_F(LiteralNames, ABackslashTakesAWildcardAsACharacterOfTheName) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::vector<std::string> gone, made;   // at the top, or below d
    };
    const Case cases[] = {
        { { "DEL", "st\\*r.txt" },            "deleted st*r.txt\n1 file deleted\n",       { "st*r.txt" }, {} },
        { { "DEL", "--", "a\\?b" },           "deleted a?b\n1 file deleted\n",            { "a?b" },      {} },
        { { "DEL", "back\\\\slash" },         "deleted back\\slash\n1 file deleted\n",    { "back\\slash" }, {} },
        { { "DEL", "st\\**" },                "deleted st*r.txt\n1 file deleted\n",       { "st*r.txt" }, {} },
        { { "COPY", "a\\?b", "d" },           "copied a?b to d/a?b\n1 file copied\n",     {}, { "d/a?b" } },
        { { "COPY", "st\\*r.txt", "d/n\\?w" }, "copied st*r.txt to d/n?w\n1 file copied\n", {}, { "d/n?w" } },
        { { "COPY", "*r.txt", "d/\\**" },     "copied st*r.txt to d/*st*\ncopied stuffr.txt to d/*stuff\n2 files copied\n",
          {}, { "d/*st*", "d/*stuff" } },
        { { "REN", "a\\?b", "a\\*b" },        "renamed a?b to a*b\n1 file renamed\n",     { "a?b" },      { "a*b" } },
        { { "REN", "back\\slash", "b\\\\s" },  "renamed back\\slash to b\\s\n1 file renamed\n", { "back\\slash" }, { "b\\s" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        refill();
        // Taken after the refill and before the job, so that the neighbours the job must leave
        // alone are checked too, not just the names in the row.
        std::vector<std::string> before = names();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out, c.out);
        // A name must be missing exactly when the row lists it as gone: a file deleted by mistake
        // fails here, and so does one wrongly kept.
        for (const std::string& name : before)
            EXPECT_EQ(exists(name), std::find(c.gone.begin(), c.gone.end(), name) == c.gone.end()) << name;
        for (const std::string& name : c.made) EXPECT_TRUE(exists(name)) << name;
        // A COPY may leave nothing in d beyond the names listed. DEL and REN work at the top, so d
        // must still be empty after them.
        EXPECT_EQ(names("d").size(), c.args[0] == "COPY" ? c.made.size() : 0u);
    }
}

// One rule for symbolic links: a link named without a wildcard is followed by COPY, LIST,
// SEARCH, ATTR and TIME (a dangling one is a failure), DEL acts on the link itself ("lnk/" names
// what it leads to), and a link a wildcard matches or a walk meets is taken as itself.
class Links : public Sandbox {
protected:
    void fill() override {
        write("f.txt", "hello\n");
        make_dir("d");
        write("d/in.txt", "hello\n");
        make_dir("t");
        EXPECT_EQ(symlink("f.txt", path("lf").c_str()), 0);
        EXPECT_EQ(symlink("nowhere", path("dang").c_str()), 0);
        EXPECT_EQ(symlink("d", path("ld").c_str()), 0);
        // Met inside d, this link shows the other half of the rule: COPY ld follows ld because it
        // was named, but lin below it arrives as a link.
        EXPECT_EQ(symlink("../f.txt", path("d/lin").c_str()), 0);
        // A known time, in September 2001, which differs from the February date the TIME rows set,
        // so a change to f.txt through a link can be seen.
        set_mtime("f.txt", 1000000000);
    }
    // This and is_file look at the name itself, not at what it leads to, so a copied link and a
    // copied file can't be taken for each other.
    bool is_link(const std::string& name) const { return S_ISLNK(stat_of(name).st_mode); }
    bool is_file(const std::string& name) const { return S_ISREG(stat_of(name).st_mode); }
};

TEST_F(Links, NamedFollowedMatchedOrMetTakenAsThemselves) {
    constexpr const char* WHEN[] = { "/D:2001-02-03", "/T:04:05:06" };
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        std::function<void()> expect_after;
    };
    // A link matched by a wildcard isn't searched, so SEARCH l* ends as a search without a match
    // does: a failed status and zero counts, but no message on the error stream.
    const std::string none = "0 matching lines, 0 matching files, 0 files searched\n";
    // The rows pair a named link with the same link matched by l*. ATTR lf +R takes f.txt to 0444,
    // while ATTR l* +R leaves it at 0644 and still ends as done, with 0 files changed. The last
    // member of a row looks at the tree, for effects that the output alone wouldn't prove.
    const Case cases[] = {
        // COPY
        { { "COPY", "lf", "t" }, STATUS_DONE, "copied lf to t/lf\n1 file copied\n", "",
          [&] { EXPECT_TRUE(is_file("t/lf")); EXPECT_EQ(read("t/lf"), "hello\n"); } },
        { { "COPY", "dang", "t" }, STATUS_FAILED, "0 files copied, 1 failed\n", "dang: dangling symbolic link\n",
          [&] { EXPECT_EQ(names("t"), std::vector<std::string>{}); } },
        { { "COPY", "ld", "t" }, STATUS_DONE, "copied ld/in.txt to t/ld/in.txt\ncopied ld/lin to t/ld/lin\n2 files copied\n", "",
          [&] { EXPECT_TRUE(is_file("t/ld/in.txt")); EXPECT_TRUE(is_link("t/ld/lin")); } },
        { { "COPY", "ld/", "t" }, STATUS_DONE, "copied ld/in.txt to t/ld/in.txt\ncopied ld/lin to t/ld/lin\n2 files copied\n", "",
          [&] { EXPECT_TRUE(is_file("t/ld/in.txt")); } },
        { { "COPY", "l*", "t" }, STATUS_DONE, "copied ld to t/ld\ncopied lf to t/lf\n2 files copied\n", "",
          [&] { EXPECT_TRUE(is_link("t/ld")); EXPECT_TRUE(is_link("t/lf")); } },
        // DEL
        { { "DEL", "lf" }, STATUS_DONE, "deleted lf\n1 file deleted\n", "",
          [&] { EXPECT_FALSE(exists("lf")); EXPECT_TRUE(is_file("f.txt")); } },
        { { "DEL", "ld" }, STATUS_DONE, "deleted ld\n1 file deleted\n", "",
          [&] { EXPECT_FALSE(exists("ld")); EXPECT_TRUE(is_file("d/in.txt")); } },
        { { "DEL", "ld/" }, STATUS_FAILED, "0 files deleted, 1 failed\n", "ld/: is a directory, not deleted (KILL removes directories)\n",
          [&] { EXPECT_TRUE(is_link("ld")); } },
        { { "DEL", "dang" }, STATUS_DONE, "deleted dang\n1 file deleted\n", "", [&] { EXPECT_FALSE(is_link("dang")); } },
        { { "DEL", "l*" }, STATUS_DONE, "deleted ld\ndeleted lf\n2 files deleted\n", "",
          [&] { EXPECT_EQ(names("d"), (std::vector<std::string>{ "in.txt", "lin" })); EXPECT_TRUE(is_file("f.txt")); } },
        // ATTR
        { { "ATTR", "lf", "+R" }, STATUS_DONE, "R--  lf\n1 file changed\n", "",
          [&] { EXPECT_EQ(stat_of("f.txt").st_mode & 0777, 0444u); EXPECT_TRUE(is_link("lf")); } },
        { { "ATTR", "dang", "+R" }, STATUS_FAILED, "0 files changed, 1 failed\n", "dang: dangling symbolic link\n", [] {} },
        { { "ATTR", "ld" }, STATUS_DONE, "--D  ld\n1 file listed\n", "", [] {} },
        { { "ATTR", "l*", "+R" }, STATUS_DONE, "0 files changed\n", "",
          [&] { EXPECT_EQ(stat_of("f.txt").st_mode & 0777, 0644u); } },
        { { "ATTR", "d/*", "+R" }, STATUS_DONE, "R--  d/in.txt\n1 file changed\n", "",
          [&] { EXPECT_EQ(stat_of("f.txt").st_mode & 0777, 0644u); } },
        // TIME
        { { "TIME", "lf", WHEN[0], WHEN[1] }, STATUS_DONE, "set lf to 2001-02-03 04:05:06\n1 file changed\n", "",
          [&] { EXPECT_NE(stat_of("f.txt").st_mtime, 1000000000); } },
        { { "TIME", "dang", WHEN[0], WHEN[1] }, STATUS_FAILED, "0 files changed, 1 failed\n", "dang: dangling symbolic link\n", [] {} },
        { { "TIME", "l*", WHEN[0], WHEN[1] }, STATUS_DONE, "0 files changed\n", "",
          [&] { EXPECT_EQ(stat_of("f.txt").st_mtime, 1000000000); } },
        { { "TIME", "d/*", WHEN[0], WHEN[1] }, STATUS_DONE, "set d/in.txt to 2001-02-03 04:05:06\n1 file changed\n", "",
          [&] { EXPECT_EQ(stat_of("f.txt").st_mtime, 1000000000); } },
        // LIST
        { { "LIST", "lf" }, STATUS_DONE, "----- lf\nhello\n1 file listed\n", "", [] {} },
        { { "LIST", "dang" }, STATUS_FAILED, "0 files listed, 1 failed\n", "dang: dangling symbolic link\n", [] {} },
        // as cat, a link a wildcard matches is read; one to a folder passed over as the folder is
        { { "LIST", "l*" }, STATUS_DONE, "----- lf\nhello\n1 file listed\n", "", [] {} },
        // SEARCH
        { { "SEARCH", "lf", "/F:hello" }, STATUS_DONE,
          "lf:1: hello\nlf: 1 matching line\n1 matching line, 1 matching file, 1 file searched\n", "", [] {} },
        { { "SEARCH", "dang", "/F:hello" }, STATUS_FAILED, "0 matching lines, 0 matching files, 0 files searched, 1 failed\n",
          "dang: dangling symbolic link\n", [] {} },
        { { "SEARCH", "ld", "/F:hello" }, STATUS_DONE,
          "ld/in.txt:1: hello\nld/in.txt: 1 matching line\n1 matching line, 1 matching file, 1 file searched\n", "", [] {} },
        { { "SEARCH", "l*", "/F:hello" }, STATUS_FAILED, none, "", [] {} },
        { { "SEARCH", "*", "/S", "/F:hello" }, STATUS_DONE,
          "f.txt:1: hello\nf.txt: 1 matching line\nd/in.txt:1: hello\nd/in.txt: 1 matching line\n"
          "2 matching lines, 2 matching files, 2 files searched\n", "", [] {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        // Undoes the row before, which may have deleted the links or changed the mode and time of
        // f.txt.
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        // Has to run before the next refill, while the tree is still as the job left it.
        c.expect_after();
    }
}

// ATTR and TIME follow a named link through one open that needs no right to read: a file
// the user may change but not read is changed too.
TEST_F(Links, AttrAndTimeFollowToAFileTheUserMayNotRead) {
    // Mode 0200 lets the owner write but not read, so an open for reading would be refused.
    write("secret", "x", 0200);
    ASSERT_EQ(symlink("secret", path("ls").c_str()), 0);
    RunOptions options;
    // Root may read the file whatever its mode, which would prove nothing. The job then runs as
    // another user, who is given the sandbox, the file and the link, since changing a mode or
    // setting a chosen time takes the owner.
    if (geteuid() == 0) {
        options.uid = 65534;
        for (const char* name : { "", "secret" }) ASSERT_EQ(lchown(path(name).c_str(), 65534, 65534), 0);
        ASSERT_EQ(lchown(path("ls").c_str(), 65534, 65534), 0);
    }
    Outcome o = run({ "ATTR", "ls", "+R" }, options);
    EXPECT_EQ(o.out, "R--  ls\n1 file changed\n") << o.err;
    // +R takes the write bit away, 0200 becoming 0, so the TIME job that follows works on a file
    // its user may neither read nor write.
    EXPECT_EQ(stat_of("secret").st_mode & 0777, 0u);
    o = run({ "TIME", "ls", "/D:2001-02-03", "/T:04:05:06" }, options);
    EXPECT_EQ(o.out, "set ls to 2001-02-03 04:05:06\n1 file changed\n") << o.err;
    EXPECT_TRUE(S_ISLNK(stat_of("ls").st_mode));
}

// MOVE acts on a link named as on the link itself, across file systems too: the link arrives,
// what it leads to stays.
TEST_F(CrossFileSystem, MoveTakesALinkNamedAsItself) {
    // The move has to cross file systems, where a plain rename can't do the work; with no second
    // one there is nothing to test.
    if (other.empty()) GTEST_SKIP() << "no second file system";
    make_dir("d");
    write("d/a.txt", "a");
    ASSERT_EQ(symlink("d", path("ld").c_str()), 0);
    ASSERT_EQ(symlink("d/a.txt", path("la").c_str()), 0);
    Outcome o = run({ "MOVE", "ld", "la", other });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(o.out, "moved ld to " + other + "/ld\nmoved la to " + other + "/la\n2 files moved\n");
    struct stat st;
    for (const char* name : { "/ld", "/la" }) {
        // lstat, because the links are relative: d need not exist beside them in the new place,
        // and a call that follows them could fail although the move was right.
        ASSERT_EQ(lstat((other + name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
    EXPECT_FALSE(exists("ld"));
    // The file behind both links must still be in its old place with its old text, which shows
    // that the move didn't go through ld or la.
    EXPECT_EQ(read("d/a.txt"), "a");
}

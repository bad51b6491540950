/*
 * Checks how a file is looked for along PATH, and how the user is asked for a name when the search
 * finds none. Each test sets PATH first and then calls init_search_dirs, which builds the global
 * list that open_on_path goes through, with the current directory in front. The tests run inside a
 * scratch directory, so that first entry is under their control. The prompt tests add a help
 * window and scripted keys, and read the frames kept at each key read to see what the user saw.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "help/pager.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/search_path.h"
#include "support/scratch_dir.h"
#include "support/help_fixture.h"
#include "support/screen_fixture.h"

// A scratch directory as the current one, and PATH as each test sets it.
class SearchPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enter_scratch_dir(&scratch, "qv-path"), 0);
        cwd = scratch.dir;
    }
    // Watching is stopped here rather than in the tests, so it ends even when a failed assertion
    // leaves a test early.
    void TearDown() override {
        stop_watching_key_reads();
        leave_scratch_dir(&scratch);
    }
    // Missing parents are created too, so "a/sub" works in one call, and the absolute path comes
    // back ready for PATH.
    std::string make_dir(const std::string& name) {
        std::filesystem::create_directories(cwd + "/" + name);
        return cwd + "/" + name;
    }
    ScratchDir scratch;
    std::string cwd;
};

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// anything opens the file.
static void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

static std::vector<std::string> listed_dirs() {
    std::vector<std::string> dirs;
    for (int i = 0; i < search_dir_count; ++i) dirs.push_back(search_dirs[i]);
    // The list has a null entry after its last directory, for code that walks it without the
    // count.
    EXPECT_EQ(search_dirs[search_dir_count], nullptr);
    return dirs;
}

// The whole text of a stream, which is closed.
static std::string contents(FILE* file) {
    std::string text;
    // A null stream gives a text that no test expects, so a failed open shows up as a readable
    // mismatch.
    if (!file) return "(not opened)";
    // An int keeps EOF apart from a byte of 0xFF.
    for (int ch; (ch = std::fgetc(file)) != EOF;) text += char(ch);
    std::fclose(file);
    return text;
}

TEST_F(SearchPath, ListIsTheCurrentDirectoryThenPathsFields) {
    struct Case {
        const char* name;
        const char* path;     // nullptr: PATH unset; "@" stands for the current directory
        std::vector<std::string> after_cwd;
    };
    // The current directory is dropped from PATH only when the text matches exactly, because it
    // already leads the list: "/a:@:/b" gives the current one, /a and /b, while "@/" stays as a
    // second entry.
    const Case cases[] = {
        { "missing", nullptr, {} },
        { "empty", "", {} },
        { "empty fields skipped", "/usr/bin::/opt/tools/", { "/usr/bin", "/opt/tools/" } },
        { "empty at both ends", ":/a:", { "/a" } },
        { "the current directory dropped", "/a:@:/b", { "/a", "/b" } },
        { "a trailing '/' makes it differ", "@/:/b", { "@/", "/b" } },
        { "duplicates both stay", "/a:/a", { "/a", "/a" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto here = [&](std::string s) {
            for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, cwd);
            return s;
        };
        if (c.path) setenv("PATH", here(c.path).c_str(), 1);
        else unsetenv("PATH");
        // Called again for each case, so the list must be replaced and not added to.
        init_search_dirs();
        std::vector<std::string> expected = { cwd };
        for (const auto& d : c.after_cwd) expected.push_back(here(d));
        EXPECT_EQ(listed_dirs(), expected);
    }
}

// With 200 fields the list has 201 entries, the current directory included.
TEST_F(SearchPath, LongPathIsTakenWhole) {
    std::string path;
    std::vector<std::string> expected = { cwd };
    for (int i = 0; i < 200; ++i) {
        std::string dir = "/opt/tool-" + std::to_string(i) + "/bin";
        path += (i ? ":" : "") + dir;
        expected.push_back(dir);
    }
    setenv("PATH", path.c_str(), 1);
    init_search_dirs();
    EXPECT_EQ(listed_dirs(), expected);
}

// Despite its name the function adds '/', and only when the text does not already end in one. It
// writes in place, so the buffer needs room for one more character.
TEST_F(SearchPath, AppendBackslashAddsOneSlash) {
    struct Case { const char* dir; const char* joined; };
    const Case cases[] = {
        { "", "/" }, { "/", "/" }, { "/usr/bin", "/usr/bin/" }, { "/opt/tools/", "/opt/tools/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s", c.dir);
        append_backslash(buf);
        EXPECT_STREQ(buf, c.joined);
    }
}

// The files are written in reverse search order, b, then a, then the current directory, so each
// new one has to win over those already there. The PATH field for b ends in slashes, which must
// not keep the file from being found.
TEST_F(SearchPath, OpensFromTheFirstDirectoryThatHoldsIt) {
    std::string a = make_dir("a"), b = make_dir("b/");
    setenv("PATH", (a + ":" + b + "/").c_str(), 1);
    init_search_dirs();
    write_text(b + "/f.txt", "from b");
    EXPECT_EQ(contents(open_on_path("F", "f.txt", "r")), "from b");
    write_text(a + "/f.txt", "from a");
    EXPECT_EQ(contents(open_on_path("F", "f.txt", "r")), "from a");
    write_text(cwd + "/f.txt", "from here");
    EXPECT_EQ(contents(open_on_path("F", "f.txt", "r")), "from here");
    // a directory of that name is no file to open
    make_dir("a/g.txt");
    write_text(b + "/g.txt", "g from b");
    EXPECT_EQ(contents(open_on_path("F", "g.txt", "r")), "g from b");
}

// Opening a FIFO for reading waits for a writer, and reading /dev/zero never ends, so a search
// that took either would hang the test. Each case plants such an entry in the current directory,
// which is searched first, and a real file in the next folder.
TEST_F(SearchPath, WhatIsNoRegularFileCountsAsNoneAndNeverBlocks) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this pointer type, and the void result is what ASSERT_EQ
        // needs to return early.
        void (*plant)(const std::string& path);
    };
    const Case cases[] = {
        { "a FIFO no one writes to", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); } },
        { "a link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); } },
        { "a link to a FIFO", [](const std::string& p) {
              ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0644), 0);
              ASSERT_EQ(symlink((p + ".fifo").c_str(), p.c_str()), 0);
          } },
        { "a directory", [](const std::string& p) { std::filesystem::create_directory(p); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One case name contains slashes, which here simply become nested folders.
        std::string next = make_dir(std::string("next-") + c.name);
        setenv("PATH", next.c_str(), 1);
        init_search_dirs();
        write_text(next + "/h.txt", "the next folder's");
        std::filesystem::remove_all(cwd + "/h.txt");
        // The target of the FIFO link is a separate entry and has to go as well; removing a link
        // leaves what it points to.
        std::filesystem::remove_all(cwd + "/h.txt.fifo");
        c.plant(cwd + "/h.txt");
        EXPECT_EQ(contents(open_on_path("F", "h.txt", "r")), "the next folder's");
    }
}

// The absolute name opens without the list. "sub/f.txt" does not exist under the current
// directory, so it is found only once it is joined to the PATH folder.
TEST_F(SearchPath, NameWithASlashIsTriedAsItStandsThenJoined) {
    std::string a = make_dir("a");
    setenv("PATH", a.c_str(), 1);
    init_search_dirs();
    make_dir("abs");
    write_text(cwd + "/abs/f.txt", "as it stands");
    EXPECT_EQ(contents(open_on_path("F", (cwd + "/abs/f.txt").c_str(), "r")), "as it stands");
    make_dir("a/sub");
    write_text(a + "/sub/f.txt", "joined");
    EXPECT_EQ(contents(open_on_path("F", "sub/f.txt", "r")), "joined");
}

// The help window over a screen whose rows all differ, as when open_on_path asks.
class NamePrompt : public SearchPath {
protected:
    // The order matters. The base class enters the scratch directory that make_dir needs, and PATH
    // gets an empty folder so that qv.hlp is not found and the prompt appears. Old windows are
    // closed before the rows are painted, and the snapshot comes after the help window is drawn,
    // so it shows the screen as the prompt finds it.
    void SetUp() override {
        SearchPath::SetUp();
        setenv("PATH", make_dir("empty").c_str(), 1);
        init_search_dirs();
        fresh_screen();
        while (window_depth > 0) close_window();
        fill_distinct_rows();
        open_window(0, 0x70, 0x07, 0, 7, 23, 78);
        help_view = help_window_view();
        make_dir("docs");
        write_text(cwd + "/docs/qv.hlp", "the help text");
        snapshot(&before);
        watch_key_reads();
    }
    // Further calls add to the script, so several answers can be queued before open_on_path runs.
    void type(const std::string& keys) { console_script(keys.data(), int(keys.size())); }
    Frame before;
};

// The answer cell of the name prompt, after "Enter [Drive:][Path\] Name of QV HELP file ".
constexpr Pos ANSWER = { 5, 52 };

// Every cell outside the rows top-bottom, columns left-right is as it was.
static bool unchanged_outside(const Frame& ref, const Frame& now, int top, int left, int bottom, int right) {
    for (int r = 0; r < DISPLAY_ROWS; ++r)
        for (int c = 0; c < DISPLAY_COLS; ++c) {
            bool inside = r >= top && r <= bottom && c >= left && c <= right;
            if (!inside && now.cells[r][c] != ref.cells[r][c]) return false;
        }
    return true;
}

TEST_F(NamePrompt, AsksOnRowsFourAndFiveUntilANameOpens) {
    type("nofile\r");
    type("docs/qv.hlp\r");
    EXPECT_EQ(contents(open_on_path("QV HELP file", "qv.hlp", "r")), "the help text");
    const auto& frames = frames_at_keys();
    // "nofile" and Enter are 7 reads, "docs/qv.hlp" and Enter are 12. Frame 0 is therefore the
    // first question, frame 6 the full wrong name and frame 7 the second question.
    ASSERT_EQ(frames.size(), 19u);
    const Frame& asked = frames[0];
    EXPECT_EQ(frame_row(asked, 4).substr(9, 29), "Unable to open file <qv.hlp> ");
    EXPECT_EQ(frame_row(asked, 5).substr(9, 44), "Enter [Drive:][Path\\] Name of QV HELP file  ");
    EXPECT_EQ(cursor_of(asked), ANSWER);
    // The answer field is highlighted for 20 cells, columns 52 to 71; the rest of the row up to
    // the viewport's edge stays plain.
    for (int c = 52; c <= 77; ++c) EXPECT_EQ(cell_attr(asked.cells[5][c]), c < 72 ? 0x70 : 0x07) << c;
    const Frame& typed = frames[6];
    EXPECT_EQ(frame_row(typed, 5).substr(52, 7), "nofile ");
    EXPECT_EQ(typed.cursor_col, 58);
    EXPECT_EQ(frame_row(frames[7], 4).substr(9, 29), "Unable to open file <nofile> ");
    EXPECT_EQ(frame_row(frames[7], 5).substr(52, 7), "       ");
    for (int c = 52; c <= 77; ++c) EXPECT_EQ(attr_at(5, c), 0x07) << c;
    EXPECT_TRUE(unchanged_outside(before, display_frame(), 4, 9, 5, 77));
}

TEST_F(NamePrompt, LongNameStaysInsideTheWindow) {
    std::string name;
    for (int i = 0; i < 60; ++i) name += char('a' + i % 26);
    type(name + "\r");
    type("docs/qv.hlp\r");
    EXPECT_EQ(contents(open_on_path("QV HELP file", "qv.hlp", "r")), "the help text");
    const auto& frames = frames_at_keys();
    const Frame& full = frames[60];
    // Columns 52 to 77 make 26 cells and the cursor needs the last one, so the field has scrolled
    // to show the final 25 of the 60 characters, from index 35 on.
    EXPECT_EQ(frame_row(full, 5).substr(52, 26), name.substr(35) + " ");
    EXPECT_EQ(cursor_of(full), (Pos{ ANSWER.row, 77 }));   // the viewport's right column
    EXPECT_TRUE(unchanged_outside(before, full, 4, 9, 5, 77));
    const Frame& again = frames[61];
    // The message has columns 9 to 77, 69 in all, and is cut there instead of wrapping.
    EXPECT_EQ(frame_row(again, 4).substr(9, 69), ("Unable to open file <" + name).substr(0, 69));
    EXPECT_TRUE(unchanged_outside(before, again, 4, 9, 5, 77));
    EXPECT_TRUE(unchanged_outside(before, display_frame(), 4, 9, 5, 77));
}

// Three beeps for 130 letters mean that 127 were taken. The 130 backspaces then empty the field,
// the three surplus ones silently, so the right name can be typed.
TEST_F(NamePrompt, BackspaceEditsAndAFullNameBeeps) {
    type(std::string(130, 'x'));
    type(std::string(130, '\b'));
    type("docs/qv.hlp\r");
    int beeps = display_beep_count();
    EXPECT_EQ(contents(open_on_path("QV HELP file", "qv.hlp", "r")), "the help text");
    EXPECT_EQ(display_beep_count(), beeps + 3);
}

// A pasted name is typed whole, its line end a blank dropped at the end; one with a
// character the prompt refuses, or too long for it, is refused whole with a beep.
TEST_F(NamePrompt, PasteIsTypedAsTheNameOrRefusedWhole) {
    // Each refused paste leaves the field empty and costs one beep, which is why the name pasted
    // next stands alone and the total is two.
    for (const std::string& refused : { std::string("docs/\x01qv.hlp"), std::string(200, 'x') })
        console_script_paste(refused.data(), int(refused.size()));
    const std::string name = "docs/qv.hlp\r\n";
    console_script_paste(name.data(), int(name.size()));
    // The pasted line end does not answer the prompt, so Enter is still needed.
    type("\r");
    int beeps = display_beep_count();
    EXPECT_EQ(contents(open_on_path("QV HELP file", "qv.hlp", "r")), "the help text");
    EXPECT_EQ(display_beep_count(), beeps + 2);
    EXPECT_EQ(frame_row(frames_at_keys().back(), 5).substr(52, 12), "docs/qv.hlp ");
}

TEST_F(NamePrompt, EmptyAnswerOrEscGivesUp) {
    // Giving up also works after a wrong name: in the last answer the first Enter tries "nofile",
    // the question comes back, and the second Enter answers it with nothing.
    const char* const answers[] = { "\r", "\x1b", "nofile\x1b", "nofile\r\r" };
    for (const char* keys : answers) {
        SCOPED_TRACE(keys);
        type(keys);
        EXPECT_EQ(open_on_path("QV HELP file", "qv.hlp", "r"), nullptr);
        // No key may be left over, as it would answer the prompt of the next round.
        EXPECT_EQ(console_script_left(), 0);
    }
}

TEST_F(NamePrompt, AShorterNameLeavesNothingOfALongerMessage) {
    type("a-much-longer-wrong-name\r");
    type("x\r");
    type("docs/qv.hlp\r");
    EXPECT_EQ(contents(open_on_path("QV HELP file", "qv.hlp", "r")), "the help text");
    // The last message is for x, since the third name opens. It takes 23 of the 69 columns and the
    // other 46 must be blank again.
    EXPECT_EQ(screen_row(4).substr(9, 69), "Unable to open file <x>" + std::string(46, ' '));
    EXPECT_TRUE(unchanged_outside(before, display_frame(), 4, 9, 5, 77));
}

// The second call asks for the same missing file, yet no further key is read: the name that opened
// the first time is remembered and tried.
TEST_F(NamePrompt, ANameThatOpenedIsUsedAgainWithoutAsking) {
    type("docs/qv.hlp\r");
    EXPECT_EQ(contents(open_on_path("QV HELP file", "qv.hlp", "r")), "the help text");
    size_t reads = frames_at_keys().size();
    EXPECT_EQ(contents(open_on_path("QV HELP file", "qv.hlp", "r")), "the help text");
    EXPECT_EQ(frames_at_keys().size(), reads);
}

// The terminal's modes by TERM, in both programs: bracketed paste wherever the terminal can
// keep a paste apart, the keypad in the mode its entry's keys are sent in, a cursor style
// where the terminal takes one; each switched on while the program has the terminal (the
// worker: while a prompt waits) and off at every stop and end.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace {

constexpr char PASTE_ON[] = "\x1b[?2004h";
constexpr char PASTE_OFF[] = "\x1b[?2004l";

struct ModeCase {
    const char* term;
    bool paste;               // the standard marks (every entry here that has them has those)
    const char* keypad_on;    // smkx, "" where the entry declares none
    const char* keypad_off;
    const char* style_end;    // what gives the terminal its own cursor style back; "": no style
};

const ModeCase MODE_CASES[] = {
    { "xterm-256color",        true,  "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "\x1b[2 q" },
    { "tmux-256color",         true,  "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "\x1b[2 q" },
    { "screen",                true,  "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "" },
    { "screen.xterm-256color", true,  "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "\x1b[2 q" },
    { "rxvt-unicode-256color", true,  "\x1b=",         "\x1b>",         "\x1b[0 q" },
    { "xterm-kitty",           true,  "\x1b[?1h",      "\x1b[?1l",      "\x1b[0 q" },
    { "st-256color",           true,  "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "\x1b[2 q" },
    { "alacritty",             true,  "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "\x1b[0 q" },
    { "vt220",                 true,  "",              "",              "" },
    { "linux",                 true,  "",              "",              "" },
};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Whether bytes set a cursor style (Esc [ N SP q) other than the terminal's own.
bool sets_a_style(const std::string& bytes) {
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        bool digit = at + 4 < bytes.size() && bytes[at + 2] >= '1' && bytes[at + 2] <= '6';
        if (digit && bytes.compare(at + 3, 2, " q") == 0) return true;
    }
    return false;
}

// The bytes of a time the program had the terminal: each mode on, and at its end off again.
void expect_on(const std::string& bytes, const ModeCase& c) {
    EXPECT_EQ(count_of(bytes, PASTE_ON), c.paste ? 1u : 0u) << "paste";
    if (*c.keypad_on) {
        EXPECT_EQ(count_of(bytes, c.keypad_on), 1u) << "keypad";
    } else {
        EXPECT_EQ(bytes.find("\x1b[?1h"), std::string::npos) << "keypad";
    }
}

// The worker sets no cursor style: with_style for the menu's bytes only.
void expect_off(const std::string& bytes, const ModeCase& c, bool with_style) {
    // npos + 1 is 0: a switch never sent comes before any other
    if (c.paste) {
        EXPECT_GT(bytes.rfind(PASTE_OFF) + 1, bytes.rfind(PASTE_ON) + 1) << "paste";
    }
    if (*c.keypad_off) {
        EXPECT_GT(bytes.rfind(c.keypad_off) + 1, bytes.rfind(c.keypad_on) + 1) << "keypad";
    }
    if (with_style && *c.style_end) {
        EXPECT_NE(bytes.rfind(c.style_end), std::string::npos) << "cursor style";
    }
}

std::string case_name(const ::testing::TestParamInfo<ModeCase>& info) {
    std::string name = info.param.term;
    for (char& ch : name) if (ch == '-' || ch == '.') ch = '_';
    return name;
}

}  // namespace

class MenuModes : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override { session_make_dir(&s); }
    void TearDown() override { session_end(&s); }
    Session s;
};

// At the start, after Ctrl-Z and fg, and at the end.
TEST_P(MenuModes, OnWhileTheMenuHasTheTerminalOffAtAStopAndAtTheEnd) {
    const ModeCase& c = GetParam();
    ASSERT_EQ(session_start_job(&s, "/usr/bin:/bin", 25, { "/usr/bin/env", std::string("TERM=") + c.term, QVMENU }), 0);
    ASSERT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    std::string start = s.term.output;
    expect_on(start, c);
    EXPECT_EQ(sets_a_style(start), *c.style_end != 0);

    term_send(&s.term, "\x1a");
    ASSERT_EQ(term_wait(&s.term, [&](Term*) { return process_state(s.job) == 'T'; }, TERM_WAIT_MS), 0);
    term_pump(&s.term, 0);
    std::string stop = s.term.output.substr(start.size());
    expect_off(start + stop, c, true);

    kill(s.job, SIGCONT);
    ASSERT_EQ(session_wait_menu(&s), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    size_t resumed_at = start.size() + stop.size();
    expect_on(s.term.output.substr(resumed_at), c);

    term_send(&s.term, TERM_KEY_ESC);
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, nullptr), 0);
    expect_off(s.term.output.substr(resumed_at), c, true);
}

INSTANTIATE_TEST_SUITE_P(Terms, MenuModes, ::testing::ValuesIn(MODE_CASES), case_name);

class WorkerModes : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override { fresh_dir(); }
    void TearDown() override { session_end(&s); }
    // A scratch folder where COPY a.txt d asks whether to replace d/a.txt.
    void fresh_dir() {
        session_end(&s);
        session_make_dir(&s);
        write_file(s.dir + "/a.txt", "new\n");
        std::filesystem::create_directory(s.dir + "/d");
        write_file(s.dir + "/d/a.txt", "old\n");
    }
    void wait_for(const std::string& text, size_t count = 1) {
        ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return count_of(term_screen_text(t, 0, 24), text) >= count; },
                            TERM_WAIT_MS), 0) << term_screen_text(&s.term, 0, 24);
    }
    Session s;
};

// Only around a prompt's wait: at the question, off at the stop, on again after fg, off at
// the answer; a job that asks nothing writes nothing of them.
TEST_P(WorkerModes, OnOnlyWhileAPromptWaits) {
    const ModeCase& c = GetParam();
    struct Prompt {
        std::vector<std::string> args;
        const char* question;
        const char* answer;
        const char* done;
    };
    const Prompt prompts[] = {
        { { "COPY", "a.txt", "d" }, "Replace d/a.txt (Y/N/A)?", "n", "0 files copied, 1 skipped" },
        { { "SEARCH", "a.txt" }, "Phrase to search for: ", "new\r", "1 file searched" },
    };
    for (const Prompt& p : prompts) {
        SCOPED_TRACE(p.question);
        std::vector<std::string> command = { "/usr/bin/env", std::string("TERM=") + c.term, QV_EXE };
        command.insert(command.end(), p.args.begin(), p.args.end());
        ASSERT_EQ(session_start_job(&s, "/usr/bin:/bin", 25, command), 0);
        wait_for(p.question);
        term_quiet(&s.term, 50, TERM_WAIT_MS);
        std::string asked = s.term.output;
        expect_on(asked, c);
        term_send(&s.term, "\x1a");
        ASSERT_EQ(term_wait(&s.term, [&](Term*) { return process_state(s.job) == 'T'; }, TERM_WAIT_MS), 0);
        term_pump(&s.term, 0);
        size_t stopped_at = s.term.output.size();
        expect_off(s.term.output, c, false);
        kill(s.job, SIGCONT);
        wait_for(p.question, 2);
        term_quiet(&s.term, 50, TERM_WAIT_MS);
        expect_on(s.term.output.substr(stopped_at), c);
        term_send(&s.term, p.answer);
        wait_for(p.done);
        ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, nullptr), 0);
        std::string answered = s.term.output.substr(stopped_at);
        expect_off(answered.substr(0, answered.find(p.done)), c, false);
        fresh_dir();
    }
    // a job that asks nothing
    ASSERT_EQ(term_start(&s.term, QV_EXE, { "COPY", "a.txt", "e.txt" },
                         { "PATH=/usr/bin:/bin", std::string("TERM=") + c.term }, s.dir.c_str()), 0);
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, nullptr), 0);
    EXPECT_EQ(s.term.output.find("\x1b"), std::string::npos);
}

class WorkerModesDumb : public WorkerSession {};

// A terminal that addresses no cursor the ANSI way hears of no mode at a prompt.
TEST_F(WorkerModesDumb, NothingIsSwitchedAtAPrompt) {
    write_file(s.dir + "/a.txt", "new\n");
    std::filesystem::create_directory(s.dir + "/d");
    write_file(s.dir + "/d/a.txt", "old\n");
    start({ "COPY", "a.txt", "d" }, { "TERM=dumb" });
    wait_for("Replace d/a.txt (Y/N/A)?");
    term_send(&s.term, "y");
    wait_for("1 file copied");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(s.term.output.find("\x1b"), std::string::npos) << s.term.output;
    EXPECT_EQ(read_file(s.dir + "/d/a.txt"), "new\n");
}

INSTANTIATE_TEST_SUITE_P(Terms, WorkerModes, ::testing::ValuesIn(MODE_CASES), case_name);

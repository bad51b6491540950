#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace fs = std::filesystem;

// The completion of qv.exe as bash, zsh and fish offer it, each shell reading its file from
// the place an install puts it under a prefix, as a user's shell would.
class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        session_make_dir(&s);
        prefix = s.dir + "/prefix";
        home = s.dir + "/home";
        work = s.dir + "/work";
        for (const char* dir : { "/bin", "/share/bash-completion/completions", "/share/zsh/site-functions",
                                 "/share/fish/vendor_completions.d" })
            fs::create_directories(prefix + dir);
        fs::create_directories(home + "/.config");
        fs::create_directories(work + "/sub");
        fs::create_symlink(QV_BIN_DIR "/qv.exe", prefix + "/bin/qv.exe");
        fs::copy_file(QV_SOURCE_DIR "/tools/qv.exe.bash-completion", prefix + "/share/bash-completion/completions/qv.exe");
        fs::copy_file(QV_SOURCE_DIR "/tools/qv.exe.zsh-completion", prefix + "/share/zsh/site-functions/_qv.exe");
        fs::copy_file(QV_SOURCE_DIR "/tools/qv.exe.fish", prefix + "/share/fish/vendor_completions.d/qv.exe.fish");
        write_file(home + "/.bashrc", "PS1='$ '\n. /usr/share/bash-completion/bash_completion\n");
        write_file(home + "/.zshrc", "PS1='$ '\nunsetopt PROMPT_SP\nfpath=(" + prefix +
                                         "/share/zsh/site-functions $fpath)\nautoload -Uz compinit\ncompinit -u -D\n");
        write_file(work + "/a.txt", "a\n");
        write_file(work + "/b.txt", "b\n");
        fs::create_directories(home + "/.config/fish");
        write_file(home + "/.config/fish/config.fish", "set -g fish_greeting\nfunction fish_prompt; echo -n '$ '; end\n");
    }
    void TearDown() override { session_end(&s); }

    // An entry beginning with "-" removes that variable, so settings of whoever runs the tests
    // don't reach the shells.
    std::vector<std::string> env() const {
        return { "PATH=" + prefix + "/bin:/usr/bin:/bin", "HOME=" + home, "ZDOTDIR=" + home,
                 "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
                 "XDG_DATA_DIRS=" + prefix + "/share:/usr/share", "-BASH_COMPLETION_USER_DIR", "-INPUTRC" };
    }

    // An interactive bash, zsh or fish at its prompt.
    void start_shell(const std::string& shell) {
        std::vector<std::string> args = shell == "bash" ? std::vector<std::string>{ "--rcfile", home + "/.bashrc", "-i" }
                                                        : std::vector<std::string>{ "-i" };
        ASSERT_EQ(term_start(&s.term, ("/usr/bin/" + shell).c_str(), args, env(), work.c_str(), 25, 80), 0);
        ASSERT_EQ(term_wait_text(&s.term, 0, "$ ", TERM_WAIT_MS), 0) << screen();
    }
    // What fish offers for line, one candidate a row.
    void run_fish(const std::string& line) {
        ASSERT_EQ(term_start(&s.term, "/usr/bin/fish", { "-c", "complete -C $argv[1]", line }, env(), work.c_str(), 25, 80), 0);
        int status = -1;
        ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0) << screen();
        EXPECT_EQ(status, 0) << screen();
    }

    std::string screen() const { return term_screen_text(&s.term, 0, s.term.rows - 1); }
    static std::vector<std::string> words_of(const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        return words;
    }
    // Compares whole words, so "/P:0" on the screen doesn't pass for "/P".
    bool shows(const std::string& word) const {
        std::vector<std::string> words = words_of(screen());
        return std::find(words.begin(), words.end(), word) != words.end();
    }

    Session s;
    std::string prefix, home, work;
};

namespace {

struct Offer {
    const char* line;
    std::vector<std::string> offered;   // each a word of its own on the screen
    std::vector<std::string> not_shown; // nowhere on the screen
};

// "usr" and "tmp": the folders of / that a switch's slash must not bring in.
const Offer offers[] = {
    { "qv.exe ",         { "ATTR", "COPY", "DEL", "KILL", "LIST", "MOVE", "REN", "SEARCH", "TIME", "UP" }, { "a.txt", "--help" } },
    { "qv.exe search ",  { "a.txt", "b.txt", "sub/" },                 { "/S", "/F:", "SEARCH" } },
    { "qv.exe search /", { "/S", "/P", "/P:0", "/C", "/F:" },         { "/M", "usr", "tmp", "/V", "/F\\:" } },
    { "qv.exe attr x ",  { "+R", "-R", "a.txt", "b.txt", "sub/" },    { "/S", "+H" } },
};

}  // namespace

TEST_F(Completion, BashAndZshOfferTheFunctionsThenTheFunctionsSwitchesAndFiles) {
    for (const char* shell : { "bash", "zsh" }) {
        // A fresh shell for each line keeps an earlier listing from satisfying the next check.
        for (const Offer& offer : offers) {
            SCOPED_TRACE(std::string(shell) + ": '" + offer.line + "'");
            start_shell(shell);
            // bash lists at the second Tab, zsh at the first
            term_send(&s.term, std::string(offer.line) + (std::string(shell) == "bash" ? "\t\t" : "\t"));
            // The listing may arrive in pieces, so this waits until all the words stand on the
            // screen together; only then does the absence of the others mean something.
            EXPECT_EQ(term_wait(&s.term, [&](Term*) {
                for (const std::string& word : offer.offered)
                    if (!shows(word)) return false;
                return true;
            }, TERM_WAIT_MS), 0) << screen();
            for (const std::string& text : offer.not_shown)
                EXPECT_EQ(screen().find(text), std::string::npos) << text << "\n" << screen();
            term_stop(&s.term);
        }
    }
}

TEST_F(Completion, BashAndZshCompleteASwitchThatTakesAValueWithoutABlankOrABackslash) {
    for (const char* shell : { "bash", "zsh" }) {
        SCOPED_TRACE(shell);
        start_shell(shell);
        term_send(&s.term, "qv.exe SEARCH a.txt /F\t");
        // This match is by substring and would accept a blank after the colon. Typing x next
        // settles it: with a blank the row would read "/F: x" and the next wait would fail.
        EXPECT_EQ(term_wait_text(&s.term, 0, "$ qv.exe SEARCH a.txt /F:", TERM_WAIT_MS), 0) << screen();
        term_send(&s.term, "x\t");
        EXPECT_EQ(term_wait_text(&s.term, 0, "$ qv.exe SEARCH a.txt /F:x", TERM_WAIT_MS), 0) << screen();
        EXPECT_EQ(screen().find('\\'), std::string::npos) << screen();
        // a word after -- is a name, whatever it begins with
        term_send(&s.term, "\x15qv.exe del -- s\t");
        // The Ctrl-U sent first (\x15) empties the line, so the new command follows the same
        // prompt on row 0.
        EXPECT_EQ(term_wait_text(&s.term, 0, "$ qv.exe del -- sub/", TERM_WAIT_MS), 0) << screen();
        term_stop(&s.term);
    }
}

TEST_F(Completion, FishOffersTheFunctionsThenTheFunctionsSwitchesAndFiles) {
    for (const Offer& offer : offers) {
        SCOPED_TRACE(offer.line);
        run_fish(offer.line);
        // Fish has exited and its output is drained by now, so one look at the screen is enough.
        for (const std::string& word : offer.offered) EXPECT_TRUE(shows(word)) << word << "\n" << screen();
        for (const std::string& text : offer.not_shown)
            EXPECT_EQ(screen().find(text), std::string::npos) << text << "\n" << screen();
        term_stop(&s.term);
    }
    // A lower-case switch must give the one candidate in its listed spelling, and nothing beside
    // it.
    run_fish("qv.exe search /f");
    EXPECT_EQ(words_of(screen()), std::vector<std::string>{ "/F:" }) << screen();
}

namespace {

// The names of the folder n/, beside those that their patterns would match.
const char* const odd_names[] = { "my file.txt", "it's.txt", "say \"hi\".txt", "back\\slash.txt",
                                  "star*.txt", "stars.txt", "x?y.txt", "xay.txt", "q*z.txt", "w?v.txt" };

struct Written {
    const char* typed;     // after "qv.exe del "
    const char* argument;  // what the shell gives the worker once Tab has completed it
    bool in_fish;          // fish reads a typed backslash twice as it matches: not there
};

// A name is completed whatever its quoting, and written so that the worker reads it
// literally: a backslash before *, ? and \ (the worker's), quoted for the shell.
const Written written[] = {
    { "n/my\\ f",         "n/my file.txt",       true },
    { "\"n/my f",         "n/my file.txt",       true },
    { "'n/my f",          "n/my file.txt",       true },
    { "n/my\\ d",         "n/my dir/",           true },
    { "n/it",             "n/it's.txt",          true },
    { "n/say",            "n/say \"hi\".txt",    true },
    { "n/ba",             "n/back\\\\slash.txt", true },
    { "n/q",              "n/q\\*z.txt",         true },
    { "n/w",              "n/w\\?v.txt",         true },
    { "n/star\\\\\\*",    "n/star\\*.txt",       false },
    { "\"n/star\\*",      "n/star\\*.txt",       false },
    { "n/x\\\\\\?",       "n/x\\?y.txt",         false },
};

}  // namespace

// Each shell completes the names on the command line, and a printf put before the line
// shows each word as the shell gives it.
TEST_F(Completion, NamesWithBlanksQuotesAndBackslashesCompleteAsTheWorkerReadsThem) {
    fs::create_directories(work + "/n/my dir");
    for (const char* name : odd_names) write_file(work + "/n/" + name, "x\n");
    for (const std::string shell : { "bash", "zsh", "fish" }) {
        start_shell(shell);
        for (const Written& w : written) {
            if (shell == "fish" && !w.in_fish) continue;
            SCOPED_TRACE(shell + ": " + w.typed);
            // Ctrl-A: to the start of the line, where the printf goes
            term_send(&s.term, std::string("qv.exe del ") + w.typed + "\t\x01printf '[%s]\\n' \r");
            EXPECT_EQ(term_wait_text(&s.term, -1, std::string("[") + w.argument + "]", TERM_WAIT_MS), 0) << screen();
            term_send(&s.term, "clear\r");
            EXPECT_EQ(term_wait(&s.term, [&](Term*) { return screen().find('[') == std::string::npos; }, TERM_WAIT_MS), 0)
                << screen();
        }
        term_stop(&s.term);
    }
}

// Where two names begin alike, a second Tab in bash (the first in zsh) lists them and leaves
// the word as it was typed.
TEST_F(Completion, BashAndZshListNamesWithABlankAndLeaveTheWordAsTyped) {
    fs::create_directories(work + "/n/my dir");
    write_file(work + "/n/my file.txt", "x\n");
    for (const char* shell : { "bash", "zsh" }) {
        SCOPED_TRACE(shell);
        start_shell(shell);
        term_send(&s.term, "qv.exe del n/my\\ \t\t");
        EXPECT_EQ(term_wait(&s.term, [&](Term*) { return shows("file.txt") && shows("dir/"); }, TERM_WAIT_MS), 0) << screen();
        EXPECT_EQ(term_wait(&s.term, [&](Term* t) {
            int row = 0, col = 0;
            term_cursor(t, &row, &col);
            return term_row_text(t, row).substr(0, size_t(col)) == "$ qv.exe del n/my\\ ";
        }, TERM_WAIT_MS), 0) << screen();
        term_stop(&s.term);
    }
}

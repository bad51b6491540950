#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <vector>

#include "tests/e2e/session.h"

namespace {

const char* const WORKER = QV_BIN_DIR "/qv.exe";

}  // namespace

// The worker at one of its one-key questions, started by a shell script in the scratch folder.
class WorkerQuestion : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { session_end(&s); }

    void fresh() {
        session_end(&s);
        session_make_dir(&s);
        std::filesystem::create_directories(s.dir + "/old/x");
    }
    // Starts script under /bin/sh with $0 the worker, and waits for the question with the
    // terminal in one-key mode.
    void start_at(const std::string& script, const std::string& question) {
        ASSERT_EQ(term_start(&s.term, "/bin/sh", { "-c", script, WORKER }, { "PATH=/usr/bin:/bin" }, s.dir.c_str()), 0);
        ASSERT_EQ(session_wait_text(&s, question), 0) << term_screen_text(&s.term, 0, 24);
        ASSERT_EQ(wait_modes(false), 0);
    }
    // Waits until ready holds, looking every 5 ms: a change of modes or a stop writes
    // nothing, so the output is no sign of it.
    int wait_for(const std::function<bool()>& ready) {
        for (int waited = 0; waited < TERM_WAIT_MS; waited += 5) {
            if (ready()) return 0;
            term_pump(&s.term, 5);
        }
        return -1;
    }
    // Waits until the terminal is in line mode (true) or one-key mode (false).
    int wait_modes(bool lines) {
        return wait_for([&] {
            struct termios modes;
            return term_tcgetattr(&s.term, &modes) == 0 && ((modes.c_lflag & ICANON) != 0) == lines;
        });
    }
    // The pid of the worker: the shell's one child, or the shell itself after exec.
    pid_t worker_pid() {
        std::string pid = std::to_string(s.term.pid);
        std::string children = read_file("/proc/" + pid + "/task/" + pid + "/children");
        return children.empty() ? s.term.pid : pid_t(std::atoi(children.c_str()));
    }
    int wait_file(const std::string& name) {
        std::string path = s.dir + "/" + name;
        return term_wait(&s.term, [&](Term*) { return std::filesystem::exists(path) && !read_file(path).empty(); }, TERM_WAIT_MS);
    }
    Session s;
};

// The worker at KILL's question, started by a shell that notes the terminal's modes
// (stty -g) before and after it and its exit status.
class WorkerSignals : public WorkerQuestion {
protected:
    void start(const std::string& script) { start_at(script, "Remove old and all it holds (Y/N)?"); }
};

TEST_F(WorkerSignals, EverySignalThatEndsTheWorkerGivesTheTerminalBackFirst) {
    const int ending[] = { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ };
    for (int sig : ending) {
        SCOPED_TRACE(strsignal(sig));
        fresh();
        start("stty -g > before; \"$0\" KILL old; echo $? > status; stty -g > after");
        pid_t worker = worker_pid();
        ASSERT_NE(worker, s.term.pid);
        ASSERT_EQ(kill(worker, sig), 0);
        ASSERT_EQ(wait_file("after"), 0) << term_screen_text(&s.term, 0, 24);
        EXPECT_EQ(read_file(s.dir + "/after"), read_file(s.dir + "/before"));
        EXPECT_EQ(read_file(s.dir + "/status"), std::to_string(128 + sig) + "\n");
        EXPECT_TRUE(std::filesystem::exists(s.dir + "/old/x"));
    }
}

// After Ctrl-Z the shell takes the terminal back in line mode; after fg the question
// still takes one key, unechoed.
TEST_F(WorkerSignals, ContinuedAtAQuestionTheKeyWorksAtOnce) {
    start("exec \"$0\" KILL old");
    ASSERT_EQ(kill(s.term.pid, SIGSTOP), 0);
    ASSERT_EQ(wait_for([&] {
        std::string stat = read_file("/proc/" + std::to_string(s.term.pid) + "/stat");
        size_t end = stat.rfind(')');
        return end != std::string::npos && stat.size() > end + 2 && stat[end + 2] == 'T';
    }), 0);
    struct termios modes;
    ASSERT_EQ(term_tcgetattr(&s.term, &modes), 0);
    modes.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(s.term.master_fd, TCSANOW, &modes), 0);
    ASSERT_EQ(kill(s.term.pid, SIGCONT), 0);
    ASSERT_EQ(wait_modes(false), 0);
    term_send(&s.term, "y");
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/old"));
    std::string screen = term_screen_text(&s.term, 0, 24);
    EXPECT_NE(screen.find("(Y/N)? Y"), std::string::npos) << screen;
}

TEST_F(WorkerSignals, SignalsIgnoredAtTheStartStayIgnored) {
    start("trap '' HUP TERM USR1; exec \"$0\" KILL old");
    std::string line = read_file("/proc/" + std::to_string(s.term.pid) + "/status");
    size_t at = line.find("SigIgn:");
    ASSERT_NE(at, std::string::npos);
    unsigned long long mask = std::strtoull(line.c_str() + at + 7, nullptr, 16);
    for (int sig : { SIGHUP, SIGTERM, SIGUSR1 }) EXPECT_TRUE((mask >> (sig - 1)) & 1) << strsignal(sig);
    for (int sig : { SIGHUP, SIGTERM, SIGUSR1 }) ASSERT_EQ(kill(s.term.pid, sig), 0);
    term_send(&s.term, "n");
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_LT(status, 128);   // "old: not removed": the worker's own end, not the signals'
    EXPECT_NE(term_screen_text(&s.term, 0, 24).find("not removed"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(s.dir + "/old/x"));
}

namespace {

struct Kept {
    std::string bytes;
    int mode;
    long mtime;
    bool operator==(const Kept&) const = default;
};

// The canary tree outside: each file's content, mode and time.
std::vector<Kept> canary(const std::string& dir) {
    std::vector<Kept> kept;
    for (const char* name : { "outside/f0", "outside/f1", "outside/tree/f0" }) {
        struct stat st{};
        lstat((dir + "/" + name).c_str(), &st);
        kept.push_back({ read_file(dir + "/" + name), int(st.st_mode), long(st.st_mtime) });
    }
    return kept;
}

void swap_for_link(const std::string& dir, const char* name, const char* away, const char* link_to) {
    ASSERT_EQ(rename((dir + "/" + name).c_str(), (dir + "/" + away).c_str()), 0);
    ASSERT_EQ(symlink(link_to, (dir + "/" + name).c_str()), 0);
}

}  // namespace

// The user is asked; meanwhile a directory of the question is swapped for a link to a
// canary tree; the yes then acts on the tree that was asked about, or on nothing.
class QuestionRaces : public WorkerQuestion {};

TEST_F(QuestionRaces, AnswerActsOnTheDirectoryAskedAboutOrOnNothing) {
    struct Case {
        const char* name;
        const char* script;
        const char* question;
        const char* swapped;     // swapped for a link ...
        const char* away;        // ... after moving it here
        const char* link_to;
        const char* refusal;     // the line of a refusal, "" when the walk goes on
        const char* kept;        // what must still be there
        const char* gone;        // what must be gone, "" for nothing
    };
    const char* const all = "All files in directory will be deleted! Are you sure (Y/N)?";
    const Case cases[] = {
        // the link in its place matches as itself and is deleted as a link: what it leads to stays
        { "DEL, a subdirectory", "exec \"$0\" DEL 'tree/*' /S", all, "tree/s", "tree/s.away", "../outside",
          "", "tree/s.away", "tree/s" },
        { "DEL, the directory", "exec \"$0\" DEL 'tree/*' /S", all, "tree", "tree.away", "outside",
          "tree/*: the directory changed while the question was asked, nothing deleted", "tree.away/s/f0", "" },
        { "KILL, the directory", "exec \"$0\" KILL p/tree", "Remove p/tree and all it holds (Y/N)?",
          "p/tree", "p/tree.away", "../outside", "p/tree: changed while the question was asked, not removed",
          "p/tree.away/s/f0", "" },
        { "KILL, its parent", "exec \"$0\" KILL p/tree", "Remove p/tree and all it holds (Y/N)?",
          "p", "p.away", "outside", "p/tree: changed while the question was asked, not removed",
          "p.away/tree/s/f0", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (const char* dir : { "/outside/tree", "/tree/s", "/p/tree/s" }) std::filesystem::create_directories(s.dir + dir);
        for (const char* file : { "outside/f0", "outside/f1", "outside/tree/f0" }) write_file(s.dir + "/" + file, "canary\n");
        for (const char* file : { "tree/f0", "tree/s/f0", "tree/s/f1", "p/tree/f0", "p/tree/s/f0" })
            write_file(s.dir + "/" + file, "tree\n");
        std::vector<Kept> before = canary(s.dir);
        start_at(c.script, c.question);
        swap_for_link(s.dir, c.swapped, c.away, c.link_to);
        term_send(&s.term, "y");
        int status = -1;
        ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
        EXPECT_TRUE(canary(s.dir) == before);
        std::string screen = term_screen_text(&s.term, 0, 24);
        if (c.refusal[0] != '\0') {
            EXPECT_NE(screen.find(c.refusal), std::string::npos) << screen;
        }
        struct stat st;
        EXPECT_EQ(lstat((s.dir + "/" + c.kept).c_str(), &st), 0) << c.kept;
        if (c.gone[0] != '\0') {
            EXPECT_NE(lstat((s.dir + "/" + c.gone).c_str(), &st), 0) << c.gone;
        }
    }
}

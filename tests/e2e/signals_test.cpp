#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/e2e/session.h"


// The menu shell started by a shell that notes the terminal's modes (stty -g) before and
// after it and its exit status, in the scratch folder.
class Signals : public ::testing::Test {
protected:
    void SetUp() override { session_make_dir(&s); }
    void TearDown() override { session_end(&s); }

    // Starts script under /bin/sh with $0 the menu shell, and waits for the menu.
    void start(const std::string& script, const std::string& menu = QVMENU) {
        ASSERT_EQ(term_start(&s.term, "/bin/sh", { "-c", script, menu }, { "PATH=/usr/bin:/bin" },
                             s.dir.c_str()), 0);
        ASSERT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
    }
    // The pid of the menu shell: the shell's one child.
    pid_t menu_pid() { return child_of(s.term.pid); }
    // Starts the menu afresh under a shell that notes the terminal's modes before and after
    // it, and its exit status; returns the menu's pid.
    pid_t start_noting_modes() {
        session_end(&s);
        session_make_dir(&s);
        start("stty -g > before; \"$0\"; echo $? > status; stty -g > after");
        return menu_pid();
    }
    // The modes the shell noted after the menu ended by sig are those it had before.
    void expect_modes_back_and_status(int sig) {
        ASSERT_EQ(wait_file("after"), 0) << term_screen_text(&s.term, 0, 24);
        EXPECT_EQ(read_file(s.dir + "/after"), read_file(s.dir + "/before"));
        // the interrupt ends through the menu's own handler, as Ctrl-C does
        int status = sig == SIGINT ? 255 : 128 + sig;
        EXPECT_EQ(read_file(s.dir + "/status"), std::to_string(status) + "\n");
    }
    // Waits until the shell has written file.
    int wait_file(const std::string& name) {
        std::string path = s.dir + "/" + name;
        return term_wait(&s.term, [&](Term*) { return std::filesystem::exists(path) &&
                                                      !read_file(path).empty(); }, TERM_WAIT_MS);
    }
    Session s;
};

TEST_F(Signals, EverySignalThatEndsTheMenuGivesTheTerminalBackFirst) {
    const int ending[] = { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ };
    for (int sig : ending) {
        SCOPED_TRACE(strsignal(sig));
        pid_t menu = start_noting_modes();
        ASSERT_GT(menu, 0);
        ASSERT_EQ(kill(menu, sig), 0);
        expect_modes_back_and_status(sig);
        EXPECT_TRUE(term_cursor_visible(&s.term));
    }
}

// Waits for a process that is not this one's child to end, without reading its terminal.
// Returns 0, or -1 on time-out.
static int wait_gone(pid_t pid, int timeout_ms) {
    int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH ? 0 : -1;
    pollfd ended { fd, POLLIN, 0 };
    int ready = poll(&ended, 1, timeout_ms);
    close(fd);
    return ready > 0 ? 0 : -1;
}

// A terminal that stopped taking output (a stalled connection) holds the menu in a write; a
// signal still ends it, and its modes still come back. The test reads nothing of the
// terminal until the menu has ended: each Ctrl-L and b repaints the whole screen and beeps.
TEST_F(Signals, SignalEndsTheMenuWhileTheTerminalTakesNoOutput) {
    for (int sig : { SIGTERM, SIGHUP, SIGQUIT, SIGINT }) {
        SCOPED_TRACE(strsignal(sig));
        pid_t menu = start_noting_modes();
        ASSERT_GT(menu, 0);
        std::string flood;
        for (int i = 0; i < 200; ++i) flood += "\x0c" "b";
        ASSERT_EQ(term_send(&s.term, flood), 0);
        ASSERT_EQ(kill(menu, sig), 0);
        EXPECT_EQ(wait_gone(menu, TERM_WAIT_MS), 0);
        expect_modes_back_and_status(sig);
    }
}

TEST_F(Signals, SignalsIgnoredAtTheStartStayIgnoredInTheMenuAndItsWorker) {
    std::string menu = s.bin + "/qvmenu";
    std::filesystem::copy_file(QVMENU, menu);
    write_file(s.bin + "/qv.exe", "#!/bin/sh\ngrep SigIgn /proc/self/status > '" + s.dir + "/ignored'\n", 0755);
    start("trap '' HUP USR1 INT; exec \"$0\"", menu);
    ASSERT_EQ(kill(s.term.pid, SIGHUP), 0);
    ASSERT_EQ(kill(s.term.pid, SIGUSR1), 0);
    int bells = term_bells(&s.term);
    term_send(&s.term, "x");
    ASSERT_EQ(term_wait(&s.term, [bells](Term* t) { return term_bells(t) > bells; }, TERM_WAIT_MS), 0);
    ASSERT_EQ(s.term.exit_status, -1);
    term_send(&s.term, "u");
    ASSERT_EQ(session_wait_text(&s, "Enter directory names that you wish to update: "), 0);
    term_send(&s.term, TERM_KEY_ENTER);
    ASSERT_EQ(wait_file("ignored"), 0) << term_screen_text(&s.term, 0, 24);
    std::string line = read_file(s.dir + "/ignored");
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    auto ignored = [mask](int sig) { return (mask >> (sig - 1)) & 1; };
    // the interrupt too: the menu's own handler served only the menu
    for (int sig : { SIGHUP, SIGUSR1, SIGINT }) EXPECT_TRUE(ignored(sig)) << strsignal(sig);
    for (int sig : { SIGTERM, SIGUSR2, SIGALRM, SIGQUIT }) EXPECT_FALSE(ignored(sig)) << strsignal(sig);
}

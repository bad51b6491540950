#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

// At the worker's "Press any key": a key brings the menu back, and Esc leaves it.
static void key_back_to_menu_and_leave(Session* s) {
    term_send(&s->term, " ");
    ASSERT_EQ(session_wait_menu(s), 0) << term_screen_text(&s->term, 0, 24);
    term_send(&s->term, TERM_KEY_ESC);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s->term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 255);
}

// From the menu's keys through the real worker to a copied file, and back to the menu.
TEST(RoundTrip, CopyFromTheMenuCopiesTheFileAndComesBack) {
    Session s;
    session_make_dir(&s);
    std::filesystem::create_directory(s.dir + "/backup");
    write_file(s.dir + "/a.txt", "the letter\n");
    ASSERT_EQ(session_start(&s, "/usr/bin:/bin"), 0);
    ASSERT_EQ(session_wait_menu(&s), 0);
    term_send(&s.term, "c");
    ASSERT_EQ(session_wait_text(&s, "that you wish to copy from: "), 0);
    term_send(&s.term, "a.txt");
    term_send(&s.term, TERM_KEY_ENTER);
    ASSERT_EQ(session_wait_text(&s, "Enter target specification:"), 0);
    term_send(&s.term, "backup");
    term_send(&s.term, TERM_KEY_ENTER);
    ASSERT_EQ(session_wait_text(&s, "Press any key to return to the menu..."), 0)
        << term_screen_text(&s.term, 0, 24);
    EXPECT_EQ(session_wait_text(&s, "copied a.txt to backup/a.txt"), 0);
    EXPECT_EQ(read_file(s.dir + "/backup/a.txt"), "the letter\n");
    EXPECT_EQ(read_file(s.dir + "/a.txt"), "the letter\n");
    key_back_to_menu_and_leave(&s);
    session_end(&s);
}

// Words a shell user would type in a field: the worker answers them and still waits for its
// key and starts the menu again.
TEST(RoundTrip, DoubleDashARefusalAndAHelpInAFieldComeBackToTheMenu) {
    struct Case {
        const char* field;
        const char* shown;
    };
    const Case cases[] = {
        { "-- -r",   "1 file listed" },
        { "-r",      "-r: options are written as switches" },
        { "--help",  "usage: qv.exe LIST files" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Session s;
        session_make_dir(&s);
        write_file(s.dir + "/-r", "dash\n");
        ASSERT_EQ(session_start(&s, "/usr/bin:/bin"), 0);
        ASSERT_EQ(session_wait_menu(&s), 0);
        term_send(&s.term, "l");
        ASSERT_EQ(session_wait_text(&s, "that you wish to list: "), 0) << term_screen_text(&s.term, 0, 24);
        term_send(&s.term, c.field);
        term_send(&s.term, TERM_KEY_ENTER);
        ASSERT_EQ(session_wait_text(&s, "Press any key to return to the menu..."), 0)
            << term_screen_text(&s.term, 0, 24);
        EXPECT_EQ(session_wait_text(&s, c.shown), 0) << term_screen_text(&s.term, 0, 24);
        key_back_to_menu_and_leave(&s);
        session_end(&s);
    }
}

// A field's unquoted ~/ names the home folder, in the operands and the target alike; in
// quotes it is a name beginning with ~.
TEST(RoundTrip, TildeInAFieldNamesTheHomeFolderUnlessQuoted) {
    Session s;
    session_make_dir(&s);
    std::string home = s.dir + "/home";
    std::filesystem::create_directories(home + "/backup");
    write_file(home + "/notes.txt", "at home\n");
    ASSERT_EQ(term_start(&s.term, QVMENU, {}, { "PATH=/usr/bin:/bin", "HOME=" + home }, s.dir.c_str()), 0);
    ASSERT_EQ(session_wait_menu(&s), 0);
    term_send(&s.term, "c");
    ASSERT_EQ(session_wait_text(&s, "that you wish to copy from: "), 0);
    term_send(&s.term, "~/notes.txt \"~/notes.txt\"");
    term_send(&s.term, TERM_KEY_ENTER);
    ASSERT_EQ(session_wait_text(&s, "Enter target specification:"), 0);
    term_send(&s.term, "~/backup");
    term_send(&s.term, TERM_KEY_ENTER);
    ASSERT_EQ(session_wait_text(&s, "Press any key to return to the menu..."), 0)
        << term_screen_text(&s.term, 0, 24);
    EXPECT_EQ(read_file(home + "/backup/notes.txt"), "at home\n");
    EXPECT_EQ(session_wait_text(&s, "~/notes.txt: no such file"), 0) << term_screen_text(&s.term, 0, 24);
    key_back_to_menu_and_leave(&s);
    session_end(&s);
}

// COPY from the menu of a.txt and b.txt into dest, which holds an older b.txt: the menu at
// the question that asks to replace it.
static void start_copy_to_question(Session* s) {
    session_make_dir(s);
    std::filesystem::create_directory(s->dir + "/dest");
    write_file(s->dir + "/a.txt", "new a\n");
    write_file(s->dir + "/b.txt", "new b\n");
    write_file(s->dir + "/dest/b.txt", "old b\n");
    ASSERT_EQ(session_start(s, "/usr/bin:/bin"), 0);
    ASSERT_EQ(session_wait_menu(s), 0);
    term_send(&s->term, "c");
    ASSERT_EQ(session_wait_text(s, "that you wish to copy from: "), 0);
    term_send(&s->term, "a.txt b.txt");
    term_send(&s->term, TERM_KEY_ENTER);
    ASSERT_EQ(session_wait_text(s, "Enter target specification:"), 0);
    term_send(&s->term, "dest");
    term_send(&s->term, TERM_KEY_ENTER);
    ASSERT_EQ(session_wait_text(s, "Replace dest/b.txt (Y/N"), 0) << term_screen_text(&s->term, 0, 24);
}

static std::vector<std::string> temporary_files(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".qv-", 0) == 0) found.push_back(entry.path().string());
    return found;
}

// Ctrl-C at the worker's question stops the job where it stands, and the worker still waits
// for its key, on a line of its own, and starts the menu again.
TEST(RoundTrip, CtrlCStopsTheJobAndComesBackToTheMenu) {
    Session s;
    start_copy_to_question(&s);
    term_send(&s.term, "\x03");
    ASSERT_EQ(session_wait_text(&s, "Press any key to return to the menu..."), 0)
        << term_screen_text(&s.term, 0, 24);
    std::string screen = term_screen_text(&s.term, 0, 24);
    EXPECT_NE(screen.find("copied a.txt to dest/a.txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nPress any key to return to the menu..."), std::string::npos) << screen;
    EXPECT_EQ(s.term.exit_status, -1);
    EXPECT_EQ(read_file(s.dir + "/dest/a.txt"), "new a\n");
    EXPECT_EQ(read_file(s.dir + "/dest/b.txt"), "old b\n");
    EXPECT_EQ(temporary_files(s.dir + "/dest"), std::vector<std::string>{});
    key_back_to_menu_and_leave(&s);
    session_end(&s);
}

// Any other signal that ends a job ends the worker with it, by that signal, as from a shell;
// one sent to the worker the menu became reaches the job.
TEST(RoundTrip, ASignalToTheWorkerEndsItsJobAndTheWorker) {
    for (int sig : { SIGTERM, SIGHUP }) {
        SCOPED_TRACE(strsignal(sig));
        Session s;
        start_copy_to_question(&s);
        pid_t job = child_of(s.term.pid);
        ASSERT_GT(job, 0);
        ASSERT_EQ(kill(s.term.pid, sig), 0);
        int status = -1;
        ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
        EXPECT_EQ(status, 128 + sig);
        EXPECT_EQ(process_state(job), '?');
        EXPECT_EQ(read_file(s.dir + "/dest/b.txt"), "old b\n");
        session_end(&s);
    }
}

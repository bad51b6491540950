#include <gtest/gtest.h>

#include <filesystem>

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

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/session.h"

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
    term_send(&s.term, " ");
    ASSERT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
    term_send(&s.term, TERM_KEY_ESC);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 255);
    session_end(&s);
}

// The installed qvmenu, named by QV_INSTALLED_QVMENU, started by its full path from a
// folder of its own with a PATH that does not hold it, finds its help file on F1.
// Run by install_test.sh once the install is in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"

TEST(Installed, F1FindsTheHelpFileFromAnyFolderAndPath) {
    const char* program = std::getenv("QV_INSTALLED_QVMENU");
    ASSERT_NE(program, nullptr) << "QV_INSTALLED_QVMENU names the installed qvmenu";
    char templ[] = "/tmp/qv-installed-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Term t;
    ASSERT_EQ(term_start(&t, program, {}, { "PATH=/usr/bin:/bin" }, templ), 0);
    ASSERT_EQ(term_wait_text(&t, 21, "Enter the first letter of the function you wish:", 5000), 0);
    term_send(&t, TERM_KEY_F1);
    ASSERT_EQ(term_wait_text(&t, -1, "A-Z = First letter of an Quorvel function", 5000), 0);
    term_send(&t, "c");
    EXPECT_EQ(term_wait_text(&t, 2, "COPY - Copy files", 5000), 0) << term_screen_text(&t, 0, 24);
    term_stop(&t);
    std::filesystem::remove_all(templ);
}

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/session.h"

// The menu shell copied into the scratch folder's bin/, with a stand-in worker beside it
// that writes the arguments it was given into args.txt.
class WorkerStart : public ::testing::Test {
protected:
    void SetUp() override { session_make_dir(&s); }
    void TearDown() override { session_end(&s); }

    // Without with_worker nothing but the menu is copied into bin/, and a worker can then be found
    // only through path_var.
    void start(bool with_worker, const std::string& path_var = "/usr/bin:/bin") {
        menu = s.bin + "/qvmenu";
        // copy_file throws when the target exists, so start() can run only once in each scratch
        // folder.
        std::filesystem::copy_file(QVMENU, menu);
        if (with_worker) write_file(s.bin + "/qv.exe", stand_in_worker(s.dir + "/args.txt"), 0755);
        ASSERT_EQ(session_start(&s, path_var, menu.c_str()), 0);
        // The prompt on row 21 shows that the menu is drawn and waiting for a letter.
        ASSERT_EQ(term_wait_text(&s.term, 21, "Enter the first letter", TERM_WAIT_MS), 0);
    }

    // Types a field's text and Enter, then waits for what follows it.
    void type_field(const std::string& text, const std::string& then) {
        term_send(&s.term, text);
        term_send(&s.term, TERM_KEY_ENTER);
        // then has to be text that isn't on the screen yet, or the wait would end before Enter has
        // had its effect.
        ASSERT_EQ(session_wait_text(&s, then), 0) << term_screen_text(&s.term, 0, 24);
    }

    std::string args_after_exit() {
        int status = -1;
        // The file is read only after the program has ended, when the worker has finished writing
        // it.
        EXPECT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
        EXPECT_EQ(status, 0);
        return read_file(s.dir + "/args.txt");
    }

    Session s;
    std::string menu;
};

TEST_F(WorkerStart, CopyGivesTheWorkerItsOperandsAndTarget) {
    start(true);
    term_send(&s.term, "c");
    ASSERT_EQ(session_wait_text(&s, "Enter filenames or paths to files that you wish to copy from: "), 0);
    type_field("a.txt, b.txt", "Enter target specification:");
    term_send(&s.term, "d:\\backup");
    term_send(&s.term, TERM_KEY_ENTER);
    // Comma and blank both part the operands, the target follows them with its backslash
    // unchanged, and /M comes last.
    EXPECT_EQ(args_after_exit(), "COPY\na.txt\nb.txt\nd:\\backup\n/M\n");
}

TEST_F(WorkerStart, DelAndAnEmptyListHaveNoTarget) {
    struct Case { const char* key; const char* prompt; const char* operands; const char* args; };
    const Case cases[] = {
        { "d", "Enter filenames that you wish to delete: ", "*.bak", "DEL\n*.bak\n/M\n" },
        { "l", "Enter filenames or paths to files that you wish to list: ", "", "LIST\n/M\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // SetUp has made a folder already, and each case needs a new one: start() copies the menu
        // again, and the args.txt of the case before must not be read for this one.
        session_end(&s);
        session_make_dir(&s);
        start(true);
        term_send(&s.term, c.key);
        ASSERT_EQ(session_wait_text(&s, c.prompt), 0);
        // For LIST this sends nothing, and Enter alone ends the field; the worker then gets no
        // operand at all, not an empty one.
        term_send(&s.term, c.operands);
        term_send(&s.term, TERM_KEY_ENTER);
        EXPECT_EQ(args_after_exit(), c.args);
    }
}

TEST_F(WorkerStart, TargetWithABlankIsRefusedAndAskedAgainInTheSameField) {
    start(true);
    term_send(&s.term, "m");
    ASSERT_EQ(session_wait_text(&s, "that you wish to move elsewhere: "), 0);
    type_field("x.txt", "Enter target specification:");
    term_send(&s.term, "a b");
    ASSERT_EQ(term_wait_text(&s.term, 24, "a b", TERM_WAIT_MS), 0);
    // Row 24, the field itself, is left out. Enter scrolls the screen by one, so rows 1 to 23 of
    // this text are expected back as rows 0 to 22 once the box has gone.
    std::string before_box = term_screen_text(&s.term, 0, 23);
    term_send(&s.term, TERM_KEY_ENTER);
    ASSERT_EQ(term_wait_text(&s.term, 6, "Error: Only one destination target name is allowed", TERM_WAIT_MS), 0);
    EXPECT_NE(term_row_text(&s.term, 7).find("Hit any key to continue..."), std::string::npos);
    // The box has the same attribute as the input field, which is checked with the same value
    // below.
    EXPECT_EQ(term_cell_attr(&s.term, 6, 40), 0x70);
    EXPECT_NE(term_row_text(&s.term, 23).find("a b"), std::string::npos);   // scrolled up a row
    // This key only closes the box; the blank field checked below shows that it isn't taken as the
    // first letter of the new target.
    term_send(&s.term, "q");
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        return term_row_text(t, 6).find("Error") == std::string::npos;
    }, TERM_WAIT_MS), 0);
    // The box is gone and the screen beneath it is back, one row higher than before Enter.
    EXPECT_EQ(term_screen_text(&s.term, 0, 22), before_box.substr(before_box.find('\n') + 1));
    EXPECT_EQ(term_cursor_pos(&s.term), (Pos{ 24, 0 }));   // the last row
    EXPECT_EQ(term_cell_attr(&s.term, 24, 0), 0x70);                      // the field again, empty
    EXPECT_EQ(term_row_text(&s.term, 24).substr(0, 3), "   ");
    term_send(&s.term, "dest");
    term_send(&s.term, TERM_KEY_ENTER);
    // The operand from the first field is kept, and nothing of the refused "a b" is left.
    EXPECT_EQ(args_after_exit(), "MOVE\nx.txt\ndest\n/M\n");
}

TEST_F(WorkerStart, EscInAFieldEndsWithTheTrailer) {
    start(true);
    term_send(&s.term, "r");
    ASSERT_EQ(session_wait_text(&s, "that you wish to rename: "), 0);
    term_send(&s.term, "old");
    // Waiting for the text makes sure that Esc meets a field already partly filled.
    ASSERT_EQ(term_wait_text(&s.term, 24, "old", TERM_WAIT_MS), 0);
    term_send(&s.term, TERM_KEY_ESC);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 255);
    EXPECT_NE(term_row_text(&s.term, 22).find("Thank you for using QV"), std::string::npos);
    // A worker lies beside the menu, so a missing args.txt means that it was not started.
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/args.txt"));
}

TEST_F(WorkerStart, NoWorkerAnywhereIsReportedWithStatus1) {
    start(false);
    term_send(&s.term, "a");
    ASSERT_EQ(session_wait_text(&s, "that you wish to change attributes of: "), 0);
    term_send(&s.term, TERM_KEY_ENTER);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 1);
    // Written below the rule; its newline scrolls the screen as any other does.
    EXPECT_EQ(term_row_text(&s.term, 23).substr(0, 48), "Error finding qv.exe : No such file or directory");
    // Rows come back padded with blanks to their full width, so only the 78 columns of the rule
    // are compared, and above only the 48 of the message.
    EXPECT_EQ(term_row_text(&s.term, 22).substr(0, 78), std::string(78, '-'));
}

TEST_F(WorkerStart, WorkerInTheCurrentFolderOnlyIsNotStarted) {
    // It is executable and would write args.txt if it were run, so the missing file below shows
    // that the current folder isn't searched.
    write_file(s.dir + "/qv.exe", stand_in_worker(s.dir + "/args.txt"), 0755);
    start(false);
    term_send(&s.term, "u");
    ASSERT_EQ(session_wait_text(&s, "Enter directory names that you wish to update: "), 0);
    term_send(&s.term, TERM_KEY_ENTER);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/args.txt"));
}

TEST_F(WorkerStart, WorkerOnPathIsFoundAndTheTerminalIsGivenBackFirst) {
    std::string tools = s.dir + "/tools";
    std::filesystem::create_directory(tools);
    write_file(tools + "/qv.exe",
               "#!/bin/sh\nstty -a > '" + s.dir + "/modes.txt'\necho \"worker: $*\"\n", 0755);
    // The folder stands second, so the search has to go on past an entry without a worker.
    start(false, "/usr/bin:" + tools + ":/bin");
    term_send(&s.term, "k");
    ASSERT_EQ(session_wait_text(&s, "Enter directory names that you wish to eliminate: "), 0);
    term_send(&s.term, "old");
    term_send(&s.term, TERM_KEY_ENTER);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0);
    // The two blanks after /M show that no further argument follows it.
    EXPECT_EQ(term_row_text(&s.term, 23).substr(0, 21), "worker: KILL old /M  ");
    EXPECT_EQ(term_row_text(&s.term, 22).substr(0, 78), std::string(78, '-'));
    std::string modes = read_file(s.dir + "/modes.txt");
    // stty puts a minus before a mode that is off; with the blank in front, "-icanon" doesn't
    // match.
    EXPECT_NE(modes.find(" icanon"), std::string::npos);
    EXPECT_NE(modes.find(" echo"), std::string::npos);
}

// A name with blanks in double quotes reaches the worker whole; an unmatched quote is
// refused in either field and the field asked for again, empty.
TEST_F(WorkerStart, QuotedNamesWithBlanksReachTheWorkerWhole) {
    start(true);
    term_send(&s.term, "c");
    ASSERT_EQ(session_wait_text(&s, "that you wish to copy from: "), 0);
    term_send(&s.term, "\"my file.txt");
    ASSERT_EQ(term_wait_text(&s.term, 24, "\"my file.txt", TERM_WAIT_MS), 0);
    term_send(&s.term, TERM_KEY_ENTER);
    ASSERT_EQ(session_wait_text(&s, "Error: Unrecognized entry ... please redo"), 0);
    term_send(&s.term, "q");
    // Besides the box being gone, the cursor has to be at the start of the last row, where the
    // field is asked for again; only then is the next text typed.
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        int row = 0, col = 0;
        term_cursor(t, &row, &col);
        return row == 24 && col == 0 && term_row_text(t, 6).find("Error") == std::string::npos;
    }, TERM_WAIT_MS), 0);
    // The blank inside the quotes belongs to the name, the one after them parts two operands.
    type_field("\"my file.txt\" notes.txt", "Enter target specification:");
    term_send(&s.term, "\"new folder");
    ASSERT_EQ(term_wait_text(&s.term, 24, "\"new folder", TERM_WAIT_MS), 0);
    term_send(&s.term, TERM_KEY_ENTER);
    // The same message was shown for the first field; it was waited away above, so this one is
    // new.
    ASSERT_EQ(session_wait_text(&s, "Error: Unrecognized entry ... please redo"), 0);
    term_send(&s.term, "q");
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        return term_row_text(t, 6).find("Error") == std::string::npos;
    }, TERM_WAIT_MS), 0);
    term_send(&s.term, "\"new folder\"");
    term_send(&s.term, TERM_KEY_ENTER);
    // The quotes themselves are dropped. Quoted, "new folder" is one target, while a b without
    // quotes is refused as two.
    EXPECT_EQ(args_after_exit(), "COPY\nmy file.txt\nnotes.txt\nnew folder\n/M\n");
}

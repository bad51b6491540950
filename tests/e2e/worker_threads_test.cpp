// The worker on several threads at its questions: asked in item order, one at a time, and
// nothing after a question put in place before it is answered.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace {

const char* const WORKER = QV_BIN_DIR "/qv.exe";

// The targets that exist already, in the order the copy comes to them.
const char* const EXISTING[] = { "c/1.txt", "c/3.txt", "d/2.txt" };

// Answers Y to the first question and Ctrl-C to the second: the job ends by the signal.
void yes_then_ctrl_c(Session* s, const std::string& first, const std::string& second) {
    ASSERT_EQ(session_wait_text(s, first), 0) << term_screen_text(&s->term, 0, 24);
    term_send(&s->term, "y");
    ASSERT_EQ(session_wait_text(s, second), 0) << term_screen_text(&s->term, 0, 24);
    term_send(&s->term, "\x03");
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s->term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 128 + SIGINT);
}

}  // namespace

// COPY of a tree onto an older copy of part of it: its new folders (a, b and e) go to four
// threads, the files that exist (in c and d) ask first.
class ThreadedQuestions : public ::testing::Test {
protected:
    void SetUp() override {
        session_make_dir(&s);
        for (const char* dir : { "src/a", "src/b", "src/c", "src/d", "src/e", "dest/src/c", "dest/src/d" })
            std::filesystem::create_directories(s.dir + "/" + dir);
        for (const char* dir : { "a", "b", "c", "d", "e" })
            for (int i = 1; i <= 40; i++) write_file(s.dir + "/src/" + dir + "/" + std::to_string(i) + ".txt", "new\n");
        for (const char* name : EXISTING) write_file(s.dir + "/dest/src/" + name, "old\n");
    }
    void TearDown() override { session_end(&s); }

    void start(const std::string& switches = "") {
        ASSERT_EQ(term_start(&s.term, "/bin/sh", { "-c", "exec \"$0\" COPY src dest" + switches, WORKER },
                             { "PATH=/usr/bin:/bin", "QV_THREADS=4" }, s.dir.c_str()), 0);
    }
    static std::string question(int i) { return std::string("Replace dest/src/") + EXISTING[i] + " (Y/N/A)?"; }
    std::string target(const std::string& name) { return read_file(s.dir + "/dest/src/" + name); }
    // The names below dest that the copy engine gives its temporary files.
    std::vector<std::string> temporary_files() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(s.dir + "/dest"))
            if (entry.path().filename().string().rfind(".qv-", 0) == 0) found.push_back(entry.path().string());
        return found;
    }
    // Every file of the new folders a and b is copied.
    void expect_threads_done() {
        for (const char* dir : { "a", "b" })
            for (int i = 1; i <= 40; i++) EXPECT_EQ(target(std::string(dir) + "/" + std::to_string(i) + ".txt"), "new\n") << dir << i;
    }
    Session s;
};

TEST_F(ThreadedQuestions, AskedInItemOrderAndOnlyTheYesReplaced) {
    start();
    const char* answers = "yny";
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(question(i));
        ASSERT_EQ(session_wait_text(&s, question(i)), 0) << term_screen_text(&s.term, 0, 24);
        // what the threads did before the question is done and told before it, and nothing after
        if (i == 0) {
            expect_threads_done();
            std::string screen = term_screen_text(&s.term, 0, 24);
            size_t asked = screen.find(question(0));
            EXPECT_LT(screen.find("copied src/b/9.txt to dest/src/b/9.txt"), asked) << screen;
            EXPECT_EQ(screen.find("copied", asked), std::string::npos) << screen;
        }
        // one question at a time: the next is not on the screen yet
        if (i < 2) {
            EXPECT_EQ(term_screen_text(&s.term, 0, 24).find(question(i + 1)), std::string::npos);
        }
        term_send(&s.term, std::string(1, answers[i]));
    }
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0) << term_screen_text(&s.term, 0, 24);
    EXPECT_EQ(target("c/1.txt"), "new\n");
    EXPECT_EQ(target("c/3.txt"), "old\n");
    EXPECT_EQ(target("d/2.txt"), "new\n");
    for (const char* dir : { "c", "d", "e" }) EXPECT_EQ(target(std::string(dir) + "/40.txt"), "new\n");
}

// A at the first question replaces that file and every later one without a question.
TEST_F(ThreadedQuestions, AllAtTheFirstQuestionAnswersEveryLaterOne) {
    start();
    ASSERT_EQ(session_wait_text(&s, question(0)), 0) << term_screen_text(&s.term, 0, 24);
    term_send(&s.term, "a");
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0) << term_screen_text(&s.term, 0, 24);
    for (const char* name : EXISTING) EXPECT_EQ(target(name), "new\n") << name;
    std::string screen = term_screen_text(&s.term, 0, 24);
    EXPECT_EQ(screen.find(question(1)), std::string::npos) << screen;
    EXPECT_NE(screen.find("200 files copied"), std::string::npos) << screen;
}

// /N asks nothing: every existing file stays, skipped, and the job is a success.
TEST_F(ThreadedQuestions, NeverReplaceAsksNothingAndKeepsEveryExistingFile) {
    start(" /N");
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0) << term_screen_text(&s.term, 0, 24);
    for (const char* name : EXISTING) EXPECT_EQ(target(name), "old\n") << name;
    expect_threads_done();
    std::string screen = term_screen_text(&s.term, 0, 24);
    EXPECT_EQ(screen.find("Replace"), std::string::npos) << screen;
    EXPECT_NE(screen.find("197 files copied, 3 skipped"), std::string::npos) << screen;
}

// Ctrl-C at the second question: the first answer's copy is in place, nothing after the
// second question is, and no temporary file stays.
TEST_F(ThreadedQuestions, CtrlCAtTheSecondQuestionPutsNothingAfterItInPlace) {
    start();
    yes_then_ctrl_c(&s, question(0), question(1));
    expect_threads_done();
    EXPECT_EQ(target("c/1.txt"), "new\n");
    EXPECT_EQ(target("c/3.txt"), "old\n");
    EXPECT_EQ(target("d/2.txt"), "old\n");
    // the walk comes to c/'s files by name, then to d/ and e/ (made, as one thread makes
    // them, when the walk meets them in src/): what comes after the question is not there
    for (int i = 1; i <= 40; i++) {
        std::string name = std::to_string(i) + ".txt";
        bool before = name <= "3.txt";
        EXPECT_EQ(std::filesystem::exists(s.dir + "/dest/src/c/" + name), before) << name;
        if (i != 2) {
            EXPECT_FALSE(std::filesystem::exists(s.dir + "/dest/src/d/" + name)) << name;
        }
    }
    for (const char* dir : { "e" }) {
        std::string copied = s.dir + "/dest/src/" + dir;
        EXPECT_TRUE(!std::filesystem::exists(copied) || std::filesystem::is_empty(copied)) << dir;
    }
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

// COPY of the files of one folder by a wildcard into a folder that holds three of their
// names: the others go to four threads, the three ask first, each in its turn.
class ThreadedListQuestions : public ::testing::Test {
protected:
    void SetUp() override {
        session_make_dir(&s);
        std::filesystem::create_directories(s.dir + "/src");
        std::filesystem::create_directories(s.dir + "/dest");
        for (int i = 1; i <= FILES; i++) write_file(s.dir + "/src/" + name(i), "new\n");
        for (int i : ASKED) write_file(s.dir + "/dest/" + name(i), "old\n");
        ASSERT_EQ(term_start(&s.term, "/bin/sh", { "-c", "exec \"$0\" COPY 'src/*' dest", WORKER },
                             { "PATH=/usr/bin:/bin", "QV_THREADS=4" }, s.dir.c_str()), 0);
    }
    void TearDown() override { session_end(&s); }

    static constexpr int FILES = 200;
    static constexpr int ASKED[] = { 50, 120, 170 };
    static std::string name(int i) {
        std::string number = std::to_string(i);
        return "f" + std::string(3 - number.size(), '0') + number + ".txt";
    }
    static std::string question(int i) { return "Replace dest/" + name(ASKED[i]) + " (Y/N/A)?"; }
    bool copied(int i) { return std::filesystem::exists(s.dir + "/dest/" + name(i)); }
    std::string target(int i) { return read_file(s.dir + "/dest/" + name(i)); }
    Session s;
};

TEST_F(ThreadedListQuestions, AskedInItemOrderAndNothingAfterAQuestionBeforeItsAnswer) {
    ASSERT_EQ(session_wait_text(&s, question(0)), 0) << term_screen_text(&s.term, 0, 24);
    for (int i = 1; i < ASKED[0]; i++) EXPECT_EQ(target(i), "new\n") << i;
    for (int i = ASKED[0] + 1; i <= FILES; i++) EXPECT_EQ(copied(i), i == ASKED[1] || i == ASKED[2]) << i;
    std::string screen = term_screen_text(&s.term, 0, 24);
    size_t asked = screen.find(question(0));
    EXPECT_LT(screen.find("copied src/" + name(49) + " to dest/" + name(49)), asked) << screen;
    EXPECT_EQ(screen.find("copied", asked), std::string::npos) << screen;
    term_send(&s.term, "y");
    ASSERT_EQ(session_wait_text(&s, question(1)), 0) << term_screen_text(&s.term, 0, 24);
    EXPECT_EQ(term_screen_text(&s.term, 0, 24).find(question(2)), std::string::npos);
    for (int i = ASKED[1] + 1; i <= FILES; i++) EXPECT_EQ(copied(i), i == ASKED[2]) << i;
    term_send(&s.term, "n");
    ASSERT_EQ(session_wait_text(&s, question(2)), 0) << term_screen_text(&s.term, 0, 24);
    term_send(&s.term, "y");
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0) << term_screen_text(&s.term, 0, 24);
    for (int i = 1; i <= FILES; i++) EXPECT_EQ(target(i), i == ASKED[1] ? "old\n" : "new\n") << i;
}

TEST_F(ThreadedListQuestions, AllAtTheFirstQuestionAnswersEveryLaterOne) {
    ASSERT_EQ(session_wait_text(&s, question(0)), 0) << term_screen_text(&s.term, 0, 24);
    term_send(&s.term, "A");
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0) << term_screen_text(&s.term, 0, 24);
    for (int i = 1; i <= FILES; i++) EXPECT_EQ(target(i), "new\n") << i;
    EXPECT_EQ(term_screen_text(&s.term, 0, 24).find(question(1)), std::string::npos);
}

TEST_F(ThreadedListQuestions, CtrlCAtTheSecondQuestionPutsNothingAfterItInPlace) {
    yes_then_ctrl_c(&s, question(0), question(1));
    for (int i = 1; i <= FILES; i++) {
        bool asked = i == ASKED[1] || i == ASKED[2];
        EXPECT_EQ(copied(i), i < ASKED[1] || asked) << i;
        if (copied(i)) {
            EXPECT_EQ(target(i), asked ? "old\n" : "new\n") << i;
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(s.dir + "/dest")) names.push_back(entry.path().filename());
    EXPECT_EQ(names.size(), size_t(ASKED[1] + 1));   // no temporary file beside them
}

// DEL of 303 operands given one by one, as a shell's expansion hands them over: the names go
// to four threads in batches across the operands, and each folder's question (a/*, b/*,
// c/*) comes in its turn, once every name before it is deleted and told, and before any
// name after it is deleted.
class ThreadedOperandQuestions : public ::testing::Test {
protected:
    void SetUp() override {
        session_make_dir(&s);
        for (const char* dir : { "f", "a", "b", "c" }) std::filesystem::create_directories(s.dir + "/" + dir);
        for (int i = 0; i < NAMED; i++) write_file(s.dir + "/" + name(i), "named\n");
        for (const char* dir : FOLDERS)
            for (int i = 1; i <= 5; i++) write_file(s.dir + "/" + dir + "/" + std::to_string(i) + ".txt", "in a folder\n");
        ASSERT_EQ(term_start(&s.term, "/bin/sh", { "-c", "exec \"$0\" DEL f/0* 'a/*' f/1* 'b/*' f/2* 'c/*'", WORKER },
                             { "PATH=/usr/bin:/bin", "QV_THREADS=4" }, s.dir.c_str()), 0);
    }
    void TearDown() override { session_end(&s); }

    static constexpr int NAMED = 300;   // f/000 to f/299, a hundred before each folder
    static constexpr const char* FOLDERS[] = { "a", "b", "c" };
    static constexpr const char* QUESTION = "All files in directory will be deleted! Are you sure (Y/N)?";
    static std::string name(int i) {
        std::string number = std::to_string(i);
        return "f/" + std::string(3 - number.size(), '0') + number;
    }
    bool exists(const std::string& name) { return std::filesystem::exists(s.dir + "/" + name); }
    // Waits for the question of folder k, which follows the line of the last name before it.
    int wait_question(int k) {
        std::string last = "deleted " + name(k * 100 + 99);
        return term_wait(&s.term, [&](Term* t) {
            std::string screen = term_screen_text(t, 0, 24);
            size_t told = screen.find(last);
            return told != std::string::npos && screen.find(QUESTION, told) != std::string::npos;
        }, TERM_WAIT_MS);
    }
    Session s;
};

TEST_F(ThreadedOperandQuestions, AskedInItemOrderAndNothingAfterAQuestionBeforeItsAnswer) {
    const char* answers = "yny";
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(FOLDERS[k]);
        ASSERT_EQ(wait_question(k), 0) << term_screen_text(&s.term, 0, 24);
        for (int i = 0; i < NAMED; i++) EXPECT_EQ(exists(name(i)), i >= (k + 1) * 100) << name(i);
        EXPECT_TRUE(exists(std::string(FOLDERS[k]) + "/1.txt"));
        std::string screen = term_screen_text(&s.term, 0, 24);
        EXPECT_EQ(screen.find("deleted ", screen.find(QUESTION) + strlen(QUESTION)), std::string::npos) << screen;
        term_send(&s.term, std::string(1, answers[k]));
    }
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0) << term_screen_text(&s.term, 0, 24);
    for (int i = 0; i < NAMED; i++) EXPECT_FALSE(exists(name(i))) << name(i);
    for (int k = 0; k < 3; k++)
        for (int i = 1; i <= 5; i++) EXPECT_EQ(exists(std::string(FOLDERS[k]) + "/" + std::to_string(i) + ".txt"), answers[k] == 'n');
}

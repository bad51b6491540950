#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/escape.h"
#include "worker/help_topic.h"

// F1's help file, as a planted one may be: a FIFO or a directory named qv.hlp in the
// current folder is passed over for the next folder, and a topic's control bytes are
// shown, never sent to the terminal.
class HelpTopic : public Sandbox {
protected:
    void fill() override {
        make_dir("here");
        make_dir("bin");
        write("bin/qv.hlp", ">>>\nCOPY - Copy files\nclear\x1b[2J here\rback\bspace\n>>>\nDEL - Delete\n");
    }
    // find_help_file from the folder here, with bin on PATH.
    std::string found() {
        std::string previous = std::filesystem::current_path().string();
        EXPECT_EQ(chdir(path("here").c_str()), 0);
        std::string file = find_help_file(path("bin").c_str());
        EXPECT_EQ(chdir(previous.c_str()), 0);
        return file;
    }
};

TEST_F(HelpTopic, NoRegularFileIsNoHelpFile) {
    ASSERT_EQ(mkfifo(path("here/qv.hlp").c_str(), 0644), 0);
    EXPECT_EQ(found(), path("bin/qv.hlp"));
    ASSERT_EQ(unlink(path("here/qv.hlp").c_str()), 0);
    make_dir("here/qv.hlp");
    EXPECT_EQ(found(), path("bin/qv.hlp"));
    // a FIFO named directly is not read, nor waited for
    std::string topic;
    ASSERT_EQ(mkfifo(path("pipe.hlp").c_str(), 0644), 0);
    EXPECT_EQ(read_help_topic(path("pipe.hlp"), "COPY", &topic), -1);
}

TEST_F(HelpTopic, ControlBytesAreShownNotSent) {
    escape_set_utf8(true);
    std::string topic;
    ASSERT_EQ(read_help_topic(path("bin/qv.hlp"), "COPY", &topic), 0);
    EXPECT_EQ(topic, "COPY - Copy files\nclear^[[2J here^Mback^Hspace\n");
    EXPECT_TRUE(harmless(topic, true));
}

TEST_F(HelpTopic, ReadsTheTopicOfTheKeywordSafeForTheTerminal) {
    const char file[] = ">>>\nDEST - not DEL\nx\n>>>\nDEL - Delete files\nclear \x1b[2J here\ncut\0after\n\tindented\n>>>\nKILL - more\n";
    write("qv.hlp", std::string(file, sizeof file - 1));
    std::string text;
    ASSERT_EQ(read_help_topic(path("qv.hlp"), "DEL", &text), 0);
    EXPECT_EQ(text, "DEL - Delete files\nclear ^[[2J here\ncut\n        indented\n");
    EXPECT_EQ(read_help_topic(path("qv.hlp"), "UP", &text), -1);
    // a FIFO of the name is no help file, and reading it never waits
    ASSERT_EQ(mkfifo(path("fifo.hlp").c_str(), 0644), 0);
    EXPECT_EQ(read_help_topic(path("fifo.hlp"), "DEL", &text), -1);
}

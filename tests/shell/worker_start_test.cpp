/*
 * Feeds operand and target texts to build_worker_args and checks the words it leaves in the
 * globals worker_argv and worker_argc, then checks how separators_outside_quotes judges a target
 * text. Each call replaces the vector of the call before, so a test compares it before building
 * the next. The tests go from plain splitting through the longest lines and double quotes to the
 * home folder, where HOME is changed for the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/worker_start.h"

// Copies the words into strings, so that a comparison is by text and not by pointer. The closing
// null pointer is left out and checked by the callers; a count of 0 gives an empty vector.
static std::vector<std::string> vector_of_args() {
    std::vector<std::string> args;
    for (int i = 0; i < worker_argc; ++i) args.push_back(worker_argv[i]);
    return args;
}

TEST(WorkerArgs, SplitAtBlanksCommasAndSemicolons) {
    // An empty field or a run of separators adds no word: " ,; ;" with function 1 leaves just
    // qv.exe, ATTR and /M.
    struct Case { const char* name; int function_number; const char* operands; const char* target;
                  std::vector<std::string> args; };
    const Case cases[] = {
        { "copy two to a folder", 2, "a.txt, b.txt", "d:\\backup",
          { "qv.exe", "COPY", "a.txt", "b.txt", "d:\\backup", "/M" } },
        { "delete a pattern, no target", 3, "*.bak", "", { "qv.exe", "DEL", "*.bak", "/M" } },
        { "empty operands", 5, "", "", { "qv.exe", "LIST", "/M" } },
        { "empty operands, a target", 6, "", "dest", { "qv.exe", "MOVE", "dest", "/M" } },
        { "mixed separators", 8, "a;b c", "", { "qv.exe", "SEARCH", "a", "b", "c", "/M" } },
        { "a switch passes", 2, "x.txt /V", "y", { "qv.exe", "COPY", "x.txt", "/V", "y", "/M" } },
        { "separators only", 1, " ,; ;", "", { "qv.exe", "ATTR", "/M" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build_worker_args(c.function_number, "qv.exe", c.operands, c.target);
        EXPECT_EQ(vector_of_args(), c.args);
        // The entry at the count must be null, so that code walking to the null pointer and code
        // using the count see the same words.
        EXPECT_EQ(worker_argv[worker_argc], nullptr);
    }
}

TEST(WorkerArgs, LongestLinesFitWhole) {
    std::string pieces;
    // 39 single letters with 38 commas between them make 77 characters, the text with the most
    // words for its length.
    for (int i = 0; i < 39; ++i) pieces += std::string(1, char('a' + i % 26)) + (i < 38 ? "," : "");
    ASSERT_EQ(pieces.size(), 77u);
    build_worker_args(2, "qv.exe", pieces.c_str(), "t");
    // The program and the command, 39 pieces, the target and /M: 2 + 39 + 2 = 43, which puts the
    // target at index 41.
    EXPECT_EQ(worker_argc, 43);
    EXPECT_EQ(std::string(worker_argv[41]), "t");
    EXPECT_EQ(std::string(worker_argv[42]), "/M");
    EXPECT_EQ(worker_argv[43], nullptr);

    // The other extreme has few words but long ones: 78 characters in each field must arrive
    // uncut.
    std::string wide(78, 'o'), target(78, 't');
    build_worker_args(6, "qv.exe", wide.c_str(), target.c_str());
    ASSERT_EQ(worker_argc, 5);
    EXPECT_EQ(std::string(worker_argv[2]), wide);
    EXPECT_EQ(std::string(worker_argv[3]), target);
    EXPECT_EQ(std::string(worker_argv[4]), "/M");
}

// Lines typed into the operand and target fields and the vectors they give: a part in
// double quotes is one piece without its quotes; unquoted text splits as always.
TEST(WorkerArgs, DoubleQuotesKeepANameWithBlanksWhole) {
    // Quotes do not end a word, they just keep separators in it: a"b c"d e gives "ab cd" and then
    // "e". A piece with nothing in it gives no word.
    struct Case { const char* name; int function_number; const char* operands; const char* target;
                  std::vector<std::string> args; };
    const Case cases[] = {
        { "a quoted operand", 5, "\"my file.txt\"", "", { "qv.exe", "LIST", "my file.txt", "/M" } },
        { "quoted and plain", 3, "\"a b.txt\" c.txt,d.txt", "", { "qv.exe", "DEL", "a b.txt", "c.txt", "d.txt", "/M" } },
        { "a quoted target", 2, "x.txt", "\"new dir\"", { "qv.exe", "COPY", "x.txt", "new dir", "/M" } },
        { "both quoted", 7, "\"old name\"", "\"new, name\"", { "qv.exe", "REN", "old name", "new, name", "/M" } },
        { "separators inside quotes", 5, "\"a,b;c d\"", "", { "qv.exe", "LIST", "a,b;c d", "/M" } },
        { "quotes inside a word", 5, "a\"b c\"d e", "", { "qv.exe", "LIST", "ab cd", "e", "/M" } },
        { "an empty quoted piece", 5, "\"\" x \"\"", "", { "qv.exe", "LIST", "x", "/M" } },
        { "empty quotes inside a word", 5, "a\"\"b", "", { "qv.exe", "LIST", "ab", "/M" } },
        { "two quoted pieces touching", 5, "\"a\"\"b\"", "", { "qv.exe", "LIST", "ab", "/M" } },
        { "an unmatched quote", 5, "\"my file.txt", "", {} },
        { "an unmatched quote in a word", 5, "it\"s", "", {} },
        { "an unmatched quote in the target", 2, "a", "\"b", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int result = build_worker_args(c.function_number, "qv.exe", c.operands, c.target);
        // Even two empty fields give three words, so an empty expected vector is free to stand for
        // a refusal, which returns -1.
        EXPECT_EQ(result, c.args.empty() ? -1 : 0);
        // After a refusal the count must be 0 and the first entry null; the words of the case
        // before must not remain.
        EXPECT_EQ(vector_of_args(), c.args);
        EXPECT_EQ(worker_argv[worker_argc], nullptr);
    }
}

// The target field takes a text with no separator outside quotes; an unmatched quote is
// told apart from a second target.
TEST(WorkerArgs, SeparatorsOutsideQuotesDecideTheTarget) {
    // The expected result is 0 with no separator outside quotes, 1 in the cases that have one,
    // even a leading blank, and -1 for an unmatched quote. The last case has both a blank outside
    // and an unmatched quote, and -1 wins.
    struct Case { const char* target; int outside; };
    const Case cases[] = {
        { "backup", 0 }, { "\"my backup\"", 0 }, { "a\"b c\"", 0 }, { "\"\"", 0 },
        { "a b", 1 }, { "\"a\" \"b\"", 1 }, { " \"a\"", 1 }, { "\"a b\",c", 1 },
        { "\"a b", -1 }, { "a\"", -1 }, { "\"a\" \"", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(separators_outside_quotes(c.target), c.outside);
    }
}

// An unquoted word that is ~ or begins with ~/ names the home folder, as a shell's does:
// HOME, else the account entry's; a ~ anywhere else, or quoted, stays as typed.
TEST(WorkerArgs, UnquotedTildeNamesTheHomeFolder) {
    // The ~ and the slash after it must both be unquoted; quotes further on do no harm, so ~/"new
    // dir" becomes /home/me/new dir while ~"/b" stays ~/b.
    struct Case { const char* name; const char* operands; const char* target; std::vector<std::string> args; };
    const Case cases[] = {
        { "~ alone, and as a target", "~", "~", { "qv.exe", "COPY", "/home/me", "/home/me", "/M" } },
        { "~/ and a name", "~/a.txt,~/my", "~/\"new dir\"", { "qv.exe", "COPY", "/home/me/a.txt", "/home/me/my", "/home/me/new dir", "/M" } },
        { "quoted, whole or the slash", "\"~/a.txt\" ~\"/b\"", "\"~\"", { "qv.exe", "COPY", "~/a.txt", "~/b", "~", "/M" } },
        { "no word of its own", "~me a~/b ./~", "x~", { "qv.exe", "COPY", "~me", "a~/b", "./~", "x~", "/M" } },
    };
    const char* own_home = std::getenv("HOME");
    // The value is copied because setenv may invalidate the text getenv points to; afterwards
    // own_home serves only to tell whether HOME was set.
    std::string saved_home = own_home ? own_home : "";
    setenv("HOME", "/home/me", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_worker_args(2, "qv.exe", c.operands, c.target), 0);
        EXPECT_EQ(vector_of_args(), c.args);
    }
    // without HOME, or with it empty, the account's own
    const struct passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    // An empty HOME must count as none; taken literally it would turn ~/x into /x.
    for (bool empty : { false, true }) {
        SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
        if (empty) setenv("HOME", "", 1);
        else unsetenv("HOME");
        build_worker_args(5, "qv.exe", "~/x", "");
        EXPECT_EQ(vector_of_args(), (std::vector<std::string>{ "qv.exe", "LIST", std::string(account->pw_dir) + "/x", "/M" }));
    }
    if (own_home) setenv("HOME", saved_home.c_str(), 1);
}

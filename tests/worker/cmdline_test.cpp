/*
 * Checks how qv.exe reads its command line, at two levels. The CommandLine tests hand words
 * straight to parse_command_line through parse() and inspect the resulting job or the reason for
 * refusal. The ExitStatus and ShellPrompt tests pass a whole command to run() inside a sandbox
 * folder and judge exit status, standard output, standard error and, where it matters, the names
 * left on disk. Most tests are tables whose rows run in a loop, with SCOPED_TRACE naming the row
 * that failed. Rows in ShellPrompt can change files, so its file-changing loops call refill()
 * before each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/worker/sandbox.h"
#include "worker/cmdline.h"
#include "worker/functions.h"

namespace {

// Holds both results of a parse, since a refused line can still leave something worth checking in
// the job beside its reason.
struct Parsed {
    int status;
    Job job;
    std::string reason;
};

// The words are taken by value because the program name is put in front of them, so an empty list
// still reaches the parser with a count of 1. No null pointer follows the last word, so the parser
// has to stop by the count.
Parsed parse(std::vector<const char*> words) {
    words.insert(words.begin(), "qv.exe");
    Parsed p;
    p.status = parse_command_line(int(words.size()), words.data(), &p.job, &p.reason);
    return p;
}

using Words = std::vector<std::string>;

}  // namespace

TEST(CommandLine, SwitchesStandAnywhereInAnyCase) {
    struct Case {
        const char* name;
        std::vector<const char*> words;
        int function;
        Words operands;
        const char* target;
        unsigned switches;
    };
    // A switch here is a slash and one letter, and its letter's case does not matter. Two slashes
    // drop one and give an operand, so "//var/x" becomes "/var/x". A slash followed by a digit, by
    // several letters or by nothing stays an operand as typed. Where a function takes a target, it
    // is the last word left once the switches are taken out: "/y copy a /V b d" gives operands a
    // and b and target d.
    const Case cases[] = {
        { "the menu's vector", { "COPY", "a.txt", "b.txt", "backup", "/M" }, FUNC_COPY, { "a.txt", "b.txt" }, "backup", switch_bit('M') },
        { "switches first and between", { "/y", "copy", "a", "/V", "b", "d" }, FUNC_COPY, { "a", "b" }, "d", switch_bit('Y') | switch_bit('V') },
        { "a doubled slash is a path", { "DEL", "//v", "//var/x" }, FUNC_DEL, { "/v", "/var/x" }, "", 0 },
        { "a slash word that is no switch", { "LIST", "/var/log", "/1", "/Vx", "/" }, FUNC_LIST, { "/var/log", "/1", "/Vx", "/" }, "", 0 },
        { "a switch among the operands from the menu", { "kill", "old", "/Y", "/M" }, FUNC_KILL, { "old" }, "", switch_bit('Y') | switch_bit('M') },
        { "REN takes the last word as the new name", { "REN", "*.txt", "*.bak" }, FUNC_REN, { "*.txt" }, "*.bak", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.words);
        // ASSERT ends the whole test at the first refused row, since the job's fields mean little
        // after a refusal; the EXPECT lines below let the remaining rows run.
        ASSERT_EQ(p.status, 0) << p.reason;
        EXPECT_EQ(p.job.function, c.function);
        EXPECT_EQ(p.job.operands, c.operands);
        EXPECT_EQ(p.job.target, c.target);
        EXPECT_EQ(p.job.switches, c.switches);
    }
}

TEST(CommandLine, RefusedLinesSayWhy) {
    struct Case {
        std::vector<const char*> words;
        const char* reason;
    };
    // The dates fail for different reasons: month 13 does not exist, 2026 is no leap year and so
    // has no 29 February, "26" is not a four-digit year, and the last value is empty. Hours end at
    // 23 and minutes at 59, the colon is required, and seconds take two digits. Switch letters
    // come back in upper case, so "/q" is reported as /Q.
    const Case cases[] = {
        { {},                                  "no function given"            },
        { { "/M" },                            "no function given"            },
        { { "FORMAT", "c:" },                  "unknown function 'FORMAT'"    },
        { { "DEL" },                           "DEL needs a file name"        },
        { { "KILL", "/Y" },                    "KILL needs a directory name"  },
        { { "COPY", "a.txt" },                 "COPY needs the files and a target" },
        { { "ATTR", "+R" },                    "ATTR needs a file name"       },
        { { "ATTR", "a", "+X" },               "unknown attribute +X"         },
        { { "LIST", "a", "/Y" },               "/Y: LIST has no switch Y"     },
        { { "LIST", "x", "/q" },               "/Q: LIST has no switch Q"     },
        { { "REN", "a", "/x:1", "b" },         "/X: REN has no switch X"      },
        { { "LIST", "a", "/P:1" },             "bad value '1' for /P"         },
        { { "COPY", "a", "b", "/V:1" },        "/V takes no value"            },
        { { "REN", "a", "d/b" },               "REN gives a new name within the same directory" },
        { { "REN", "d/a", "b" , "e/b"},        "REN gives a new name within the same directory" },
        { { "TIME", "a", "/D:2026-13-01" },    "bad date '2026-13-01'"        },
        { { "TIME", "a", "/D:2026-02-29" },    "bad date"                     },
        { { "TIME", "a", "/D:26-12-24" },      "bad date"                     },
        { { "TIME", "a", "/D:" },              "bad date"                     },
        { { "TIME", "a", "/T:24:00" },         "bad time '24:00'"             },
        { { "TIME", "a", "/T:12:60" },         "bad time"                     },
        { { "TIME", "a", "/T:1230" },          "bad time"                     },
        { { "TIME", "a", "/T:12:30:5" },       "bad time"                     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Parsed p = parse(c.words);
        EXPECT_EQ(p.status, STATUS_USAGE);
        // The expected text may stand anywhere in the reason, which lets several rows give no more
        // than "bad date" or "bad time".
        EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
    }
}

// DEL without a file name is refused, yet the job must already carry the menu switch, so a caller
// can still tell after the refusal that the menu started it.
TEST(CommandLine, MenuSwitchIsKeptOnARefusedLine) {
    Parsed p = parse({ "DEL", "/M" });
    EXPECT_EQ(p.status, STATUS_USAGE);
    EXPECT_TRUE(job_has(p.job, SWITCH_MENU));
}

TEST(CommandLine, SwitchValues) {
    // The value begins after the first colon and runs to the end of the word, so a phrase may hold
    // colons itself and keeps its own case.
    Parsed p = parse({ "SEARCH", "a.txt", "/f:Key:Value" });
    ASSERT_EQ(p.status, 0);
    EXPECT_TRUE(p.job.has_phrase);
    EXPECT_EQ(p.job.phrase, "Key:Value");
    // A bare /F must leave has_phrase false, so that no phrase can be told apart from a phrase
    // that was given.
    EXPECT_FALSE(parse({ "SEARCH", "a.txt", "/F" }).job.has_phrase);

    // 2024 is a leap year, so 29 February is accepted here while the same day in 2026 is refused
    // above. The hour may have one digit, and seconds left out count as 0.
    p = parse({ "TIME", "a", "/d:2024-02-29", "/t:9:05" });
    ASSERT_EQ(p.status, 0) << p.reason;
    EXPECT_EQ(std::vector<int>({ p.job.year, p.job.month, p.job.day, p.job.hour, p.job.minute, p.job.second }),
              std::vector<int>({ 2024, 2, 29, 9, 5, 0 }));
    // A time alone must not set has_date, or the unset year, month and day could be taken for a
    // real date.
    p = parse({ "TIME", "a", "/T:23:59:59" });
    EXPECT_FALSE(p.job.has_date);
    EXPECT_EQ(p.job.second, 59);

    EXPECT_TRUE(parse({ "LIST", "a", "/P:0" }).job.never_pause);
    EXPECT_FALSE(parse({ "LIST", "a", "/P" }).job.never_pause);

    // read_only_change is 1 for +R and -1 for -R. The other attributes are kept as upper-case
    // letters without their sign, in the order typed, so -H and +s give H and S. None of these
    // words may end up among the operands.
    p = parse({ "ATTR", "a", "+r", "-H", "+s" });
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.job.read_only_change, 1);
    EXPECT_EQ(p.job.unsupported_attrs, std::vector<char>({ 'H', 'S' }));
    EXPECT_EQ(p.job.operands, Words{ "a" });
    // the changes count in the order typed, the last of +R and -R too
    p = parse({ "ATTR", "+A", "a", "+r", "-S", "-R" });
    EXPECT_EQ(p.job.read_only_change, -1);
    EXPECT_EQ(p.job.unsupported_attrs, std::vector<char>({ 'A', 'S' }));
}

class ExitStatus : public Sandbox {};

TEST_F(ExitStatus, ZeroOneOrTwo) {
    struct Case {
        Words args;
        int status;
        const char* err;
    };
    // Only a.txt exists, so a row naming b.txt has one operand that succeeds and one that fails; a
    // single failure is enough for STATUS_FAILED.
    write("a.txt", "a");
    const Case cases[] = {
        { { "LIST", "a.txt" },            STATUS_DONE,   ""                        },
        { { "LIST", "a.txt", "b.txt" },   STATUS_FAILED, "b.txt: no such file or directory" },
        { { "LIST", "*.xyz" },            STATUS_FAILED, "*.xyz: no such file"     },
        { { "LIST", "a.txt", "/M" },      STATUS_DONE,   ""                        },
        { { "UNDO", "a.txt", "/M" },      STATUS_USAGE,  "qv.exe: unknown function 'UNDO'\nusage: qv.exe " },
        { { "TIME", "a.txt", "/D:2026-02-30" }, STATUS_USAGE, "qv.exe: bad date '2026-02-30'" },
    };
    for (const Case& c : cases) {
        // Both indexes need a row of at least two words; a shorter row would read past the end of
        // the vector.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        // Every string begins with the empty string, so the prefix test below would pass on any
        // output; silence has to be checked by equality.
        if (c.err[0] == '\0') {
            EXPECT_EQ(o.err, "");
        } else {
            // With a start position of 0, rfind can match only at the front, which makes this a
            // "begins with" test; anything else gives npos.
            EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
        }
        // A usage error is two lines, the reason and the usage, and both end in a newline.
        if (c.status == STATUS_USAGE) {
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2);
        }
        // without a terminal /M only ends
        EXPECT_EQ(o.out.find("Press any key"), std::string::npos);
    }
}

TEST_F(ExitStatus, HelpAndVersionGoToStandardOutput) {
    struct Case {
        Words args;
        int status;
        const char* out_has;   // "" when nothing goes to standard output
        const char* err_has;
    };
    // Help takes the first function named after it and ignores the next, as DEL before KILL shows,
    // while --version accepts no further word. An unknown function after --help is a usage error
    // and writes nothing to standard output.
    const Case cases[] = {
        { { "--help" },                 STATUS_DONE,  "usage: qv.exe FUNCTION",          "" },
        { { "-h" },                     STATUS_DONE,  "  SEARCH files [/S] [/P[:0]]",    "" },
        { { "/?" },                     STATUS_DONE,  "  /F:phrase",                     "" },
        { { "--help", "copy" },         STATUS_DONE,  "usage: qv.exe COPY files target", "" },
        { { "--version" },              STATUS_DONE,  "qv.exe ",                         "" },
        { { "--help", "FORMAT" },       STATUS_USAGE, "",                                "qv.exe: unknown function 'FORMAT'" },
        { { "--help", "DEL", "KILL" },  STATUS_DONE,  "usage: qv.exe DEL files",         "" },
        { { "--version", "x" },         STATUS_USAGE, "",                                "qv.exe: --version: options are written as switches" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        // Searching for "" succeeds in any text, so an empty expectation must be compared
        // directly.
        if (c.out_has[0] == '\0') {
            EXPECT_EQ(o.out, "");
        } else {
            EXPECT_NE(o.out.find(c.out_has), std::string::npos) << o.out;
        }
        if (c.err_has[0] == '\0') {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.err.rfind(c.err_has, 0), 0u) << o.err;
        }
    }
    // one function's help names its switches and no others
    Outcome o = run({ "--help", "LIST" });
    // The two leading spaces and the one behind tie the match to an entry in the list, so a /L or
    // DEL inside running text does not count.
    EXPECT_NE(o.out.find("  /L "), std::string::npos);
    EXPECT_EQ(o.out.find("  /V "), std::string::npos);
    EXPECT_EQ(o.out.find("  DEL "), std::string::npos);
}

TEST_F(ExitStatus, UnknownSwitchIsAUsageError) {
    // The file exists, so the refusal can come only from the switch, and the empty standard output
    // shows that nothing was listed first.
    write("x", "x");
    Outcome o = run({ "LIST", "x", "/Q" });
    EXPECT_EQ(o.status, STATUS_USAGE);
    EXPECT_EQ(o.err.rfind("qv.exe: /Q: LIST has no switch Q\nusage: qv.exe ", 0), 0u) << o.err;
    EXPECT_EQ(o.out, "");
}

// The command line as a shell user types it: options where switches belong, names that
// begin with -, --, and help asked for anywhere.
class ShellPrompt : public Sandbox {
protected:
    // The file named -r lets a row show that a word beginning with - is refused even when it names
    // a real file, and that -- or ./ reaches it.
    void fill() override {
        write("a.txt", "alpha\n");
        write("b.txt", "beta\n");
        write("-r", "dash\n");
        make_dir("d");
    }
};

TEST_F(ShellPrompt, OptionsAreRefusedBeforeAnythingIsDone) {
    struct Case {
        Words args;
        int status;
        const char* err;    // the first line on standard error; "" for none
        Words names;        // the names at the top afterwards
    };
    // names() is compared as a list, so the order counts: - sorts before the letters.
    const Words as_filled{ "-r", "a.txt", "b.txt", "d" };
    const char* copy_v = "qv.exe: -v: options are written as switches (qv.exe COPY --help lists them); "
                         "a name that begins with - is written ./-v";
    // The hint names the function typed even if the option stands before it, as in "-v LIST
    // a.txt", and falls back to the general help when no function is given. The DEL row with -f
    // must leave a.txt in place, which shows that all words are checked before the first deletion.
    const Case cases[] = {
        { { "COPY", "a.txt", "backup", "-v" },   STATUS_USAGE,  copy_v, as_filled },
        { { "COPY", "-v", "a.txt", "backup" },   STATUS_USAGE,  copy_v, as_filled },
        { { "COPY", "a.txt", "--verbose", "d" }, STATUS_USAGE,  "qv.exe: --verbose: options are written as switches (qv.exe COPY --help", as_filled },
        { { "LIST", "-r", "a.txt" },             STATUS_USAGE,  "qv.exe: -r: options are written as switches (qv.exe LIST --help lists them); "
                                                                "a name that begins with - is written ./-r", as_filled },
        { { "DEL", "-", "a.txt" },               STATUS_USAGE,  "qv.exe: -: options are written as switches", as_filled },
        // "-" is standard input for LIST and SEARCH, but from the menu, whose input is the terminal
        { { "LIST", "-" },                       STATUS_DONE,   "",     as_filled },
        { { "SEARCH", "a.txt", "-", "/F:x", "/M" }, STATUS_USAGE, "qv.exe: -: standard input is the terminal when started from the menu", as_filled },
        { { "DEL", "a.txt", "-f", "/Y" },        STATUS_USAGE,  "qv.exe: -f: options are written as switches", as_filled },
        { { "-v", "LIST", "a.txt" },             STATUS_USAGE,  "qv.exe: -v: options are written as switches (qv.exe LIST --help lists them)", as_filled },
        { { "-v" },                              STATUS_USAGE,  "qv.exe: -v: options are written as switches (qv.exe --help lists them)", as_filled },
        // ATTR's attribute words are no options; a word that is no attribute is one
        { { "ATTR", "a.txt", "-x" },             STATUS_USAGE,  "qv.exe: -x: options are written as switches (qv.exe ATTR --help", as_filled },
        { { "ATTR", "a.txt", "-R" },             STATUS_DONE,   "",     as_filled },
        // -- ends the switches: a name may then begin with - or /
        { { "LIST", "--", "-r" },                STATUS_DONE,   "",     as_filled },
        { { "LIST", "./-r" },                    STATUS_DONE,   "",     as_filled },
        { { "DEL", "--", "-r" },                 STATUS_DONE,   "",     { "a.txt", "b.txt", "d" } },
        { { "LIST", "--", "/C" },                STATUS_FAILED, "/C: no such file or directory", as_filled },
        { { "LIST", "a.txt", "--", "--help" },   STATUS_FAILED, "--help: no such file or directory", as_filled },
        { { "COPY", "--", "-r", "d" },           STATUS_DONE,   "",     as_filled },
        // but a last /M stays the menu's switch
        { { "LIST", "--", "a.txt", "/M" },       STATUS_DONE,   "",     as_filled },
        { { "LIST", "--", "a.txt", "/M", "b.txt" }, STATUS_FAILED, "/M: no such file or directory", as_filled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        // The row "DEL -- -r" removes a file that later rows expect, so every row starts from a
        // fresh folder.
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        // Only the first line is compared, and only its beginning. With no newline, find gives
        // npos and substr keeps the whole text.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')).rfind(c.err, 0), 0u) << o.err;
        if (c.err[0] == '\0') {
            EXPECT_EQ(o.err, "");
        }
        if (c.status == STATUS_USAGE) {
            EXPECT_EQ(o.out, "");
        }
        EXPECT_EQ(names(), c.names);
        // names() shows the top folder alone, so d is looked into separately: it must hold
        // something after the one row that copies into it and stay empty after the others.
        EXPECT_EQ(names("d").empty(), c.args != Words({ "COPY", "--", "-r", "d" }));
    }
}

TEST_F(ShellPrompt, HelpAnywhereBeforeDoubleDashIsTheHelpOfTheFunctionTyped) {
    // This relies on the function numbers running without gaps from FUNC_ATTR to FUNC_UP; a
    // function numbered outside that range would not be tested.
    for (int function = FUNC_ATTR; function <= FUNC_UP; function++) {
        std::string keyword = function_row(function).keyword;
        SCOPED_TRACE(keyword);
        Outcome o = run({ keyword, "--help" });
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out.rfind("usage: qv.exe " + keyword + " ", 0), 0u) << o.out;
        EXPECT_EQ(o.out, run({ "--help", keyword }).out);
        // its switches in the order of its usage line
        std::string usage = o.out.substr(0, o.out.find('\n')), in_usage, listed;
        // Collects the letter behind each "[/". The LIST usage "[/S] [/P[:0]] [/L] [/B]" gives
        // SPLB; "[:0]" is passed over because no slash follows its bracket.
        for (size_t at = usage.find("[/"); at != std::string::npos; at = usage.find("[/", at + 1)) in_usage += usage[at + 2];
        std::istringstream lines(o.out);
        // Lines that describe a switch start with two spaces and a slash, which puts the letter at
        // index 3. Comparing the two strings catches a switch that is missing, extra or out of
        // order.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  /", 0) == 0) listed += line[3];
        EXPECT_EQ(listed, in_usage) << o.out;
    }
    struct Case {
        Words args;
        const char* first_line;
    };
    // A request for help wins over words that would be refused by themselves, such as -v or /Q,
    // whether they come before or after it.
    const Case cases[] = {
        { { "LIST", "--help" },               "usage: qv.exe LIST files" },
        { { "search", "/?" },                 "usage: qv.exe SEARCH files" },
        { { "DEL", "a.txt", "-h" },           "usage: qv.exe DEL files" },
        { { "COPY", "a.txt", "/?", "-v" },    "usage: qv.exe COPY files target" },
        { { "KILL", "d", "--help", "/Q" },    "usage: qv.exe KILL dirs" },
        { { "--help" },                       "usage: qv.exe FUNCTION" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        refill();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out.rfind(c.first_line, 0), 0u) << o.out;
        EXPECT_EQ(o.err, "");
        // The DEL, COPY and KILL rows name real files or folders, so unchanged names prove that
        // asking for help did no work.
        EXPECT_EQ(names(), (Words{ "-r", "a.txt", "b.txt", "d" }));
    }
}

TEST_F(ShellPrompt, UsageErrorShowsTheUsageOfTheFunctionTyped) {
    struct Case {
        Words args;
        const char* err;
    };
    const Case cases[] = {
        { { "COPY", "a.txt" },       "qv.exe: COPY needs the files and a target\nusage: qv.exe COPY files target [/S] [/V] [/Y] [/N]\n" },
        { { "list", "a.txt", "/Y" }, "qv.exe: /Y: LIST has no switch Y\nusage: qv.exe LIST files [/S] [/P[:0]] [/L] [/B]\n" },
        { { "REN", "a.txt", "-n", "b.txt" },
          "qv.exe: -n: options are written as switches (qv.exe REN --help lists them); a name that begins with - "
          "is written ./-n\nusage: qv.exe REN old new\n" },
        { { "REN", "c.bak", "" },    "qv.exe: an empty word on the command line\nusage: qv.exe REN old new\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_USAGE);
        // The whole of standard error is compared here, so any change to a usage line or to the
        // wording of a reason must be made in this table too.
        EXPECT_EQ(o.err, c.err);
    }
    // all ten only when the function is not known
    for (const Words& args : { Words{ "FORMAT", "c:" }, Words{ "", "REN", "a", "b" } }) {
        SCOPED_TRACE(command_text(args));
        Outcome o = run(args);
        EXPECT_EQ(o.status, STATUS_USAGE);
        // The names joined by | stand for the general usage. An empty first word brings it up as
        // well, although REN follows, because the function is looked for in that first place.
        EXPECT_NE(o.err.find("ATTR|COPY|DEL"), std::string::npos) << o.err;
    }
}

TEST_F(ShellPrompt, NoHelpOrUsageLineIsWiderThanEightyColumns) {
    std::vector<Words> lines{ { "--help" }, { "FORMAT" } };
    for (int function = FUNC_ATTR; function <= FUNC_UP; function++) {
        lines.push_back({ function_row(function).keyword, "--help" });
        // The bare keyword brings out what the function says when it gets no operands; the status
        // is not checked, so the width rule holds whatever the outcome.
        lines.push_back({ function_row(function).keyword });
    }
    for (const Words& args : lines) {
        SCOPED_TRACE(args[0]);
        Outcome o = run(args);
        // The two outputs are joined without a break, so standard output must end in a newline, or
        // its last line would be measured together with the first error line.
        std::istringstream text(o.out + o.err);
        for (std::string line; std::getline(text, line);) EXPECT_LE(line.size(), 80u) << line;
        // the menu's own switch is no business of a user at a prompt
        EXPECT_EQ(o.out.find("/M"), std::string::npos) << o.out;
    }
}

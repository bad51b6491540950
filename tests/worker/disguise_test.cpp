// Names that would disguise themselves on the terminal, as every line shows them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/progress.h"

namespace {

// One name as it stands on disk and the text expected for it on the terminal. The name is used as
// a file name, so it can hold no slash and no NUL byte.
struct NameCase {
    const char* what;
    std::string name;
    std::string shown;
};

// A character that hides or reorders text is shown as its U+ number in angle brackets, with at
// least four hexadecimal digits, so the tag takes five; control bytes take the caret form. The
// last row must come through unchanged: U+2027, U+00AE and U+2065 sit right beside escaped
// characters, such as U+2028 and U+00AD, and catch a range drawn too wide.
const NameCase name_cases[] = {
    { "right-to-left override",       "invoice\u202efdp.exe",  "invoice<U+202E>fdp.exe"      },
    { "isolates",                     "a\u2066b\u2069c",       "a<U+2066>b<U+2069>c"         },
    { "embedding and its pop",        "a\u202ab\u202cc",       "a<U+202A>b<U+202C>c"         },
    { "zero width space and joiner",  "pay\u200bpal\u200d",    "pay<U+200B>pal<U+200D>"      },
    { "direction marks",              "\u200e\u200f\u061cx",   "<U+200E><U+200F><U+061C>x"   },
    { "word joiner and invisibles",   "a\u2060\u2064b",        "a<U+2060><U+2064>b"          },
    { "byte order mark",              "\ufeffname",            "<U+FEFF>name"                },
    { "line and paragraph separator", "a\u2028b\u2029c",       "a<U+2028>b<U+2029>c"         },
    { "soft hyphen",                  "pdf\u00adexe",          "pdf<U+00AD>exe"              },
    { "a tag, past the first plane",  "a\U000E0041b",          "a<U+E0041>b"                 },
    { "beside a control byte",        "a\x1b\u202e\x7f",       "a^[<U+202E>^?"               },
    { "their neighbours stay",        "caf\u00e9\u2027\u00ae\u2065", "caf\u00e9\u2027\u00ae\u2065" },
};

// What progress_start and progress_end write to a terminal on standard error, with name.
std::string progress_bytes(const std::string& name) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The returned text holds no progress line, so the caller's search fails and prints it as the
    // reason.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    int saved = dup(STDERR_FILENO);
    dup2(terminal, STDERR_FILENO);
    progress_start("copying", name, PROGRESS_LEAST);
    progress_end();
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Bytes already written stay readable from the master. With standard error restored, this was
    // the helper's last descriptor on the terminal side.
    close(terminal);
    std::string bytes;
    char chunk[4096];
    pollfd ready{ master, POLLIN, 0 };
    // Waits up to five seconds for the first bytes, then not at all, so the loop ends once nothing
    // is left; a hang-up without POLLIN ends it too.
    for (int wait_ms = 5000; poll(&ready, 1, wait_ms) > 0 && (ready.revents & POLLIN); wait_ms = 0) {
        ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        bytes.append(chunk, size_t(got));
    }
    close(master);
    return bytes;
}

}  // namespace

class DisguisedNames : public Sandbox {
protected:
    RunOptions utf8() {
        RunOptions options;
        options.env = { { "LC_ALL", "C.UTF-8" } };
        return options;
    }
};

TEST_F(DisguisedNames, ItemsAndErrorsShowThemEscaped) {
    for (const NameCase& c : name_cases) {
        SCOPED_TRACE(c.what);
        refill();
        write(c.name, "x");
        // One name exists and one doesn't, so a single run shows the escapes in the list and in
        // the error line.
        Outcome outcome = run({ "ATTR", c.name, "gone-" + c.name }, utf8());
        EXPECT_EQ(outcome.out, "---  " + c.shown + "\n1 file listed, 1 failed\n");
        EXPECT_EQ(outcome.err, "gone-" + c.shown + ": no such file or directory\n");
    }
}

TEST_F(DisguisedNames, QuestionsShowThemEscaped) {
    escape_set_utf8(true);
    for (const NameCase& c : name_cases) {
        SCOPED_TRACE(c.what);
        refill();
        write(c.name, "new");
        make_dir("d");
        write("d/" + c.name, "old");
        // The file of that name already in d is what makes COPY ask.
        call({ "COPY", c.name, "d" }, "N");
        EXPECT_EQ(ask_last_question(), "Replace d/" + c.shown + " (Y/N/A)?");
    }
    escape_set_utf8(false);
}

TEST_F(DisguisedNames, TheProgressLineShowsThemEscaped) {
    escape_set_utf8(true);
    for (const NameCase& c : name_cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = progress_bytes(c.name);
        EXPECT_NE(bytes.find("copying " + c.shown + "  0%"), std::string::npos) << bytes;
    }
    escape_set_utf8(false);
}

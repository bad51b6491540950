#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>
#include "platform/keys.h"
#include "platform/profile.h"

// term.h defines a macro for every capability name, so it comes last.
#include <term.h>

namespace {

struct Decoded {
    int used;
    KeyCode key;
};

Decoded decode(const std::string& bytes) {
    KeyCode key = -999;
    int used = keys_decode(bytes.data(), int(bytes.size()), &key);
    return { used, key };
}

// The decoder with the keys of term's entry (null: $TERM); returns as keys_init.
int keys_for(const char* term) {
    static Profile profile;
    profile_load(term, 0, &profile);
    return keys_init(&profile);
}

int unknown_length(const std::string& bytes) {
    return keys_unknown_length(bytes.data(), int(bytes.size()));
}

struct KeyCase {
    const char* name;
    std::string bytes;
    KeyCode key;
};

void expect_whole_keys(const KeyCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.used, int(c.bytes.size()));
        EXPECT_EQ(d.key, c.key);
    }
}

}  // namespace

// One row of each family of the built-in table; the rest of each family is checked against
// the terminals' own entries below.
TEST(Keys, OneSequenceOfEachTerminalFamily) {
    const KeyCase cases[] = {
        { "cursor key, normal mode",      "\x1b[A",   KEY_UP },
        { "cursor key, application mode", "\x1bOD",   KEY_LEFT },
        { "xterm Home, normal mode",      "\x1b[H",   KEY_HOME },
        { "VT220 Find is Home",           "\x1b[1~",  KEY_HOME },
        { "PF1 is F1",                    "\x1bOP",   KEY_F1 },
        { "F6 after the gap at 16~",      "\x1b[17~", KEY_F6 },
        { "F11, not F10's code + 1",      "\x1b[23~", 633 },
        { "Shift-Tab",                    "\x1b[Z",   515 },
        { "rxvt Home",                    "\x1b[7~",  KEY_HOME },
        { "rxvt Shift-Up is Up",          "\x1b[a",   KEY_UP },
        { "rxvt Ctrl-Left",               "\x1bOd",   KEY_CTRL_LEFT },
        { "Linux console F1",             "\x1b[[A",  KEY_F1 },
        { "keypad 7, application mode",   "\x1bOw",   '7' },
        { "keypad Enter",                 "\x1bOM",   KEY_ENTER },
        { "st Del without keypad mode",   "\x1b[P",   KEY_DEL },
        { "st Ins without keypad mode",   "\x1b[4h",  KEY_INS },
    };
    expect_whole_keys(cases, std::size(cases));
}

TEST(Keys, ModifierFormsGiveThePcKeys) {
    const KeyCase cases[] = {
        { "Ctrl-Left",             "\x1b[1;5D",  615 },
        { "Ctrl-Right",            "\x1b[1;5C",  616 },
        { "Ctrl-End",              "\x1b[1;5F",  617 },
        { "Ctrl-Home",             "\x1b[1;5H",  619 },
        { "Ctrl-PgUp",             "\x1b[5;5~",  632 },
        { "Ctrl-PgDn",             "\x1b[6;5~",  618 },
        { "Ctrl-Shift-Left",       "\x1b[1;6D",  615 },
        { "Shift-Up is Up",        "\x1b[1;2A",  KEY_UP },
        { "Ctrl-Up is Up",         "\x1b[1;5A",  KEY_UP },
        { "Alt-Left is Left",      "\x1b[1;3D",  KEY_LEFT },
        { "Shift-Del is Del",      "\x1b[3;2~",  KEY_DEL },
        { "Shift-F1",              "\x1b[1;2P",  584 },
        { "Ctrl-F4",               "\x1b[1;5S",  597 },
        { "Ctrl-F5",               "\x1b[15;5~", 598 },
        { "Alt-F10",               "\x1b[21;3~", 613 },
        { "Shift-F12",             "\x1b[24;2~", 636 },
        { "Ctrl-Alt-F1 is Alt-F1", "\x1b[1;7P",  604 },
        { "Meta-F1 is Alt-F1",     "\x1b[1;9P",  604 },
        // also a cursor report from row 1, which no key's answer can be told from
        { "Ctrl-F3",               "\x1b[1;5R",  596 },
    };
    expect_whole_keys(cases, std::size(cases));
}

TEST(Keys, OrdinaryKeysAreTheirCodes) {
    const KeyCase cases[] = {
        { "CR is Enter",          "\r",               KEY_ENTER },
        { "LF",                   "\n",               10 },
        { "Tab",                  "\t",               KEY_TAB },
        { "DEL is Backspace",     "\x7f",             KEY_BACKSPACE },
        { "BS is Backspace",      "\x08",             KEY_BACKSPACE },
        { "Ctrl-C",               "\x03",             KEY_CTRL_C },
        { "Ctrl-Z",               "\x1a",             26 },
        { "Ctrl-@ is extended",   std::string(1, 0),  503 },
        { "letter",               "q",                'q' },
        { "blank",                " ",                ' ' },
        { "tilde",                "~",                '~' },
    };
    expect_whole_keys(cases, std::size(cases));
}

TEST(Keys, Utf8CharactersGiveTheirCodePageCodes) {
    const KeyCase cases[] = {
        { "e acute",         "\xc3\xa9",     130 },
        { "u umlaut",        "\xc3\xbc",     129 },
        { "pound",           "\xc2\xa3",     156 },
        { "no-break space",  "\xc2\xa0",     255 },
        { "light line",      "\xe2\x94\x80", 196 },
        { "light shade",     "\xe2\x96\x91", 176 },
        { "pi",              "\xcf\x80",     227 },
    };
    expect_whole_keys(cases, std::size(cases));
}

TEST(Keys, SplitSequenceWaitsForRest) {
    const KeyCase cases[] = {
        { "F5",               "\x1b[15~",     KEY_F5 },
        { "application F1",   "\x1bOP",       KEY_F1 },
        { "Linux console F3", "\x1b[[C",      KEY_F3 },
        { "Ctrl-Left",        "\x1b[1;5D",    615 },
        { "Ctrl-F5",          "\x1b[15;5~",   598 },
        { "rxvt Shift-Ins",   "\x1b[2$",      KEY_INS },
        { "e acute",          "\xc3\xa9",     130 },
        { "light line",       "\xe2\x94\x80", 196 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t n = 1; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(decode(c.bytes.substr(0, n)).used, 0);
        }
        Decoded whole = decode(c.bytes);
        EXPECT_EQ(whole.used, int(c.bytes.size()));
        EXPECT_EQ(whole.key, c.key);
    }
}

TEST(Keys, LoneEscWaitsForTheReadTimeout) {
    EXPECT_EQ(decode("\x1b").used, 0);
}

TEST(Keys, EscBeforeEscIsEscAlone) {
    Decoded d = decode("\x1b\x1b");
    EXPECT_EQ(d.used, 1);
    EXPECT_EQ(d.key, KEY_ESC);
    d = decode("\x1b\x1b[A");
    EXPECT_EQ(d.used, 1);
    EXPECT_EQ(d.key, KEY_ESC);
    EXPECT_EQ(unknown_length("\x1b\x1b"), 1);
}

// Decoding a whole read key by key gives every key in turn.
TEST(Keys, KeysInOneReadComeOneAtATime) {
    using namespace std::string_literals;
    // a NUL (Ctrl-@) is one key of its own, whatever follows it
    const std::string read = "\x1b[A\x1bOP\x1b[15~x\xc3\xa9\x1b[1;5D\r\x7f\x1b[[B\0\x03\0y\x1b"s;
    const KeyCode expected[] = { KEY_UP, KEY_F1, KEY_F5, 'x', 130, 615, KEY_ENTER,
                                 KEY_BACKSPACE, KEY_F2, KEY_NUL, KEY_CTRL_C, KEY_NUL, 'y' };
    size_t at = 0;
    for (KeyCode want : expected) {
        SCOPED_TRACE(want);
        Decoded d = decode(read.substr(at));
        ASSERT_GT(d.used, 0);
        EXPECT_EQ(d.key, want);
        at += size_t(d.used);
    }
    EXPECT_EQ(decode(read.substr(at)).used, 0);   // the Esc at the end waits
}

// An unknown sequence is dropped whole: the key behind it decodes as itself.
TEST(Keys, UnknownSequenceIsDroppedWhole) {
    struct Case { const char* name; std::string bytes; int length; };
    const Case cases[] = {
        { "CSI with no row",        "\x1b[99~",         5 },
        { "bracketed paste start",  "\x1b[200~",        6 },
        { "mouse report",           "\x1b[<0;12;5M",    10 },
        { "CSI with intermediate",  "\x1b[2 q",         5 },
        { "modifier on no key",     "\x1b[1;5Y",        6 },
        { "modifier on keypad =",   "\x1b[1;5X",        6 },
        { "modifier on a gap",      "\x1b[16;5~",       7 },
        { "modifier out of range",  "\x1b[1;17A",       7 },
        { "too many parameters",    "\x1b[1;5;2D",      8 },
        { "SS3 with no row",        "\x1bOZ",           3 },
        { "Linux form with no row", "\x1b[[Z",          4 },
        { "Alt-x",                  "\x1bx",            2 },
        { "Alt-Enter",              "\x1b\r",           2 },
        { "euro sign",              "\xe2\x82\xac",     3 },
        { "emoji",                  "\xf0\x9f\x98\x80", 4 },
        { "glyph of a control code", "\xe2\x86\x90",    3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string read = c.bytes + "a";
        EXPECT_EQ(decode(read).used, -1);
        ASSERT_EQ(unknown_length(read), c.length);
        Decoded next = decode(read.substr(size_t(c.length)));
        EXPECT_EQ(next.used, 1);
        EXPECT_EQ(next.key, 'a');
    }
}

// A sequence broken off by a byte that can't belong to it is dropped up to that byte, so
// a key that starts there is not lost.
TEST(Keys, BrokenSequenceLeavesTheNextKey) {
    const std::string cases[] = { "\x1b[1", "\x1b[", "\x1bO", "\x1b[[" };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.substr(1));
        const std::string read = broken + "\x1b[B";
        EXPECT_EQ(decode(read).used, -1);
        ASSERT_EQ(unknown_length(read), int(broken.size()));
        EXPECT_EQ(decode(read.substr(broken.size())).key, KEY_DOWN);
    }
}

// A CSI sequence of any length is one sequence: it waits for its final byte up to the bound.
TEST(Keys, LongCsiWaitsForItsFinalByteUpToTheBound) {
    const std::string params = "\x1b[" + std::string(60, '1');
    EXPECT_EQ(decode(params).used, 0);
    EXPECT_EQ(decode(params + "c").used, -1);
    EXPECT_EQ(unknown_length(params + "ca"), int(params.size()) + 1);
    const std::string at_bound = "\x1b[" + std::string(KEYS_REPORT_MAX - 2, '1');
    EXPECT_EQ(decode(at_bound).used, -1);
    EXPECT_EQ(unknown_length(at_bound), KEYS_REPORT_MAX);
}

// What a read gives: a key, or a paste (key KEY_PASTE) with its text.
struct Given {
    KeyCode key;
    std::string paste;
    bool operator==(const Given&) const = default;
};

void PrintTo(const Given& g, std::ostream* os) {
    if (g.key == KEY_PASTE) *os << "paste \"" << g.paste << "\"";
    else *os << "key " << g.key;
}

// What reads give, as the console reads them; an empty read stands for a pause in which no
// byte came for as long as keys_input_wait_ms asked.
std::vector<Given> given_by(const std::vector<std::string>& reads) {
    KeyInput in;
    std::vector<Given> given;
    KeyCode key = 0;
    auto note = [&](int what) {
        if (what == KEYS_INPUT_KEY) given.push_back({ key, "" });
        if (what == KEYS_INPUT_PASTE) given.push_back({ KEY_PASTE, in.pasted });
        return what != KEYS_INPUT_NONE;
    };
    for (const std::string& read : reads) {
        if (read.empty()) note(keys_input_pause(&in, &key));
        else keys_input_add(&in, read.data(), int(read.size()));
        while (note(keys_input_next(&in, &key))) {}
    }
    return given;
}

std::vector<KeyCode> keys_of(const std::vector<std::string>& reads) {
    std::vector<KeyCode> keys;
    for (const Given& g : given_by(reads)) keys.push_back(g.key);
    return keys;
}

// Replies to queries that a shell or an earlier program made, arriving late at the menu:
// none of their bytes is a key, however a read splits them.
TEST(KeyInput, TerminalReportsGiveNoKeys) {
    struct Case { const char* name; std::string report; };
    const Case cases[] = {
        { "OSC 11 colour, BEL",  "\x1b]11;rgb:ffff/ffff/dddd\x07" },
        { "OSC 11 colour, ST",   "\x1b]11;rgb:0000/0000/0000\x1b\\" },
        { "OSC 52 clipboard",    "\x1b]52;c;Y29weSBtZQ==\x07" },
        { "DCS XTVERSION",       "\x1bP>|XTerm(390)\x1b\\" },
        { "DCS XTGETTCAP",       "\x1bP1+r636f6c6f7273=323536\x1b\\" },
        { "DA1, 38 bytes",       "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29c" },
        { "DA2",                 "\x1b[>41;390;0c" },
        { "CPR",                 "\x1b[24;80R" },
        { "DECRPM",              "\x1b[?2004;2$y" },
        { "SOS",                 "\x1bXstart of string\x1b\\" },
        { "PM",                  "\x1b^privacy message\x1b\\" },
        { "APC",                 "\x1b_application command\x1b\\" },
    };
    ASSERT_EQ(std::string(cases[5].report).size(), 38u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string read = c.report + "l";
        for (size_t split = 1; split < read.size(); ++split) {
            SCOPED_TRACE(split);
            EXPECT_EQ(keys_of({ read.substr(0, split), read.substr(split) }), std::vector<KeyCode>{ 'l' });
        }
    }
}

// A string that has not ended when the pause comes ends there: an Alt key typed as the
// start of one does not swallow the keys after it.
TEST(KeyInput, UnendedStringEndsAtAPause) {
    const std::string cases[] = { "\x1b]11;rgb:ff", "\x1b]", "\x1bP", "\x1b_", "\x1b]2;title\x1b" };
    for (const auto& start : cases) {
        SCOPED_TRACE(start.substr(1));
        EXPECT_EQ(keys_of({ start, "", "c" }), std::vector<KeyCode>{ 'c' });
    }
    EXPECT_EQ(keys_of({ "\x1b", "" }), std::vector<KeyCode>{ KEY_ESC });
    EXPECT_EQ(keys_of({ "\x1b", "", "\x1b[A" }), (std::vector<KeyCode>{ KEY_ESC, KEY_UP }));
}

// A report longer than the bound ends there, and the rest of it that follows in the same
// burst is dropped up to its end, wherever a read splits the end.
TEST(KeyInput, ReportPastTheBoundIsDroppedToItsEnd) {
    const std::string body(KEYS_REPORT_MAX + 3000, 'c');
    struct Case { const char* name; std::string report; };
    const Case cases[] = {
        { "OSC ended by BEL", "\x1b]52;c;" + body + "\x07" },
        { "DCS ended by ST",  "\x1bP" + body + "\x1b\\" },
        { "CSI",              "\x1b[" + std::string(KEYS_REPORT_MAX + 3000, '1') + "c" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string read = c.report + "m";
        for (size_t split : { size_t(256), size_t(KEYS_REPORT_MAX), read.size() - 3, read.size() - 2 }) {
            SCOPED_TRACE(split);
            std::vector<std::string> reads;
            for (size_t at = 0; at < split; at += 256) reads.push_back(read.substr(at, std::min<size_t>(256, split - at)));
            reads.push_back(read.substr(split));
            EXPECT_EQ(keys_of(reads), std::vector<KeyCode>{ 'm' });
        }
    }
    // a cut report whose end never comes ends with its burst
    EXPECT_EQ(keys_of({ "\x1b]" + body, "", "m" }), std::vector<KeyCode>{ 'm' });
}

// Pastes as xterm marks them, in bracketed paste mode.
class KeysPaste : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(keys_for("xterm-256color"), 0); }
    void TearDown() override { keys_for("no-such-terminal"); }
    static std::string marked(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }
    static Given paste(const std::string& text) { return { KEY_PASTE, text }; }
};

// A paste is one event with its text, however the reads split it; the keys after it are keys.
TEST_F(KeysPaste, APasteIsOneEventWithItsText) {
    struct Case { const char* name; std::string text; std::string codes; };
    const Case cases[] = {
        { "empty",                  "",                        "" },
        { "one line",               "notes.txt",               "notes.txt" },
        { "several lines",          "Delete notes\r\nelete\n", "Delete notes\r\nelete\n" },
        { "tabs and controls",      "a\tb\x01" "c\x1b" "d\r",  "a\tb\x01" "c\x1b" "d\r" },
        { "code page characters",   "r\xc3\xa9sum\xc3\xa9",    "r\x82sum\x82" },
        { "no code, invalid UTF-8", "\xe2\x82\xac-\xff",       std::string("\0-\0", 3) },
        { "a key's sequence",       "\x1b[A\x1bOP",            "\x1b[A\x1bOP" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string read = marked(c.text) + "q";
        const std::vector<Given> want = { paste(c.codes), { 'q', "" } };
        EXPECT_EQ(given_by({ read }), want);
        for (size_t split = 1; split < read.size(); ++split) {
            SCOPED_TRACE(split);
            EXPECT_EQ(given_by({ read.substr(0, split), read.substr(split) }), want);
        }
    }
}

// No end mark: the paste ends when no byte has come for a second, with what came; after
// the bound, the rest is dropped up to the end mark, or to the end of the burst.
TEST_F(KeysPaste, APasteEndsAtItsBound) {
    KeyInput open;
    KeyCode key = 0;
    keys_input_add(&open, "\x1b[200~a", 7);
    EXPECT_EQ(keys_input_next(&open, &key), KEYS_INPUT_NONE);
    EXPECT_EQ(keys_input_wait_ms(&open), PASTE_WAIT_MS);
    EXPECT_EQ(given_by({ "\x1b[200~half a line\x1b[20", "", "q" }), (std::vector<Given>{ paste("half a line"), { 'q', "" } }));
    const std::string big(PASTE_TEXT_MAX + 5000, 'x');
    const std::string kept(PASTE_TEXT_MAX, 'x');
    std::vector<std::string> reads;
    const std::string read = marked(big) + "q";
    for (size_t at = 0; at < read.size(); at += 4096) reads.push_back(read.substr(at, 4096));
    EXPECT_EQ(given_by(reads), (std::vector<Given>{ paste(kept), { 'q', "" } }));
    EXPECT_EQ(given_by({ "\x1b[200~" + big, "", "q" }), (std::vector<Given>{ paste(kept), { 'q', "" } }));
}

// Where the terminal keeps no paste apart (it addresses no cursor the ANSI way), the marks are
// an unknown sequence and the text is keys, as a terminal never asked for the mode sends it.
TEST_F(KeysPaste, WithoutTheEntrysMarksAPasteIsKeys) {
    keys_for("dumb");
    EXPECT_EQ(keys_of({ marked("ab") }), (std::vector<KeyCode>{ 'a', 'b' }));
    keys_for("xterm-256color");
    EXPECT_EQ(keys_of({ "\x1b", "" }), std::vector<KeyCode>{ KEY_ESC });
}

TEST(Keys, InvalidUtf8IsDroppedOneByte) {
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        { "lone continuation byte",  "\x80" },
        { "overlong slash",          "\xc0\xaf" },
        { "overlong three bytes",    "\xe0\x80\xaf" },
        { "surrogate",               "\xed\xa0\x80" },
        { "past U+10FFFF",           "\xf4\x90\x80\x80" },
        { "lead byte F5",            "\xf5\x80\x80\x80" },
        { "lead byte FF",            "\xff" },
        { "lead then ASCII",         "\xc3" "A" },
        { "cut short by Esc",        "\xe2\x94\x1b[A" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.bytes).used, -1);
        EXPECT_EQ(unknown_length(c.bytes), 1);
    }
}

// Every input of up to three bytes, with Esc first for the longer ones: the decoder never
// claims more bytes than it was given, sets a key it returns, and an unknown sequence
// always has a length to drop.
TEST(Keys, NoInputLeadsOutOfBounds) {
    auto check = [](const char* bytes, int len) {
        KeyCode key = -999;
        int used = keys_decode(bytes, len, &key);
        ASSERT_LE(used, len);
        ASSERT_GE(used, -1);
        if (used > 0) {
            ASSERT_TRUE((key >= 0 && key < 256) || (key > KEY_EXTENDED && key < 756)) << key;
        }
        if (used == -1) {
            int drop = keys_unknown_length(bytes, len);
            ASSERT_GE(drop, 1);
            ASSERT_LE(drop, len);
        }
    };
    for (int a = 0; a < 256; ++a) {
        const char one[] = { char(a) };
        check(one, 1);
        for (int b = 0; b < 256; ++b) {
            const char two[] = { char(a), char(b) };
            const char three[] = { '\x1b', char(a), char(b) };
            check(two, 2);
            check(three, 3);
        }
    }
}

// The terminal's own sequences, from its terminfo entry.
class KeysTerminfo : public ::testing::Test {
protected:
    // Later tests see only the built-in rows.
    void TearDown() override { keys_for("no-such-terminal"); }

    // The capability as terminfo has it for term, without touching the decoder's rows.
    static std::string capability(const char* term, const char* name) {
        TERMINAL* before = cur_term;
        int error = 0;
        std::string value;
        if (setupterm(term, STDOUT_FILENO, &error) == 0) {
            const char* s = tigetstr(name);
            if (s != nullptr && s != reinterpret_cast<const char*>(-1)) value = s;
            del_curterm(set_curterm(before));
        }
        return value;
    }
};

// The keys the entries of the terminals the system names declare are known without those
// entries: a terminal whose entry is missing or wrong still gives the PC's keys.
TEST_F(KeysTerminfo, BuiltInRowsKnowTheKeysOfTheNamedTerminals) {
    struct Capability { const char* name; KeyCode key; };
    const Capability keys[] = {
        { "kf1", KEY_F1 }, { "kf2", KEY_F2 }, { "kf3", KEY_F3 }, { "kf4", KEY_F4 }, { "kf5", KEY_F5 },
        { "kf6", KEY_F6 }, { "kf7", KEY_F7 }, { "kf8", KEY_F8 }, { "kf9", KEY_F9 }, { "kf10", KEY_F10 },
        { "kf11", 633 }, { "kf12", 634 },
        { "khome", KEY_HOME }, { "kend", KEY_END }, { "kpp", KEY_PGUP }, { "knp", KEY_PGDN },
        { "kich1", KEY_INS }, { "kdch1", KEY_DEL },
        { "kcuu1", KEY_UP }, { "kcud1", KEY_DOWN }, { "kcub1", KEY_LEFT }, { "kcuf1", KEY_RIGHT },
        { "kcbt", 515 }, { "kent", KEY_ENTER },
    };
    // vt100's F5-F10 are the keypad's digits, and the Linux console's Shift-Tab is Alt-Tab
    // elsewhere: neither can be told without the entry.
    const char* const terminals[] = { "xterm-256color", "screen", "tmux-256color", "vt220", "rxvt-unicode", "linux" };
    keys_for("no-such-terminal");
    for (const char* term : terminals) {
        SCOPED_TRACE(term);
        int declared = 0;
        for (const auto& cap : keys) {
            const std::string bytes = capability(term, cap.name);
            if (bytes.empty() || bytes[0] != '\x1b') continue;
            if (std::string(term) == "linux" && std::string(cap.name) == "kcbt") continue;
            SCOPED_TRACE(cap.name);
            ++declared;
            Decoded d = decode(bytes);
            EXPECT_EQ(d.used, int(bytes.size()));
            EXPECT_EQ(d.key, cap.key);
        }
        if (declared == 0) ADD_FAILURE() << "no terminfo entry for " << term;
    }
}

TEST_F(KeysTerminfo, XtermF1DecodesToF1) {
    ASSERT_EQ(keys_for("xterm-256color"), 0);
    const std::string kf1 = capability("xterm-256color", "kf1");
    ASSERT_FALSE(kf1.empty());
    Decoded d = decode(kf1);
    EXPECT_EQ(d.used, int(kf1.size()));
    EXPECT_EQ(d.key, KEY_F1);
}

// vt52 sends Esc and a bare letter, which no built-in row knows.
TEST_F(KeysTerminfo, TerminalRowsAddToBuiltIns) {
    EXPECT_EQ(decode("\x1bP").used, 0);   // without the rows, the start of a DCS string
    if (keys_for("vt52") != 0) GTEST_SKIP() << "no vt52 terminfo entry";
    const KeyCase cases[] = {
        { "vt52 F1",       capability("vt52", "kf1"),   KEY_F1 },
        { "vt52 Up",       capability("vt52", "kcuu1"), KEY_UP },
        { "built-in Down", "\x1b[B",                    KEY_DOWN },
        { "built-in F5",   "\x1b[15~",                  KEY_F5 },
    };
    expect_whole_keys(cases, std::size(cases));
    EXPECT_EQ(decode("\x1b").used, 0);
}

TEST_F(KeysTerminfo, UnknownTerminalKeepsBuiltIns) {
    keys_for("vt52");
    EXPECT_EQ(keys_for("no-such-terminal"), -1);
    EXPECT_EQ(decode("\x1bP").used, 0);   // the rows of the earlier terminal are gone
    const KeyCase cases[] = {
        { "Up", "\x1b[A",   KEY_UP },
        { "F1", "\x1bOP",   KEY_F1 },
    };
    expect_whole_keys(cases, std::size(cases));
}

TEST_F(KeysTerminfo, UnsetTermIsUnknown) {
    const char* saved = std::getenv("TERM");
    const std::string term = saved ? saved : "";
    unsetenv("TERM");
    EXPECT_EQ(keys_for(nullptr), -1);
    if (saved) setenv("TERM", term.c_str(), 1);
    EXPECT_EQ(decode("\x1b[A").key, KEY_UP);
}

// A start mark whose rest comes after a pause longer than the Esc pause: from Esc [ 2 0 on the
// decoder waits the paste wait, so the paste is whole; Esc [ 2 waits the Esc pause, and an
// Insert split there within it is Insert.
TEST_F(KeysPaste, AStartMarkSplitFromEscBracket20WaitsThePasteWait) {
    KeyInput in;
    KeyCode key = 0;
    keys_input_add(&in, "\x1b[2", 3);
    EXPECT_EQ(keys_input_next(&in, &key), KEYS_INPUT_NONE);
    EXPECT_EQ(keys_input_wait_ms(&in), KEYS_ESC_WAIT_MS);
    keys_input_add(&in, "0", 1);
    EXPECT_EQ(keys_input_next(&in, &key), KEYS_INPUT_NONE);
    EXPECT_EQ(keys_input_wait_ms(&in), PASTE_WAIT_MS);
    EXPECT_EQ(given_by({ "\x1b[20", "0~c\x1b[201~", "d" }), (std::vector<Given>{ paste("c"), { 'd', "" } }));
    EXPECT_EQ(keys_of({ "\x1b[2", "~" }), std::vector<KeyCode>{ KEY_INS });
    EXPECT_EQ(keys_of({ "\x1b[?64;1;2cy\x1b[P" }), (std::vector<KeyCode>{ 'y', KEY_DEL }));
}

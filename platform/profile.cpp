#include "platform/profile.h"

#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <string>
#include <unistd.h>

#include "common/paste.h"
#include "common/term_padding.h"
#include "platform/key_codes.h"

// term.h defines a macro for every capability name, so it comes after everything else.
#include <term.h>

static_assert(TERMINFO_KEY_COUNT <= PROFILE_KEY_MAX, "the profile has room for every key");

static Profile terminal_profile;

// The capability's string, or null where the entry does not declare it.
static const char* declared(const char* name) {
    const char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

static_assert(PASTE_MARK_MAX < PROFILE_BYTES_MAX, "the profile has room for every paste mark");

// What a terminal takes though its entry does not declare it.
enum {
    FEATURE_CURSOR_STYLE = 1,      // DECSCUSR (Esc [ N SP q), without Ss and Se
    FEATURE_UNDERLINE_UNSEEN = 2,  // an underline cursor in the text's colour, which a
                                   // highlighted field's reversed cells hide: a steady block
                                   // stands for it, the blinking block for insert
};

// The terminals that have a feature, by TERM as a shell pattern.
struct TermFeature {
    const char* pattern;
    int feature;
};

static constexpr TermFeature TERM_FEATURES[] = {
    // rxvt-unicode and kitty set the cursor's style, and their entries say nothing of it
    { "rxvt-unicode*", FEATURE_CURSOR_STYLE | FEATURE_UNDERLINE_UNSEEN },
    { "xterm-kitty",   FEATURE_CURSOR_STYLE },
};

static int has_feature(const char* term, int feature) {
    for (const TermFeature& row : TERM_FEATURES)
        if ((row.feature & feature) && term && fnmatch(row.pattern, term, 0) == 0) return 1;
    return 0;
}

// 1 when the capability, given the parameters, gives exactly the ANSI bytes the writer sends.
static int gives(const char* name, const char* ansi, int p1 = 0, int p2 = 0) {
    const char* s = declared(name);
    if (!s) return 0;
    const char* out = std::strchr(s, '%') ? tiparm(s, p1, p2) : s;
    return out && term_without_padding(out) == ansi;
}

// 1 when the capability holds the ANSI bytes somewhere in it.
static int holds(const char* name, const char* ansi) {
    const char* s = declared(name);
    return s && std::strstr(s, ansi) != nullptr;
}

static void keep(const char* name, ProfileString* to) {
    const char* s = declared(name);
    std::string text = s ? term_without_padding(s) : "";
    to->bytes[0] = '\0';
    if (text.size() < sizeof to->bytes) std::memcpy(to->bytes, text.c_str(), text.size() + 1);
}

// acsc: pairs of a VT100 line-drawing letter and the terminal's byte for it.
static void read_line_drawing(Profile* p) {
    std::memset(p->acs, 0, sizeof p->acs);
    keep("smacs", &p->smacs);
    keep("rmacs", &p->rmacs);
    keep("enacs", &p->enacs);
    const char* pairs = declared("acsc");
    if (!pairs || !p->smacs.bytes[0] || !p->rmacs.bytes[0]) return;
    for (; pairs[0] && pairs[1]; pairs += 2) {
        unsigned char letter = static_cast<unsigned char>(pairs[0]);
        if (letter < 128) p->acs[letter] = pairs[1];
    }
}

static void copy_string(const std::string& text, ProfileString* to) {
    std::memcpy(to->bytes, text.c_str(), text.size() + 1);
}

// The paste marks, by the rule both programs follow.
static void keep_paste(Profile* p, const PasteMarks& m) {
    p->paste = !m.start.empty();
    copy_string(m.on, &p->paste_on);
    copy_string(m.off, &p->paste_off);
    copy_string(m.start, &p->paste_start);
    copy_string(m.end, &p->paste_end);
}

// The keypad's mode: smkx and rmkx where both are declared.
static void read_keypad(Profile* p) {
    keep("smkx", &p->keypad_on);
    keep("rmkx", &p->keypad_off);
    if (p->keypad_on.bytes[0] && p->keypad_off.bytes[0]) return;
    p->keypad_on = p->keypad_off = ProfileString {};
}

// The cursor's style: Ss and Se where the entry declares them, else DECSCUSR where the
// terminal is known to take it (0: the terminal's own style back).
static void read_shape(Profile* p, const char* term) {
    p->shape = gives("Ss", "\x1b[3 q", 3) && declared("Se");
    keep("Se", &p->se);
    copy_string(has_feature(term, FEATURE_UNDERLINE_UNSEEN) ? "\x1b[2 q" : "\x1b[3 q", &p->underline);
    if (p->shape || declared("Ss") || declared("Se") || !has_feature(term, FEATURE_CURSOR_STYLE)) return;
    p->shape = 1;
    copy_string("\x1b[0 q", &p->se);
}

static void read_colours(Profile* p, int no_color) {
    int colours = tigetnum("colors");
    p->colours = 0;
    p->colour_form = PROFILE_COLOUR_NONE;
    if (no_color || colours < 8) return;
    if (gives("setaf", "\x1b[31m", 1) && gives("setab", "\x1b[41m", 1)) {
        p->colour_form = colours >= 16 && gives("setaf", "\x1b[91m", 9) ? PROFILE_COLOUR_BRIGHT
                                                                     : PROFILE_COLOUR_ANSI;
    } else if (gives("setaf", "\x1b[38;5;1m", 1) && gives("setab", "\x1b[48;5;1m", 1)) {
        p->colour_form = PROFILE_COLOUR_INDEXED;
    } else {
        return;
    }
    p->colours = colours;
}

static void read_entry(Profile* p, const char* term, int no_color) {
    p->found = 1;
    p->cup = gives("cup", "\x1b[5;10H", 4, 9);
    p->moves = gives("cuu", "\x1b[7A", 7) && gives("cud", "\x1b[7B", 7) && gives("cuf", "\x1b[7C", 7) &&
               gives("cub", "\x1b[7D", 7);
    p->bce = tigetflag("bce") > 0;
    p->ech = gives("ech", "\x1b[7X", 7);
    p->el = gives("el", "\x1b[K");
    p->ed = gives("ed", "\x1b[J") || gives("clear", "\x1b[H\x1b[J") || gives("clear", "\x1b[H\x1b[2J");
    p->csr = gives("csr", "\x1b[3;21r", 2, 20);
    p->dl = gives("dl", "\x1b[7M", 7);
    p->il = gives("il", "\x1b[7L", 7);
    p->dl1 = gives("dl1", "\x1b[M");
    p->il1 = gives("il1", "\x1b[L");
    p->rev = gives("rev", "\x1b[7m");
    p->bold = gives("bold", "\x1b[1m");
    p->blink = gives("blink", "\x1b[5m");
    p->civis = holds("civis", "\x1b[?25l");
    p->cnorm = holds("cnorm", "\x1b[?25h");
    read_shape(p, term);
    read_colours(p, no_color);
    read_line_drawing(p);
    keep_paste(p, paste_marks_for(declared("BE"), declared("BD"), declared("PS"), declared("PE"), declared("cup")));
    read_keypad(p);
    for (int i = 0; i < TERMINFO_KEY_COUNT; ++i) keep(TERMINFO_KEYS[i].name, &p->keys[i]);
}

// What any terminal that speaks ANSI at all is sure to know.
static void conservative(Profile* p, int no_color) {
    *p = Profile {};
    p->cup = p->moves = p->el = p->ed = 1;
    p->dl = p->il = p->dl1 = p->il1 = 1;
    p->rev = p->bold = p->blink = 1;
    // the cursor is addressed the ANSI way
    keep_paste(p, paste_marks_for(nullptr, nullptr, nullptr, nullptr, "\x1b["));
    if (!no_color) {
        p->colours = 8;
        p->colour_form = PROFILE_COLOUR_ANSI;
    }
}

int profile_load(const char* term, int no_color, Profile* p) {
    if (term && !*term) term = nullptr;
    TERMINAL* before = cur_term;
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != 0) {
        set_curterm(before);
        conservative(p, no_color);
        return -1;
    }
    *p = Profile {};
    read_entry(p, term ? term : std::getenv("TERM"), no_color);
    // Leave whatever terminal others set up as it was, and give back what setupterm took.
    del_curterm(set_curterm(before));
    return 0;
}

const Profile& profile_terminal() { return terminal_profile; }

int profile_read_terminal() {
    return profile_load(std::getenv("TERM"), std::getenv("NO_COLOR") != nullptr, &terminal_profile);
}

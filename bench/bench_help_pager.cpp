// The help pager's cost on a terminal: the bytes the writer sends for one line scroll at
// the viewport's edge and for a page change, with the menu visible beside the help window.
// Headless and in-process: the screen is rendered before every key wait, as display_show does.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "help/pager.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/profile.h"
#include "platform/render.h"
#include "screen/video.h"
#include "shell/menu.h"
#include "shell/search_path.h"
#include "tests/support/screen_fixture.h"

constexpr int TOPIC_LINES = 26;
// Words for lines that differ as help text does, so no row is a near copy of another.
constexpr const char* TOPIC_WORDS[] = {
    "copy", "the", "files", "into", "target", "directory", "each", "name", "is", "kept",
    "a", "pattern", "such", "as", "*.bak", "verify", "with", "/V", "when", "it", "matters",
    "read-only", "are", "refused", "and", "reported", "on", "line", "of", "their", "own",
};

// What the writer sent before a key wait, and the screen it brought the terminal to.
struct KeyWait {
    size_t bytes;
    Frame frame;
};

static Shown shown;
static std::vector<int> key_starts;   // per read: 1 where a key begins (an extended key is two reads)
static size_t reads;
static std::vector<KeyWait> waits;    // waits[k]: before key k, with what key k - 1 changed

static void render_at_key_wait() {
    if (reads >= key_starts.size() || !key_starts[reads++]) return;
    std::string out;
    display_render(&shown, &out);
    waits.push_back({ out.size(), display_frame() });
}

// Scripts the key; returns its number in the script.
static size_t script(KeyCode key) {
    size_t number = size_t(std::count(key_starts.begin(), key_starts.end(), 1));
    console_script_key(key);
    key_starts.push_back(1);
    if (key >= KEY_EXTENDED) key_starts.push_back(0);
    return number;
}

// A scratch folder, made current, with a help file whose COPY topic has TOPIC_LINES lines.
static std::string make_help_dir() {
    char templ[] = "/tmp/qv-bench-pager-XXXXXX";
    if (!mkdtemp(templ) || chdir(templ) != 0) return "";
    std::ofstream file(std::string(templ) + "/qv.hlp");
    file << ">>>\nCOPY - a topic of " << TOPIC_LINES << " lines\n";
    unsigned seed = 1;
    for (int i = 1; i < TOPIC_LINES; ++i) {
        std::string line;
        size_t width = 50 + i * 7 % 19;    // 50 to 68 characters
        for (;;) {
            seed = seed * 1103515245u + 12345u;
            std::string word = TOPIC_WORDS[(seed >> 16) % std::size(TOPIC_WORDS)];
            if (line.size() + 1 + word.size() > width) break;
            line += (line.empty() ? "" : " ") + word;
        }
        file << line << "\n";
    }
    file << ">>>\n";
    return templ;
}

static void print_figure(const char* name, const KeyWait& before, const KeyWait& after) {
    int cells = changed_cells(before.frame, after.frame);
    std::printf("%-42s %6zu bytes %6d cells changed %6.2f bytes a cell\n", name, after.bytes, cells,
                cells ? double(after.bytes) / cells : 0.0);
}

int main() {
    std::string dir = make_help_dir();
    if (dir.empty()) {
        std::fprintf(stderr, "bench_help_pager: could not make a scratch folder\n");
        return 1;
    }
    setenv("PATH", "/nonexistent", 1);
    init_search_dirs();
    display_reset();
    static Profile xterm;
    profile_load("xterm-256color", 0, &xterm);
    render_init(&shown, 1, &xterm);
    normal_attr = ATTR_NORMAL;
    draw_menu_screen();

    size_t help = script(KEY_F1) + 1;
    size_t topic = script('c') + 1;
    size_t inside = script(KEY_DOWN) + 1;
    for (int i = 1; i < 19; ++i) script(KEY_DOWN);
    size_t edge = script(KEY_DOWN) + 1;      // the twentieth Down scrolls the viewport
    size_t back = script(KEY_HOME) + 1;
    size_t page = script(KEY_PGDN) + 1;
    size_t last = script(KEY_ESC);
    console_set_read_hook(render_at_key_wait);
    KeyCode key = 0;
    read_menu_key(&key, -1);
    console_set_read_hook(nullptr);
    std::filesystem::remove_all(dir);
    if (waits.size() != last + 1) {
        std::fprintf(stderr, "bench_help_pager: %zu key waits, not %zu\n", waits.size(), last + 1);
        return 1;
    }

    std::printf("help pager on an 80x25 UTF-8 terminal, the menu beside the help window, "
                "a topic of %d lines\n", TOPIC_LINES);
    std::printf("%-42s %6zu bytes\n", "the menu screen", waits[0].bytes);
    print_figure("F1: the help window and its topic menu", waits[help - 1], waits[help]);
    print_figure("the topic's first page", waits[topic - 1], waits[topic]);
    print_figure("Down inside the page", waits[inside - 1], waits[inside]);
    print_figure("Down at the viewport's edge: a line scroll", waits[edge - 1], waits[edge]);
    print_figure("Home: the first page again", waits[back - 1], waits[back]);
    print_figure("PgDn: a page change", waits[page - 1], waits[page]);
    return 0;
}

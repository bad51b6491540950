// The menu's first screen on each kind of terminal, beside a minimal ncurses program that
// draws the same cells on the same TERM (bench/peer/ncurses_screen.c): bytes until the
// screen stands, in an 80x25 pseudo-terminal in a UTF-8 locale.
#include "bench/peer_screen.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

constexpr int BENCH_QUIET_MS = 100;
constexpr int BENCH_WAIT_MS = 5000;

constexpr const char* BENCH_TERMS[] = {
    "xterm-256color", "screen", "screen-256color", "tmux-256color", "linux", "vt100", "vt220", "rxvt-unicode",
};

static std::vector<std::string> env_for(const char* term) { return { std::string("TERM=") + term, "LANG=C.UTF-8" }; }

// The menu's first screen on term: its bytes (-1: not drawn), and the screen itself.
static long menu_screen(const char* term, const std::string& dir, Screen* shown) {
    Term t;
    long bytes = -1;
    if (term_start(&t, QV_BIN_DIR "/qvmenu", {}, env_for(term), dir.c_str(), 25, 80) == 0 &&
        term_wait(&t, menu_screen_drawn, BENCH_WAIT_MS) == 0 &&
        term_quiet(&t, BENCH_QUIET_MS, BENCH_WAIT_MS) == 0) {
        bytes = term_bytes(&t);
        *shown = screen_of(&t);
    }
    term_stop(&t);
    return bytes;
}

// The peer drawing the same screen on term: its bytes, or -1 when it did not draw it.
static long peer_screen(const char* term, const std::string& dir, const Screen& wanted) {
    std::string file = dir + "/screen.txt";
    write_screen(wanted, file);
    Term t;
    long bytes = -1;
    if (term_start(&t, QV_BIN_DIR "/ncurses_screen", { file }, env_for(term), dir.c_str(), 25, 80) == 0 &&
        term_wait(&t, [&](Term* tt) { return same_screen(screen_of(tt), wanted); }, BENCH_WAIT_MS) == 0 &&
        term_quiet(&t, BENCH_QUIET_MS, BENCH_WAIT_MS) == 0)
        bytes = term_bytes(&t);
    term_stop(&t);
    return bytes;
}

// The bytes qvmenu sends on a terminal of rows x 80 for the key, from its menu screen on; -1
// when it did not show text after it.
static long step_bytes(int rows, const std::string& dir, const char* key, const char* text) {
    Term t;
    long bytes = -1;
    if (term_start(&t, QV_BIN_DIR "/qvmenu", {}, env_for("xterm-256color"), dir.c_str(), rows, 80) == 0 &&
        term_wait_text(&t, -1, PEER_PROMPT_TEXT, BENCH_WAIT_MS) == 0 && term_quiet(&t, BENCH_QUIET_MS, BENCH_WAIT_MS) == 0) {
        long before = term_bytes(&t);
        term_send(&t, key);
        if (term_wait_text(&t, -1, text, BENCH_WAIT_MS) == 0 && term_quiet(&t, BENCH_QUIET_MS, BENCH_WAIT_MS) == 0)
            bytes = term_bytes(&t) - before;
    }
    term_stop(&t);
    return bytes;
}

// C at the menu: on 25 rows the operand prompt and its field; on 24 the same, the view moving
// to the last row with one scroll of the terminal.
static int print_view_move(const std::string& dir) {
    long tall = step_bytes(25, dir, "c", "that you wish to copy from: ");
    long low = step_bytes(24, dir, "c", "that you wish to copy from: ");
    if (tall < 0 || low < 0) return 1;
    std::printf("\nC at the menu, xterm-256color: %ld bytes on 80x25, %ld on 80x24 (the view moves down a row)\n",
                tall, low);
    return 0;
}

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / "qv-bench-terms-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::fprintf(stderr, "bench_terminals: could not make a scratch folder\n");
        return 1;
    }
    std::printf("the menu's first screen, 80x25, UTF-8: bytes until it stands\n");
    std::printf("%-18s %10s %10s %8s\n", "TERM", "qvmenu", "ncurses", "ratio");
    int failed = 0;
    for (const char* term : BENCH_TERMS) {
        Screen shown;
        long menu = menu_screen(term, dir, &shown);
        long peer = menu < 0 ? -1 : peer_screen(term, dir, shown);
        if (menu < 0 || peer < 0) {
            std::printf("%-18s %10s\n", term, menu < 0 ? "no menu" : "the peer did not draw it");
            failed = 1;
            continue;
        }
        std::printf("%-18s %10ld %10ld %8.2f\n", term, menu, peer, double(menu) / double(peer));
    }
    failed |= print_view_move(dir);
    std::filesystem::remove_all(dir);
    return failed;
}

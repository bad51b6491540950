// What the menu costs to start beside a minimal ncurses program that draws the same first
// screen (bench/peer/ncurses_screen.c), on xterm-256color in an 80x25 pseudo-terminal in a
// UTF-8 locale: the time from the start to the last byte of the first screen, and the
// proportional resident size (Pss of /proc/PID/smaps_rollup: a shared page counted in part,
// by the number of processes that map it) read once the screen stands and the program
// waits for a key. The programs run in interleaved pairs, the order turning each pair, so
// that a change of the machine's load falls on both.
//   bench_footprint [OTHER_QVMENU]   also measures another build of qvmenu in each round
#include "bench/peer_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

constexpr int BENCH_PAIRS = 20;
constexpr int BENCH_QUIET_MS = 100;
constexpr int BENCH_WAIT_MS = 5000;
// The goals beside the ncurses program.
constexpr double PSS_GOAL = 0.8;
constexpr double FRAME_GOAL = 0.9;

struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> args;
    std::vector<double> frame_ms;
    std::vector<double> pss_kib;
};

static const std::vector<std::string> BENCH_ENV = { "TERM=xterm-256color", "LANG=C.UTF-8" };

// The Pss of the process in KiB, or -1.
static long pss_kib(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string field;
    long kib = -1;
    while (rollup >> field) {
        if (field == "Pss:") {
            rollup >> kib;
            break;
        }
        rollup.ignore(1 << 20, '\n');
    }
    return kib;
}

// One start of the program until its first screen (wanted, or the menu's when null) stands.
// Returns 0 and adds its figures, or -1. shown gets the screen.
static int measure(Program* p, const std::string& dir, const Screen* wanted, Screen* shown) {
    Term t;
    int result = -1;
    auto drawn = [&](Term* tt) { return wanted ? same_screen(screen_of(tt), *wanted) : menu_screen_drawn(tt); };
    if (term_start(&t, p->path.c_str(), p->args, BENCH_ENV, dir.c_str(), 25, 80) == 0 &&
        term_wait(&t, drawn, BENCH_WAIT_MS) == 0) {
        double frame_ms = double(term_last_output_us(&t)) / 1000.0;
        long pss = term_quiet(&t, BENCH_QUIET_MS, BENCH_WAIT_MS) == 0 ? pss_kib(t.pid) : -1;
        if (pss > 0) {
            p->frame_ms.push_back(frame_ms);
            p->pss_kib.push_back(double(pss));
            if (shown) *shown = screen_of(&t);
            result = 0;
        }
    }
    term_stop(&t);
    return result;
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void print_row(const Program& p, const Program& peer) {
    auto [fmin, fmax] = std::minmax_element(p.frame_ms.begin(), p.frame_ms.end());
    auto [pmin, pmax] = std::minmax_element(p.pss_kib.begin(), p.pss_kib.end());
    std::printf("%-18s %8.0f %8.0f %8.0f %6.2f   %8.2f %8.2f %8.2f %6.2f\n", p.name.c_str(),
                median(p.pss_kib), *pmin, *pmax, median(p.pss_kib) / median(peer.pss_kib),
                median(p.frame_ms), *fmin, *fmax, median(p.frame_ms) / median(peer.frame_ms));
}

int main(int argc, char** argv) {
    std::string dir = (std::filesystem::temp_directory_path() / "qv-bench-footprint-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::fprintf(stderr, "bench_footprint: could not make a scratch folder\n");
        return 1;
    }
    std::string screen_file = dir + "/screen.txt";
    std::vector<Program> programs = { { "qvmenu", QV_BIN_DIR "/qvmenu", {}, {}, {} },
                                      { "ncurses_screen", QV_BIN_DIR "/ncurses_screen", { screen_file }, {}, {} } };
    if (argc > 1) programs.push_back({ "the other qvmenu", argv[1], {}, {}, {} });

    // the peer draws what the menu drew
    Program first = programs[0];
    Screen menu;
    if (measure(&first, dir, nullptr, &menu) != 0) {
        std::fprintf(stderr, "bench_footprint: qvmenu did not draw its first screen\n");
        return 1;
    }
    write_screen(menu, screen_file);

    int failed = 0;
    for (int pair = 0; pair < BENCH_PAIRS && !failed; ++pair) {
        for (size_t k = 0; k < programs.size() && !failed; ++k) {
            size_t i = pair % 2 ? programs.size() - 1 - k : k;
            bool peer = i == 1;
            if (measure(&programs[i], dir, peer ? &menu : nullptr, nullptr) != 0) {
                std::fprintf(stderr, "bench_footprint: %s did not draw the first screen\n", programs[i].name.c_str());
                failed = 1;
            }
        }
    }
    std::filesystem::remove_all(dir);
    if (failed) return 1;

    std::printf("first screen on xterm-256color, 80x25, UTF-8: %d interleaved rounds\n", BENCH_PAIRS);
    if (argc > 1) std::printf("the other qvmenu: %s\n", argv[1]);
    std::printf("%-18s %8s %8s %8s %6s   %8s %8s %8s %6s\n", "program", "Pss KiB", "min", "max", "ratio",
                "frame ms", "min", "max", "ratio");
    for (const Program& p : programs) print_row(p, programs[1]);
    const Program& menu_run = programs[0];
    const Program& peer_run = programs[1];
    double pss = median(menu_run.pss_kib) / median(peer_run.pss_kib);
    double frame = median(menu_run.frame_ms) / median(peer_run.frame_ms);
    std::printf("qvmenu / ncurses: Pss %.2fx (goal at most %.1fx, %s), first screen %.2fx (goal at most %.1fx, %s)\n",
                pss, PSS_GOAL, pss <= PSS_GOAL ? "met" : "missed",
                frame, FRAME_GOAL, frame <= FRAME_GOAL ? "met" : "missed");
    return 0;
}

/*
 * Answers the help and version options on standard output and hands every other command line to
 * menu_main, whose result becomes the exit status.
 */
#include <cstdio>
#include <cstring>

#include "common/version.h"
#include "screen/video.h"
#include "shell/menu.h"

// This is a printf format: its two %d take the columns, then the rows, and a literal percent sign
// would have to be doubled.
static const char USAGE[] =
    "Usage: qvmenu\n"
    "       qvmenu -h | --help | --version\n"
    "\n"
    "A full-screen menu of ten file functions: pick one by its first letter, type\n"
    "its operands, and qvmenu starts qv.exe on them in its place. F1 shows help\n"
    "from qv.hlp, Esc or Ctrl-C leaves. Needs a terminal of at least %d columns\n"
    "and %d rows.\n"
    "\n"
    "  -h, --help  show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Any other command line is ignored. See qvmenu(1) and qv.exe(1).\n";

// The command lines that are answered without the screen; any other is ignored.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(USAGE, DISPLAY_COLS, DISPLAY_VIEW_ROWS);
        // Buffered text may fail only when it is written out, so the flush decides between 0 and
        // 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qvmenu %s\n", VERSION_TEXT);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return menu_main();
}

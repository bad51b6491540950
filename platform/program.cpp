#include "platform/program.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "common/program.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/profile.h"
#include "platform/terminal.h"

static int given_up;         // 1: another program had the terminal; draw nothing more

// Brings the terminal to its own state: screen shown, modes back, the cursor at the
// display's, or with below on a line of its own under the picture.
static void release_terminal(int below);

// A stop or an ending signal can come with the cursor anywhere, in the help window as in
// a field: the shell's next words go under the picture, not over it.
static void release_on_signal(int) { release_terminal(1); }
static void release_on_hangup() { release_terminal(0); }
static void release_at_exit() { release_terminal(0); }

// Memory kept from the start for giving the terminal back once memory has run out.
static constexpr size_t RESERVE_SIZE = 64 << 10;
static char* reserve;

// No exception is thrown for it: the program ends here, the terminal given back first (with
// the reserve freed for what that takes; if even that runs out, with its modes alone).
static void end_out_of_memory() {
    static const char line[] = "qvmenu: out of memory\n";
    if (reserve) {
        delete[] reserve;
        reserve = nullptr;
        release_terminal(1);
    }
    terminal_restore();
    ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    (void)ignored;
    _exit(PROGRAM_OUT_OF_MEMORY);
}

int program_init() {
    std::set_new_handler(end_out_of_memory);
    reserve = new char[RESERVE_SIZE];
    if (terminal_open() != TERMINAL_OK) return TERMINAL_NOT_A_TTY;
    profile_read_terminal();
    if (!profile_terminal().cup) return TERMINAL_NO_CURSOR;
    keys_init(&profile_terminal());
    display_attach_terminal(1);
    display_reset();
    console_attach_terminal(1);
    terminal_set_end_hook(release_on_signal);
    console_set_hangup_hook(release_on_hangup);
    std::atexit(release_at_exit);
    return 0;
}

// Raw mode is entered with the first picture (and again after a stop), so a terminal in
// raw mode is one that still has to be given back.
static void release_terminal(int below) {
    if (!terminal_is_raw()) {
        terminal_flush();
        return;
    }
    if (!given_up) {
        display_show();
        display_finish(below);
    }
    terminal_restore();
}

int program_start(const char* path, char* const argv[]) {
    release_terminal(0);
    given_up = 1;
    display_attach_terminal(0);
    terminal_release_signals();
    execv(path, argv);
    return -1;
}

const char* program_own_dir() {
    static std::string dir = own_directory();
    return dir.c_str();
}

#include "platform/program.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/profile.h"
#include "platform/terminal.h"

static int given_up;         // 1: another program had the terminal; draw nothing more

static void release_on_signal(int) { program_release_terminal(); }
static void release_on_hangup() { program_release_terminal(); }
static void release_at_exit() { program_release_terminal(); }

int program_init() {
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
void program_release_terminal() {
    if (!terminal_is_raw()) {
        terminal_flush();
        return;
    }
    if (!given_up) {
        display_show();
        display_finish();
    }
    terminal_restore();
}

int program_start(const char* path, char* const argv[]) {
    program_release_terminal();
    given_up = 1;
    display_attach_terminal(0);
    terminal_release_signals();
    execv(path, argv);
    return -1;
}

const char* program_own_dir() {
    static char dir[PATH_MAX];
    if (dir[0]) return dir;
    ssize_t len = readlink("/proc/self/exe", dir, sizeof dir - 1);
    if (len <= 0) {
        dir[0] = '\0';
        return dir;
    }
    dir[len] = '\0';
    char* slash = std::strrchr(dir, '/');
    if (slash == dir) slash[1] = '\0';
    else if (slash) *slash = '\0';
    return dir;
}

// The help viewer over any help file and any keys: the topic menu, the loader and the pager.
// The input's first byte counts the key bytes that follow it (as the PC's keyboard gives
// them: an extended key is 0 and its scan code); the rest is qv.hlp. Whatever happens, the
// stored lines fit their slots and the viewport, and leaving the help gives the screen back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "help/help.h"
#include "help/pager.h"
#include "platform/console.h"
#include "platform/display.h"
#include "screen/window.h"
#include "shell/menu.h"
#include "shell/search_path.h"

constexpr size_t KEYS_MAX = 63;
constexpr int ENOUGH_ESCS = 4;    // an error box, a lone lead byte, the pager, the topic menu

static std::string help_dir;
static std::string help_file;
static char* dirs[2];

static void remove_help_dir() { std::filesystem::remove_all(help_dir); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char templ[] = "/tmp/qv-help-fuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    help_dir = templ;
    std::atexit(remove_help_dir);
    help_file = help_dir + "/qv.hlp";
    // the help file is looked for in this folder only
    dirs[0] = help_dir.data();
    search_dirs = dirs;
    search_dir_count = 1;
    normal_attr = 0x07;
    return 0;
}

// Every row differs, so a cell the viewer should have given back shows.
static void fill_screen() {
    display_reset();
    for (int r = 0; r < DISPLAY_ROWS; ++r) {
        display_set_cursor(r, 0);
        display_write_cells('A' + r, 0x10 + r, DISPLAY_COLS);
    }
    display_set_cursor(24, 5);
}

// The keys as scripted bytes; a lone Ctrl-C would end the program, so it is an 'x'.
static void script_keys(const uint8_t* keys, size_t n) {
    int after_lead = 0;
    for (size_t i = 0; i < n; ++i) {
        char ch = char(keys[i]);
        if (ch == 3 && !after_lead) ch = 'x';
        after_lead = !after_lead && ch == 0;
        console_script(&ch, 1);
    }
    for (int i = 0; i < ENOUGH_ESCS; ++i) console_script_key(27);
}

static void check_stored_lines() {
    for (int i = 0; i <= help_view.last_line && i < HELP_LINE_SLOTS; ++i) {
        const void* end = std::memchr(help_lines[i], '\0', HELP_SLOT_SIZE);
        if (!end) std::abort();
        if (std::strlen(help_lines[i]) > size_t(HELP_TEXT_COLS) + 1) std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t keys = data[0] % (KEYS_MAX + 1);
    if (keys > size - 1) keys = size - 1;
    FILE* file = std::fopen(help_file.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data + 1 + keys, 1, size - 1 - keys, file);
    std::fclose(file);
    fill_screen();
    Frame before = display_frame();
    script_keys(data + 1, keys);
    help_viewer();
    while (console_script_left() > 0) console_getch();
    check_stored_lines();
    const Frame& after = display_frame();
    if (window_depth != 0) std::abort();
    if (std::memcmp(before.cells, after.cells, sizeof before.cells) != 0) std::abort();
    if (after.cursor_row != before.cursor_row || after.cursor_col != before.cursor_col) std::abort();
    return 0;
}

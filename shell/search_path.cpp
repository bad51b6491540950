#include "shell/search_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/help_file.h"
#include "help/pager.h"
#include "screen/line_editor.h"
#include "screen/video.h"
#include "shell/path_list.h"

char** search_dirs;
int search_dir_count;

constexpr int NAME_PROMPT_SIZE = 128;        // the typed name: 127 characters and the terminator
constexpr int NAME_HIGHLIGHT = 20;           // the highlighted cells of the answer

static char* copy_text(const char* text, size_t len) {
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// The current directory as a heap text, however long; null when it can't be read.
static char* current_dir() {
    for (size_t size = 256; size <= (size_t(1) << 20); size *= 2) {
        char* dir = static_cast<char*>(std::malloc(size));
        if (!dir) return nullptr;
        if (getcwd(dir, size)) return dir;
        std::free(dir);
        if (errno != ERANGE) return nullptr;
    }
    return nullptr;
}

static void free_search_dirs() {
    for (int i = 0; i < search_dir_count; ++i) std::free(search_dirs[i]);
    std::free(search_dirs);
    search_dirs = nullptr;
    search_dir_count = 0;
}

void init_search_dirs() {
    free_search_dirs();
    std::vector<std::string> path_dirs;
    split_path_list(std::getenv("PATH"), &path_dirs);
    search_dirs = static_cast<char**>(std::calloc(path_dirs.size() + 2, sizeof(char*)));
    if (!search_dirs) return;
    char* cwd = current_dir();
    if (!cwd) {
        std::perror("getcwd error");
        cwd = copy_text(".", 1);      // still the current directory, by its relative name
        if (!cwd) return;
    }
    search_dirs[search_dir_count++] = cwd;
    for (const std::string& dir : path_dirs) {
        if (dir == cwd) continue;           // the current directory is entry 0 already
        char* copy = copy_text(dir.data(), dir.size());
        if (copy) search_dirs[search_dir_count++] = copy;
    }
    search_dirs[search_dir_count] = nullptr;
}

void append_backslash(char* dir) {
    size_t len = std::strlen(dir);
    if (len > 0 && dir[len - 1] == '/') return;
    dir[len] = '/';
    dir[len + 1] = '\0';
}

// Opens a regular file for reading. Anything else of that name (a directory, a FIFO, a
// device such as a link to /dev/zero) counts as no file, so the search goes on: it is
// opened without waiting, looked at first, and never read.
static FILE* open_file(const char* path, const char* mode) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

static FILE* open_in_dir(const char* dir, const char* name, const char* mode) {
    std::string path(std::strlen(dir) + std::strlen(name) + 2, '\0');
    std::strcpy(path.data(), dir);
    append_backslash(path.data());
    std::strcat(path.data(), name);
    return open_file(path.c_str(), mode);
}

// Tries the folder that holds the running program, then ../share/qv/ from it: where an
// install puts the help file, whatever the prefix and whether or not PATH names it.
static FILE* open_beside_program(const char* name, const char* mode) {
    std::vector<std::string> dirs;
    help_program_dirs(own_dir(), &dirs);
    for (const std::string& dir : dirs)
        if (FILE* file = open_in_dir(dir.c_str(), name, mode)) return file;
    return nullptr;
}

// Writes text at the cursor, cut at the viewport's right column; with fill, blanks follow
// it to that column, so that nothing of a longer text written there before is left.
static void print_in_window(const char* text, int fill) {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    int room = help_view.right_col - col + 1;
    if (room <= 0) return;
    if (fill) con_printf("%-*.*s", room, room, text);
    else con_printf("%.*s", room, text);
}

// Shows the end of the typed name in the answer's cells, from col to the viewport's right
// column, blanks after it; the cursor stands after its last character.
static void show_typed_name(const char* typed, int len, int row, int col) {
    int width = help_view.right_col - col + 1;
    if (width <= 0) return;
    int start = len < width ? 0 : len - (width - 1);
    set_cursor(row, col);
    con_printf("%-*.*s", width, len - start, typed + start);
    set_cursor(row, col + len - start);
}

// Reads a name at the answer, with Backspace, until Enter (0) or Esc (-1); past its room
// a key beeps.
static int read_typed_name(char* typed, int row, int col) {
    int len = 0;
    typed[0] = '\0';
    for (;;) {
        show_typed_name(typed, len, row, col);
        KeyCode key = read_keycode();
        if (key == KEY_ENTER) return 0;
        if (key == KEY_ESC) return -1;
        if (key == KEY_BACKSPACE) {
            if (len > 0) typed[--len] = '\0';
            continue;
        }
        if (key == KEY_PASTE) {
            int pasted = pasted_line(typed + len, NAME_PROMPT_SIZE - 1 - len, FILTER_PRINTABLE);
            if (pasted < 0) beep();
            else len += pasted;
            continue;
        }
        if (key >= KEY_EXTENDED) continue;      // an extended key has no place in a name
        if (key < ' ' || len >= NAME_PROMPT_SIZE - 1) {
            beep();
            continue;
        }
        typed[len++] = char(key);
        typed[len] = '\0';
    }
}

// The file a typed name opened, by its full path where that can be told; empty until then.
static char remembered_file[PATH_MAX];

static void remember_file(const char* typed) {
    if (!realpath(typed, remembered_file)) std::snprintf(remembered_file, sizeof remembered_file, "%s", typed);
}

// Asks for the file on the viewport's third and fourth rows until a typed name opens;
// an empty answer or Esc gives up, with a null result.
static FILE* ask_for_file(const char* description, const char* name, const char* mode) {
    char typed[NAME_PROMPT_SIZE];
    std::snprintf(typed, sizeof typed, "%s", name);
    char line[NAME_PROMPT_SIZE + 64];
    for (;;) {
        set_cursor(help_view.top_row + 2, help_view.left_col + 1);
        std::snprintf(line, sizeof line, "Unable to open file <%s>", typed);
        print_in_window(line, 1);
        set_cursor(help_view.top_row + 3, help_view.left_col + 1);
        std::snprintf(line, sizeof line, "Enter [Drive:][Path\\] Name of %s ", description);
        print_in_window(line, 0);
        int16_t row = 0, col = 0;
        get_cursor(&row, &col);
        int highlight = help_view.right_col - col + 1;
        if (highlight > NAME_HIGHLIGHT) highlight = NAME_HIGHLIGHT;
        show_typed_name("", 0, row, col);
        invert_cells(row, col, highlight);
        int answered = read_typed_name(typed, row, col);
        invert_cells(row, col, highlight);
        if (answered != 0 || typed[0] == '\0') return nullptr;
        FILE* file = open_file(typed, mode);
        if (file) {
            remember_file(typed);
            return file;
        }
    }
}

FILE* open_on_path(const char* description, const char* name, const char* mode) {
    if (std::strchr(name, '/')) {
        FILE* file = open_file(name, mode);
        if (file) return file;
    }
    for (int i = 0; i < search_dir_count; ++i) {
        FILE* file = open_in_dir(search_dirs[i], name, mode);
        if (file) return file;
    }
    FILE* file = open_beside_program(name, mode);
    if (file) return file;
    if (remembered_file[0]) {
        file = open_file(remembered_file, mode);
        if (file) return file;
    }
    return ask_for_file(description, name, mode);
}

#include "worker/help_topic.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shell/path_list.h"
#include "worker/escape.h"
#include "worker/menu.h"

namespace {

constexpr const char* HELP_FILE = "qv.hlp";
constexpr const char* TOPIC_MARK = ">>>";

// A regular file that can be read: a FIFO or a directory of that name is passed over.
bool readable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// A line that opens a topic: the menu shell takes one that begins with '>' or holds ">>>".
bool is_topic_mark(const std::string& line) {
    return (!line.empty() && line[0] == '>') || line.find(TOPIC_MARK) != std::string::npos;
}

// A line of the file without its newline; as in the help window, a NUL ends the line's text.
bool read_line(FILE* file, std::string* line) {
    line->clear();
    int c;
    bool cut = false;
    while ((c = getc(file)) != EOF && c != '\n') {
        cut = cut || c == '\0';
        if (!cut) line->push_back(char(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return c != EOF || !line->empty();
}

// Opens the help file to read, never waiting on one that is no regular file.
FILE* open_help_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return nullptr;
    FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r") : nullptr;
    if (!file) close(fd);
    return file;
}

// The line as the terminal may show it: control bytes as ^X, tabs as blanks.
void add_line(const std::string& line, std::string* text) {
    escape_text(line, 0, text);
    text->push_back('\n');
}

}  // namespace

// The menu shell reads topics in help/loader.cpp, into its help window; the worker has no
// screen layer, so it reads the same format here: a mark line, then a line that begins with
// the keyword, then the topic up to the next line that begins with ">>>".
int read_help_topic(const std::string& path, const char* keyword, std::string* text) {
    FILE* file = open_help_file(path);
    if (!file) return -1;
    std::string line;
    bool in_topic = false, found = false;
    while (read_line(file, &line)) {
        if (in_topic && line.rfind(TOPIC_MARK, 0) == 0) break;
        if (in_topic) {
            add_line(line, text);
        } else if (is_topic_mark(line) && read_line(file, &line) && line.rfind(keyword, 0) == 0) {
            in_topic = found = true;
            text->clear();
            add_line(line, text);
        }
    }
    fclose(file);
    return found ? 0 : -1;
}

std::string find_help_file(const char* path_list) {
    std::vector<std::string> dirs{ "." };
    split_path_list(path_list, &dirs);
    std::string own = own_directory();
    if (!own.empty()) {
        dirs.push_back(own);
        dirs.push_back(own + "/../share/qv");
    }
    for (const std::string& dir : dirs) {
        std::string path = dir + "/" + HELP_FILE;
        if (readable(path)) return dir == "." ? HELP_FILE : path;
    }
    return "";
}

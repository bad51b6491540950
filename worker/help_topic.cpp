#include "worker/help_topic.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/help_file.h"
#include "common/path_list.h"
#include "common/program.h"
#include "worker/escape.h"
#include "worker/files.h"

namespace {

// A help file is a regular file we may read: a FIFO or a device of that name, which could
// hang the reading, counts as none, as a directory does.
bool is_help_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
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

}  // namespace

// The menu shell reads topics into its help window; the worker has no screen layer, so it
// reads them here, by the marks both programs share.
int read_help_topic(const std::string& path, const char* keyword, std::string* text) {
    struct stat st;
    int fd = open_regular(AT_FDCWD, path.c_str(), true, &st);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "r");
    if (!file) {
        if (fd >= 0) close(fd);
        return -1;
    }
    std::string line;
    bool in_topic = false, found = false;
    while (read_line(file, &line)) {
        if (in_topic && help_ends_topic(line.c_str())) break;
        if (in_topic) {
            escape_text(line, 0, text);
            *text += "\n";
        } else if (help_opens_topic(line.c_str()) && read_line(file, &line) && line.rfind(keyword, 0) == 0) {
            in_topic = found = true;
            text->clear();
            escape_text(line, 0, text);
            *text += "\n";
        }
    }
    fclose(file);
    return found ? 0 : -1;
}

std::string find_help_file(const char* path_list) {
    std::vector<std::string> dirs{ "." };
    split_path_list(path_list, &dirs);
    help_program_dirs(own_directory(), &dirs);
    for (const std::string& dir : dirs) {
        std::string path = dir + "/" + HELP_FILE_NAME;
        if (is_help_file(path)) return dir == "." ? HELP_FILE_NAME : path;
    }
    return "";
}

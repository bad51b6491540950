/*
 * Resolves the /proc/self/exe link and cuts the path at its last slash.
 */
#include "common/program.h"

#include <climits>
#include <unistd.h>

std::string own_directory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    // readlink writes no terminator, so length bounds the string.
    std::string self(path, size_t(length));
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? "" : self.substr(0, slash == 0 ? 1 : slash);
}

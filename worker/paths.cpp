/*
 * Splits a path at its last slash and joins parts, by text alone.
 */
#include "worker/paths.h"

void split_path(const std::string& path, std::string* dir, std::string* last) {
    size_t at = path.rfind('/');
    if (at == std::string::npos) {
        *dir = "";
        *last = path;
        return;
    }
    *dir = at == 0 ? "/" : path.substr(0, at);
    *last = path.substr(at + 1);
}

std::string join_path(const std::string& dir, const std::string& name) {
    std::string path;
    join_path_to(dir, name, &path);
    return path;
}

void join_path_to(const std::string& dir, const std::string& name, std::string* path) {
    // Overwrites *path first, so name must not refer to it.
    path->assign(dir);
    // The root "/" gets no second slash.
    if (!dir.empty() && dir.back() != '/') path->push_back('/');
    path->append(name);
}

#pragma once
// Paths as the user writes them: a directory part and a last part.
#include <string>

// The directory part of a path ("" for the current directory) and its last part.
void split_path(const std::string& path, std::string* dir, std::string* last);
// dir/name ("name" where dir is ""); join_path_to makes it in *path, whose room is kept
// (a walk's path of each entry in turn).
std::string join_path(const std::string& dir, const std::string& name);
void join_path_to(const std::string& dir, const std::string& name, std::string* path);

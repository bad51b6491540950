#pragma once
// Paths as the user writes them: a directory part and a last part.
#include <string>

// The directory part of a path ("" for the current directory) and its last part.
void split_path(const std::string& path, std::string* dir, std::string* last);
std::string join_path(const std::string& dir, const std::string& name);

#pragma once
// PATH-like lists.
#include <string>
#include <vector>

// The folders of a PATH-like list, in order: the fields between colons, empty fields
// left out. Used by the help file search, the worker's start, and the worker itself.
// Appends to dirs; returns how many were appended.
int split_path_list(const char* list, std::vector<std::string>* dirs);

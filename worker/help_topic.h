#pragma once
// The help file's topic of a function, for F1 at the worker's prompts.
#include <string>

// The help file, looked for where the menu shell looks: the current directory, then each
// directory of PATH, then beside the worker and in ../share/qv from there; a qv.hlp that is
// no regular file is passed over. "" when none has it.
std::string find_help_file(const char* path_list);

// The lines of keyword's topic in the help file at path, each made safe to show on the
// terminal (control bytes as ^X, as LIST shows them).
// Returns 0, or -1 when the file can't be read or has no such topic.
int read_help_topic(const std::string& path, const char* keyword, std::string* text);

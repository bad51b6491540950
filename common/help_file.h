#pragma once
// The help file both programs read: its name, where an install puts it, and how its
// topics are marked.
#include <string>
#include <vector>

constexpr const char* HELP_FILE_NAME = "qv.hlp";
constexpr const char* HELP_TOPIC_MARK = ">>>";

// A line that opens a topic: one that begins with '>' or holds ">>>"; the line after it
// begins with the topic's keyword.
bool help_opens_topic(const char* line);
// A line that ends the topic before it: one that begins with ">>>".
bool help_ends_topic(const char* line);

// The folders beside the program where an install puts the help file, whatever the prefix
// and whether or not PATH names it: own_dir, then ../share/qv from it. Appends to dirs;
// none for an own_dir of "".
void help_program_dirs(const std::string& own_dir, std::vector<std::string>* dirs);

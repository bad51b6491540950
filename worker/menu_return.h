#pragma once
// The way back to the menu shell after a job that the menu started (/M).
#include <string>

// The menu shell's program: qvmenu in own_dir (the worker's own directory), else in the
// directories of path_list, skipping empty entries, so the current directory serves only
// when PATH names it. Returns 0 with its path, or -1.
int find_menu_program(const std::string& own_dir, const char* path_list, std::string* program);

// Waits for a key and starts the menu shell in this program's place. Returns status
// when there is no terminal to wait on, or after saying so when the menu can't be started.
int return_to_menu(int status);

#pragma once
// A line typed at the terminal with editing: Left, Right, Home, End, Backspace, Del and
// Ctrl-U, through the system's line editing library.
#include <string>

// Called on F1 with the terminal's descriptor; the prompt and the line are shown again after it.
using LineEditHelp = void (*)(int fd);

// Shows prompt on the terminal fd and reads a line. Returns 0 with it, or -1 when the input
// ends (Ctrl-D on an empty line, a closed terminal).
int line_edit_read(int fd, const std::string& prompt, LineEditHelp on_f1, std::string* line);

#pragma once
// The directories searched for the help file: the current one, then PATH's.
#include <cstdio>

// Entry 0 is the current directory at start-up, then PATH's directories in order, each
// a heap copy kept for the life of the program; a null pointer follows the last one.
extern char** search_dirs;
extern int search_dir_count;

// Builds the list at start-up (anew when called again). PATH is split at ':' and taken
// whole, however long and however many directories it names.
void init_search_dirs();

// Opens name for reading (mode "r") from the first search directory that holds it as a
// regular file; a name with a '/' is tried as it stands first. Then the running program's
// folder and ../share/qv/ from it are tried, then the file a typed name opened before, in
// this run. Where none holds it, asks for the file in the help window until a name opens;
// an empty answer or Esc gives up: null.
FILE* open_on_path(const char* description, const char* name, const char* mode);

// Appends a '/' to a directory text that does not end with one; dir has room for it.
void append_backslash(char* dir);

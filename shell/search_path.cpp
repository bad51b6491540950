#include "shell/search_path.h"

// The list is built with the help viewer; until then nothing is searched.
void init_search_dirs() {}

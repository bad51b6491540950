#pragma once
// The directories searched for the help file: the current one, then PATH's.

// Builds the list once, at start-up.
void init_search_dirs();

#pragma once
// The running program itself.
#include <string>

// The folder that holds the running program ("/" for one at the root), or "" when the
// system can't tell.
std::string own_directory();

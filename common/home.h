#pragma once
// The user's home folder.
#include <string>

// HOME when it is set and not empty, else the home of the account entry of the user who
// runs the program; "" when there is neither.
std::string home_folder();

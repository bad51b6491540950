#include "common/home.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return home;
    // HOME may be unset (a service, su without -) while the account still names one
    const struct passwd* account = getpwuid(getuid());
    if (account && account->pw_dir) return account->pw_dir;
    return "";
}

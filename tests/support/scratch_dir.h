#pragma once
// A fresh folder under /tmp made the current one, with PATH kept; both put back and
// the folder removed when the test leaves it.
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

struct ScratchDir {
    std::string dir;        // the full path of the folder, as getcwd gives it
    std::string old_cwd;
    std::string old_path;
};

// Returns 0, or -1 when the folder could not be made or entered.
inline int enter_scratch_dir(ScratchDir* s, const char* prefix) {
    std::string templ = std::string("/tmp/") + prefix + "-XXXXXX";
    char old[PATH_MAX];
    if (!getcwd(old, sizeof old) || !mkdtemp(templ.data()) || chdir(templ.c_str()) != 0) return -1;
    s->old_cwd = old;
    char here[PATH_MAX];
    s->dir = getcwd(here, sizeof here) ? here : templ;
    const char* path = std::getenv("PATH");
    s->old_path = path ? path : "";
    return 0;
}

inline void leave_scratch_dir(ScratchDir* s) {
    if (s->dir.empty()) return;
    if (chdir(s->old_cwd.c_str()) != 0) {
        // the folder the test started in is gone; the scratch folder goes all the same
    }
    setenv("PATH", s->old_path.c_str(), 1);
    std::filesystem::remove_all(s->dir);
    s->dir.clear();
}

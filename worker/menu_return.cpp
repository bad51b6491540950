/*
 * Looks for the menu program, first beside the worker and then along a path list, and after a key
 * press replaces the running process with it.
 */
#include "worker/menu_return.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "common/path_list.h"
#include "common/program.h"
#include "worker/ask.h"
#include "worker/report.h"

namespace {

constexpr const char* MENU_PROGRAM = "qvmenu";

bool is_program(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

int find_menu_program(const std::string& own_dir, const char* path_list, std::string* program) {
    // With an empty own_dir the path would become "/qvmenu", in the root directory.
    if (!own_dir.empty() && is_program(own_dir + "/" + MENU_PROGRAM)) {
        *program = own_dir + "/" + MENU_PROGRAM;
        return 0;
    }
    std::vector<std::string> dirs;
    split_path_list(path_list, &dirs);
    for (const std::string& dir : dirs) {
        if (is_program(dir + "/" + MENU_PROGRAM)) {
            *program = dir + "/" + MENU_PROGRAM;
            return 0;
        }
    }
    return -1;
}

int return_to_menu(int status) {
    // Output still held must go out before the question; a successful execv would also discard
    // whatever is left in the process's memory.
    report_flush();
    if (ask_key("Press any key to return to the menu...", false) < 0) return status;
    std::string program;
    if (find_menu_program(own_directory(), getenv("PATH"), &program) != 0) {
        report_problem("", "qv.exe: qvmenu not found beside qv.exe or on PATH");
        return status;
    }
    char* const argv[] = { const_cast<char*>(MENU_PROGRAM), nullptr };
    // execv returns only when it fails, so the lines after it need no test.
    execv(program.c_str(), argv);
    report_problem("", "qv.exe: cannot start " + program + ": " + reason_text(errno));
    return status;
}

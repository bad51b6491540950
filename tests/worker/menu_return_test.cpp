/*
 * Checks where find_menu_program looks for qvmenu: first in the worker's own directory, then along
 * PATH, taking only a file that can be executed.
 */
#include <gtest/gtest.h>

#include "tests/worker/sandbox.h"
#include "worker/menu_return.h"

class FindProgram : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        for (const char* place : { "own", "first", "second", "here" }) make_dir(place);
        for (const char* program : { "own/qvmenu", "second/qvmenu", "here/qvmenu" })
            write(program, "#!/bin/sh\n", 0755);
        // Right name but no execute permission: the search has to go on past it.
        write("first/qvmenu", "not a program", 0644);
    }
};

TEST_F(FindProgram, MenuBesideTheWorkerThenOnPath) {
    struct Case {
        const char* name;
        std::string own_dir;
        std::string path_list;
        int result;
        std::string found;
    };
    // The current directory holds a good qvmenu, so the empty PATH entries below would find it if
    // they were taken for that directory; only "." may.
    EXPECT_EQ(chdir(path("here").c_str()), 0);
    const Case cases[] = {
        { "beside the worker",           path("own"), path("second"),                      0,  path("own/qvmenu") },
        { "on PATH, skipping no program", path("first"), path("first") + ":" + path("second"), 0,  path("second/qvmenu") },
        { "an empty entry is no place",  "",          ":" + path("first") + ":",            -1, "" },
        { "the current directory when PATH names it", "", ".",                              0,  "./qvmenu" },
        { "nowhere",                     path("first"), "",                                 -1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string found;
        EXPECT_EQ(find_menu_program(c.own_dir, c.path_list.c_str(), &found), c.result);
        EXPECT_EQ(found, c.found);
    }
    // Steps out of the sandbox before it is torn down.
    EXPECT_EQ(chdir("/"), 0);
}

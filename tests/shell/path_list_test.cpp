/*
 * Feeds colon-separated lists to split_path_list and checks that the non-empty fields are appended
 * to the vector in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/path_list.h"

TEST(PathList, FoldersBetweenColonsWithoutEmptyFields) {
    // A null list counts as an empty one. Fields are taken as they stand, without trimming or
    // merging: "::/a:::/b:" gives just two folders, while " /a : " keeps its blanks and gives two
    // as well.
    struct Case { const char* name; const char* list; std::vector<std::string> dirs; };
    const Case cases[] = {
        { "unset",                    nullptr,                  {} },
        { "empty",                    "",                       {} },
        { "one folder",               "/usr/bin",               { "/usr/bin" } },
        { "in order, a slash kept",   "/a:/opt/tools/:/b",      { "/a", "/opt/tools/", "/b" } },
        { "empty fields left out",    "::/a:::/b:",             { "/a", "/b" } },
        { "blanks are part of a name", " /a : ",                { " /a ", " " } },
        { "duplicates both stay",     "/a:/a",                  { "/a", "/a" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> dirs;
        EXPECT_EQ(split_path_list(c.list, &dirs), int(c.dirs.size()));
        EXPECT_EQ(dirs, c.dirs);
    }
}

// The result counts the folders added by this call, so it is 2 although the vector then holds
// three.
TEST(PathList, AppendsAfterWhatTheListHolds) {
    std::vector<std::string> dirs = { "/own" };
    EXPECT_EQ(split_path_list("/a:/b", &dirs), 2);
    EXPECT_EQ(dirs, (std::vector<std::string>{ "/own", "/a", "/b" }));
}

#include <gtest/gtest.h>

#include "worker/wildcards.h"

TEST(Wildcards, MatchNamesAsTheSystemSpellsThem) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        // "*.*" is every name, with a dot or without, but no hidden one
        { "*.*",    "a.txt",      true  },
        { "*.*",    "readme",     true  },
        { "*.*",    ".profile",   false },
        { "*",      "a.b.c",      true  },
        { "*",      ".profile",   false },
        // a hidden name needs a pattern that begins with '.'
        { ".*",     ".profile",   true  },
        { ".p*",    ".profile",   true  },
        { "?profile", ".profile", false },
        // '?' is exactly one character, a UTF-8 one too
        { "?.txt",  "a.txt",      true  },
        { "?.txt",  "ab.txt",     false },
        { "?.txt",  ".txt",       false },
        { "a?c",    "ac",         false },
        { "?",      "\xc3\xa9",   true  },
        { "??",     "\xc3\xa9",   false },
        // a trailing ".*" also takes a name without extension
        { "a.*",    "a",          true  },
        { "a.*",    "ab",         false },
        { "a*.*",   "abc",        true  },
        // case matters
        { "*.TXT",  "a.txt",      false },
        { "A*",     "abc",        false },
        // runs
        { "*x*y",   "axbxcy",     true  },
        { "*.txt",  "a.txt.bak",  false },
        { "*.txt",  "a.b.txt",    true  },
        { "a*",     "a",          true  },
        { "**a**",  "bab",        true  },
        { "*?",     "",           false },
        { "*a*b*c", "xaybzc",     true  },
        { "*a*b*c", "xaybzcz",    false },
        // a backslash takes a star, a question mark or a backslash literally, anywhere
        { "st\\*r.txt",    "st*r.txt",     true  },
        { "st\\*r.txt",    "stuffr.txt",   false },
        { "a\\?b",         "a?b",          true  },
        { "a\\?b",         "axb",          false },
        { "back\\\\slash", "back\\slash",  true  },
        { "back\\\\slash", "back\\\\slash", false },
        { "\\**",          "*.txt",        true  },
        { "\\**",          "a*",           false },
        { "*\\?",          "why?",         true  },
        { "*\\?",          "why",          false },
        { "a.\\*",         "a",            false },
        { "a.\\*",         "a.*",          true  },
        // before any other character, or at the end, a backslash is itself
        { "back\\slash",   "back\\slash",  true  },
        { "*\\",           "x\\",          true  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches);
    }
}

// Stars that each could take any run: a matcher that tries every split takes minutes here.
TEST(Wildcards, ManyStarsOverLongNames) {
    std::string name(250, 'a');
    std::string stars(76, '*');
    EXPECT_FALSE(wildcard_match(stars + "b", name));
    EXPECT_TRUE(wildcard_match(stars + "a", name));
    std::string spaced;
    for (int i = 0; i < 60; i++) spaced += "*a";
    EXPECT_FALSE(wildcard_match(spaced + "*b", name));
    EXPECT_TRUE(wildcard_match(spaced + "*", name));
    EXPECT_FALSE(wildcard_match(spaced + "*", std::string(59, 'a')));
}

TEST(Wildcards, TargetPatternKeepsWhatTheStarsMatched) {
    struct Case {
        const char* source;
        const char* target;
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        { "*.txt",     "*.bak",     "a.txt",           "a.bak"           },
        { "*_old.txt", "*_new.txt", "x_old.txt",       "x_new.txt"       },
        { "a*.txt",    "b*.txt",    "abc.txt",         "bbc.txt"         },
        { "???.txt",   "???.bak",   "abc.txt",         "abc.bak"         },
        // the stars split a name at its last dot
        { "*.*",       "*.*",       "a.b.c",           "a.b.c"           },
        { "*.*",       "*-copy.*",  "a.b.c",           "a.b-copy.c"      },
        // "*" and "*.*" keep the name
        { "*.txt",     "*",         "a.txt",           "a.txt"           },
        { "*.*",       "*.*",       "readme",          "readme"          },
        // different numbers of wildcards, or a plain source: base over base, extension over extension
        { "*.*",       "*.bak",     "readme",          "readme.bak"      },
        { "*.*",       "*.old",     "a.txt",           "a.old"           },
        { "a.txt",     "*.bak",     "a.txt",           "a.bak"           },
        { "r.2024.txt", "*.bak",    "r.2024.txt",      "r.2024.bak"      },
        { "data",      "?x*",       "data",            "dxta"            },
        // each star the longest run the stars before it allow
        { "*-*-*",     "*_*_*",     "a-b-c-d",         "a-b_c_d"         },
        { "a**z",      "b**y",      "a-m-z",           "b-m-y"           },
        { "?*",        "?_*",       "\xc3\xa9t\xc3\xa9", "\xc3\xa9_t\xc3\xa9" },
        // a wildcard written with a backslash is a character of the name, in either pattern
        { "*r.txt",    "\\**",      "st*r.txt",        "*st*"            },
        { "a\\?*",     "b\\?*",     "a?xy",            "b?xy"            },
        { "data",      "\\?x*",     "data",            "?xta"            },
        { "\\**",      "x*",        "*.txt",           "x.txt"           },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target + " for " + c.name);
        std::string result;
        EXPECT_EQ(map_name(c.source, c.target, c.name, &result), 0);
        EXPECT_EQ(result, c.result);
    }
}

TEST(Wildcards, ABackslashMakesAWildcardPartOfTheName) {
    struct Case {
        const char* typed;
        bool wildcards;
        const char* literal;   // the name it stands for, where it holds no wildcard
    };
    const Case cases[] = {
        { "st*r.txt",       true,  ""            },
        { "st\\*r.txt",     false, "st*r.txt"    },
        { "st\\**",         true,  ""            },
        { "a\\?b",          false, "a?b"         },
        { "back\\slash",    false, "back\\slash" },
        { "back\\\\slash",  false, "back\\slash" },
        { "\\\\*",          true,  ""            },
        { "end\\",          false, "end\\"       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(has_wildcards(c.typed), c.wildcards);
        if (!c.wildcards) {
            EXPECT_EQ(wildcard_literal(c.typed), c.literal);
        }
    }
    // only the last part of a path is a pattern
    EXPECT_EQ(literal_path("d\\*/st\\*r.txt"), "d\\*/st*r.txt");
    EXPECT_EQ(literal_path("d/st\\**"), "d/st\\**");
}

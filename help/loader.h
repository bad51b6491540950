#pragma once
// The help file loader: one topic's block of qv.hlp into help_lines, shown as its first page.

constexpr int HELP_TOPIC_COUNT = 15;
// The ten function keywords in the order of function_names, then INTRO, WILD, DEST, VERI, PARA.
extern const char* const help_topics[HELP_TOPIC_COUNT];

// Loads topic 0-14 and shows its first page: 0, or -1 when the file has no such block
// (help_lines and the view's lines are then left as they were), or HELP_FILE_GIVEN_UP
// when the help file was not found and the user gave up at its name prompt.
constexpr int HELP_FILE_GIVEN_UP = 1;
int load_help_topic(int topic);

// The position of the first text in line, or -1 when there is none or the line is empty.
int find_text(const char* line, const char* text);

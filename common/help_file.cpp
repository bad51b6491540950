/*
 * Tests help lines for topic marks and names candidate install folders without checking that they
 * exist.
 */
#include "common/help_file.h"

#include <cstring>

bool help_opens_topic(const char* line) { return line[0] == '>' || std::strstr(line, HELP_TOPIC_MARK) != nullptr; }

// A line that passes here also passes help_opens_topic.
bool help_ends_topic(const char* line) { return std::strncmp(line, HELP_TOPIC_MARK, std::strlen(HELP_TOPIC_MARK)) == 0; }

void help_program_dirs(const std::string& own_dir, std::vector<std::string>* dirs) {
    if (own_dir.empty()) return;
    dirs->push_back(own_dir);
    dirs->push_back(own_dir + "/../share/qv");
}

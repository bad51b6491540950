/*
 * Walks the list colon by colon, copying each field's bytes into dirs; a null list adds nothing.
 */
#include "common/path_list.h"

#include <cstring>

int split_path_list(const char* list, std::vector<std::string>* dirs) {
    if (!list) return 0;
    int added = 0;
    for (const char* field = list;;) {
        const char* end = std::strchr(field, ':');
        size_t len = end ? size_t(end - field) : std::strlen(field);
        // "/a::/b" adds two folders, as the middle field has length 0.
        if (len > 0) {
            dirs->emplace_back(field, len);
            added++;
        }
        if (!end) return added;
        field = end + 1;
    }
}

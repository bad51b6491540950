// A first key decoder: the xterm sequences only.
#include "platform/keys.h"
#include <cstring>
int keys_init(const char*) { return 0; }
struct Row { const char* seq; int key; };
static const Row rows[] = { {"\x1bOP", KEY_F1}, {"\x1b[A", KEY_UP}, {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT}, {"\x1b[H", KEY_HOME}, {"\x1b[F", KEY_END}, {"\x1b[5~", KEY_PGUP}, {"\x1b[6~", KEY_PGDN}, {"\x1b[2~", KEY_INS}, {"\x1b[3~", KEY_DEL} };
int keys_decode(const char* b, int len, KeyCode* key) {
    if (b[0] != 0x1b) { *key = (unsigned char)b[0] == 0x7f ? 8 : (unsigned char)b[0]; return 1; }
    for (const auto& r : rows) { int n = strlen(r.seq); if (len >= n && memcmp(b, r.seq, n) == 0) { *key = r.key; return n; } if (len < n && memcmp(b, r.seq, len) == 0) return 0; }
    return -1;
}
int keys_unknown_length(const char*, int) { return 1; }

// Terminal bytes through the key decoder, as the console feeds it: a key, an incomplete
// sequence that waits, or an unknown one dropped by its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keys.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // the terminal's rows besides the built-in ones
    static Profile profile;
    profile_load("xterm-256color", 0, &profile);
    keys_init(&profile);
    return 0;
}

static bool is_key_code(KeyCode key) {
    return (key >= 0 && key <= 0xFF) || (key >= KEY_EXTENDED && key <= KEY_EXTENDED + 0xFF);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    int len = int(size);
    while (len > 0) {
        KeyCode key = -1;
        int used = keys_decode(bytes, len, &key);
        if (used > len || (used > 0 && !is_key_code(key))) std::abort();
        if (used == 0) {
            // nothing more comes: the console drops what waited, as after its read timeout
            used = keys_unknown_length(bytes, len);
        } else if (used < 0) {
            used = keys_unknown_length(bytes, len);
        }
        if (used < 1 || used > len) std::abort();
        bytes += used;
        len -= used;
    }
    return 0;
}

// Terminal bytes through the reader both programs share, in reads of the sizes the first
// byte picks and with a pause after the last: what it gives is never empty nor more than
// came, and after a pause or two nothing waits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/term_input.h"

// Takes every piece the reader has; returns the bytes they hold.
static size_t drain(TermInput* in) {
    size_t given = 0;
    std::string piece;
    for (int what; (what = term_input_next(in, &piece)) != TERM_INPUT_NONE;) {
        if (what != TERM_INPUT_PASTE && piece.empty()) std::abort();
        given += piece.size();
    }
    return given;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t read_size = size_t(data[0] % 16) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t len = size - 1;
    TermInput in;
    term_input_start(&in, "\x1b[200~", "\x1b[201~");
    size_t given = 0;
    for (size_t at = 0; at < len; at += read_size) {
        term_input_add(&in, bytes + at, int(len - at < read_size ? len - at : read_size));
        given += drain(&in);
    }
    for (int pauses = 0; term_input_wait_ms(&in) >= 0; ++pauses) {
        if (pauses == 3) std::abort();
        std::string piece;
        term_input_pause(&in, &piece);
        given += piece.size() + drain(&in);
    }
    if (given > len) std::abort();
    return 0;
}

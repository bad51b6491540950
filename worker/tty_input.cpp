/*
 * Turns bytes read from a terminal into a queue of key bytes, from which a prompt takes one key at
 * a time. The reader splits the bytes into pieces: keys join the queue in order, while a paste is
 * either dropped and counted or has its first line queued as if typed. An input is started first,
 * then fed by a read or by a pause, and asked for keys in between.
 */
#include "worker/tty_input.h"

#include "common/utf8.h"

namespace {

constexpr unsigned char TTY_ESC = 27;

// A paste's first line, typed as text.
void type_first_line(const std::string& text, std::string* keys) {
    for (char byte : text) {
        auto c = (unsigned char)byte;
        if (c == '\r' || c == '\n') return;
        // Bytes from 0x80 up are kept, so UTF-8 text survives.
        if (c == '\t') keys->push_back(' ');
        else if (c >= 0x20 && c != 0x7f) keys->push_back(byte);
    }
}

// What the reader gave; returns 1 for a paste that is dropped.
int take_piece(TtyInput* in, int given, const std::string& piece) {
    if (given == TERM_INPUT_KEYS) in->keys += piece;
    if (given != TERM_INPUT_PASTE) return 0;
    if (!in->keep_line) return 1;
    type_first_line(piece, &in->keys);
    return 0;
}

int take_pieces(TtyInput* in) {
    int dropped = 0;
    std::string piece;
    for (int given; (given = term_input_next(&in->reader, &piece)) != TERM_INPUT_NONE;)
        dropped += take_piece(in, given, piece);
    return dropped;
}

}  // namespace

void tty_input_start(TtyInput* in, const std::string& start_mark, const std::string& end_mark, bool keep_line) {
    term_input_start(&in->reader, start_mark, end_mark);
    in->keep_line = keep_line;
    in->keys.clear();
}

int tty_input_take(TtyInput* in, const char* bytes, size_t count) {
    term_input_add(&in->reader, bytes, int(count));
    return take_pieces(in);
}

int tty_input_wait_ms(const TtyInput& in) { return term_input_wait_ms(&in.reader); }

int tty_input_pause(TtyInput* in) {
    std::string piece;
    // The piece the pause gives is handled before those the reader gives next, which keeps the
    // order.
    int dropped = take_piece(in, term_input_pause(&in->reader, &piece), piece);
    return dropped + take_pieces(in);
}

int tty_input_key(TtyInput* in, std::string* key) {
    if (in->keys.empty()) return -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in->keys.data());
    int len = int(in->keys.size());
    int count = 1;
    int ended = 1;
    if (bytes[0] == TTY_ESC) count = term_seq_length(bytes, len, &ended);
    else if (bytes[0] >= 0x80) count = utf8_decode(in->keys.data(), len, nullptr);
    // a broken character is its first byte
    if (count <= 0) count = 1;
    // With C3 A9 78 queued, count is 2: the key is C3 A9, and 78 stays for the next call.
    key->assign(in->keys, 0, size_t(count));
    in->keys.erase(0, size_t(count));
    return 0;
}

/*
 * Finds the marks around a paste and gathers the text between them, however the bytes are split
 * across reads. After paste_begin, the caller feeds paste_take until the state is idle again, and
 * takes the text once ended is set.
 */
#include "common/paste.h"

#include <algorithm>
#include <cstring>

#include "common/term_padding.h"

// The string without padding into to; false where it is not declared, empty or too long.
static bool usable(const char* s, std::string* to) {
    *to = s ? term_without_padding(s) : "";
    return !to->empty() && to->size() <= size_t(PASTE_MARK_MAX);
}

PasteMarks paste_marks_for(const char* be, const char* bd, const char* ps, const char* pe, const char* cup) {
    PasteMarks m;
    if (usable(be, &m.on) && usable(bd, &m.off) && usable(ps, &m.start) && usable(pe, &m.end)) return m;
    // One unusable string discards all four, so declared and standard marks are never mixed.
    if (cup && std::strncmp(cup, "\x1b[", 2) == 0) return { "\x1b[?2004h", "\x1b[?2004l", "\x1b[200~", "\x1b[201~" };
    return {};
}

int paste_mark_at(std::string_view bytes, std::string_view mark) {
    if (mark.empty()) return PASTE_MARK_NONE;
    size_t n = std::min(bytes.size(), mark.size());
    // Only the shared length is compared, so empty bytes count as PASTE_MARK_BEGUN.
    if (bytes.substr(0, n) != mark.substr(0, n)) return PASTE_MARK_NONE;
    return n == mark.size() ? PASTE_MARK_WHOLE : PASTE_MARK_BEGUN;
}

void paste_begin(PasteReader* p, const std::string& end_mark) {
    p->end_mark = end_mark;
    p->text.clear();
    p->state = PASTE_READING;
    p->ended = 0;
}

// The length of the longest end of bytes that is the start of mark, and not all of it.
static size_t mark_started(std::string_view bytes, std::string_view mark) {
    // Longest first: with the end mark Esc [201~, bytes ending in Esc [20 give 4, and paste_take
    // leaves those four untaken.
    for (size_t k = std::min(bytes.size(), mark.size() - 1); k > 0; --k) {
        if (bytes.substr(bytes.size() - k) == mark.substr(0, k)) return k;
    }
    return 0;
}

int paste_take(PasteReader* p, const char* bytes, int len) {
    std::string_view in(bytes, size_t(len));
    size_t mark_at = in.find(p->end_mark);
    size_t text_len = mark_at != std::string_view::npos ? mark_at : in.size() - mark_started(in, p->end_mark);
    if (p->state == PASTE_READING) {
        size_t room = PASTE_TEXT_MAX - p->text.size();
        p->text.append(bytes, std::min(text_len, room));
        // Text that exactly fills the room keeps the paste open; one byte more ends it.
        if (text_len > room) {
            p->state = PASTE_DROPPING;
            p->ended = 1;
        }
    }
    if (mark_at == std::string_view::npos) return int(text_len);
    // A paste being dropped set ended when it overflowed, so it is not reported twice.
    if (p->state == PASTE_READING) p->ended = 1;
    p->state = PASTE_IDLE;
    return int(mark_at + p->end_mark.size());
}

void paste_pause(PasteReader* p) {
    if (p->state == PASTE_READING) p->ended = 1;
    p->state = PASTE_IDLE;
}

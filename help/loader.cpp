#include "help/loader.h"

#include <cstdio>
#include <cstring>

#include "common/help_file.h"
#include "help/pager.h"
#include "screen/video.h"
#include "shell/search_path.h"

const char* const help_topics[HELP_TOPIC_COUNT] = {
    // the functions, as function_names
    "ATTR", "COPY", "DEL", "KILL", "LIST", "MOVE", "REN", "SEARCH", "TIME", "UP",
    // the general topics, 0-4 in the topic menu
    "INTRO", "WILD", "DEST", "VERI", "PARA",
};

constexpr int PIECE_SIZE = 100;   // a read: at most 99 characters with the newline
constexpr int FOLD_REACH = 20;    // a wide line folds at a blank this near its last column
// The help file's read buffer: large reads make a topic at the end of a long file quick to reach.
static char file_buffer[1 << 16];
static const char TOPIC_CUT_NOTE[] = "[The rest of this topic is too long and is not shown.]\n";
static_assert(sizeof TOPIC_CUT_NOTE - 2 <= HELP_TEXT_COLS, "the cut note fits the viewport");

// The stored lines of the topic being read.
struct TopicText {
    int count;                                  // slots of help_lines filled
    int full;                                   // 1: the last slot holds the cut note
    int folded;                                 // 1: the file line in carry has filled a slot already
    int carry_len;
    char carry[HELP_TEXT_COLS + PIECE_SIZE];    // a file line's text not yet stored
};

int find_text(const char* line, const char* text) {
    if (!line[0]) return -1;
    const char* at = std::strstr(line, text);
    return at ? int(at - line) : -1;
}

// Skips what is left of the file line, its newline included. Returns 1 when a newline ended it.
static int skip_rest_of_line(FILE* file) {
    for (int ch; (ch = std::getc(file)) != EOF;) {
        if (ch == '\n') return 1;
    }
    return 0;
}

// How many characters the last fgets into piece read, NUL bytes among them: piece was
// filled with bytes other than NUL before, so the terminator is the last NUL in it.
static int read_length(const char* piece) {
    const void* end = memrchr(piece, '\0', PIECE_SIZE);
    return int(static_cast<const char*>(end) - piece);
}

// Reads the next piece of a line: at most 99 characters with its newline. A NUL byte ends
// the line's text: the rest of that file line is skipped, and the piece ends with the
// newline that ended it. A CR before the newline is dropped, also when the read's limit
// falls between them. Returns its length, or -1 at the end of the file or on a failure.
static int read_piece(FILE* file, char* piece) {
    std::memset(piece, 1, PIECE_SIZE);
    if (!std::fgets(piece, PIECE_SIZE, file)) return -1;
    int len = read_length(piece);
    int ended = len > 0 && piece[len - 1] == '\n';
    int text = int(std::strlen(piece));
    if (text < len) {
        if (ended || skip_rest_of_line(file)) piece[text++] = '\n';
        piece[text] = '\0';
        len = text;
        ended = 1;
    }
    if (len >= 2 && piece[len - 1] == '\n' && piece[len - 2] == '\r') {
        piece[len - 2] = '\n';
        piece[--len] = '\0';
    } else if (!ended && len >= 1 && piece[len - 1] == '\r') {
        int next = std::getc(file);
        if (next == '\n') piece[len - 1] = '\n';
        else if (next != EOF) std::ungetc(next, file);
    }
    return len;
}

static int is_topic_marker(const char* line) { return help_opens_topic(line); }

// Stores text of len characters in the next slot, with a newline or, without one, with its
// trailing blanks removed (never its first character). A slot past the last holds the cut note.
static void store_slot(TopicText* t, const char* text, int len, int newline) {
    if (t->full) return;
    if (t->count == HELP_LINE_SLOTS) {
        std::memcpy(help_lines[HELP_LINE_SLOTS - 1], TOPIC_CUT_NOTE, sizeof TOPIC_CUT_NOTE);
        t->full = 1;
        return;
    }
    char* slot = help_lines[t->count++];
    std::memcpy(slot, text, size_t(len));
    if (newline) slot[len++] = '\n';
    else
        while (len > 1 && slot[len - 1] == ' ') --len;
    slot[len] = '\0';
}

// How many of text's characters fit in the text columns, a tab going to the next
// multiple of 8 of the screen column as the console writes it.
static int fitting_length(const char* text, int len) {
    int col = HELP_TEXT_COL;
    for (int i = 0; i < len; ++i) {
        int next = text[i] == '\t' ? (col / 8 + 1) * 8 : col + 1;
        if (next > HELP_TEXT_COL + HELP_TEXT_COLS) return i;
        col = next;
    }
    return len;
}

// Where a line whose first fit characters fit is cut: at a blank near there, or else right
// there. *next: where the rest begins, past the blanks at the cut.
static int fold_point(const char* text, int fit, int len, int* next) {
    int cut = fit;
    for (int i = fit; i > 0 && i >= fit - FOLD_REACH; --i) {
        if (text[i] == ' ') {
            cut = i;
            break;
        }
    }
    int rest = cut;
    while (rest < len && text[rest] == ' ') ++rest;
    *next = rest;
    return cut;
}

// Stores the carried text in slots while it is wider than the viewport.
static void store_folded(TopicText* t) {
    for (;;) {
        int fit = fitting_length(t->carry, t->carry_len);
        if (fit == t->carry_len) return;
        int next = 0;
        int cut = fold_point(t->carry, fit, t->carry_len, &next);
        store_slot(t, t->carry, cut, 0);
        t->folded = 1;
        std::memmove(t->carry, t->carry + next, size_t(t->carry_len - next));
        t->carry_len -= next;
    }
}

// Adds a piece of the topic: a whole line, or part of one that goes on in the next piece.
static void add_piece(TopicText* t, const char* piece, int len) {
    int ends_line = len > 0 && piece[len - 1] == '\n';
    int text_len = len - ends_line;
    std::memcpy(t->carry + t->carry_len, piece, size_t(text_len));
    t->carry_len += text_len;
    store_folded(t);
    if (!ends_line) return;
    // a line that folded right at its end has nothing left for a slot of its own
    if (t->carry_len > 0 || !t->folded) store_slot(t, t->carry, t->carry_len, 1);
    t->carry_len = 0;
    t->folded = 0;
}

// Finds the block whose keyword line begins with keyword and stores its lines.
static void read_topic(FILE* file, const char* keyword, TopicText* t) {
    char piece[PIECE_SIZE];
    int in_topic = 0;
    for (int len; (len = read_piece(file, piece)) >= 0;) {
        if (!in_topic) {
            if (!is_topic_marker(piece)) continue;
            len = read_piece(file, piece);
            if (len < 0) break;
            if (find_text(piece, keyword) != 0) continue;
            in_topic = 1;
        } else if (help_ends_topic(piece)) {
            break;
        }
        add_piece(t, piece, len);
        if (t->full) break;
    }
    if (t->carry_len > 0) store_slot(t, t->carry, t->carry_len, 0);
}

int load_help_topic(int topic) {
    FILE* file = open_on_path("QV HELP file", HELP_FILE_NAME, "r");
    if (!file) return HELP_FILE_GIVEN_UP;
    std::setvbuf(file, file_buffer, _IOFBF, sizeof file_buffer);
    TopicText text = {};
    read_topic(file, help_topics[topic], &text);
    int result = -1;
    if (text.count > 0) {
        help_view.first_line = 0;
        help_view.last_line = int16_t(text.count - 1);
        cursor_toggle_visible();
        show_page(0);
        help_view.status_state = STATUS_END;
        show_help_status();
        result = 0;
    }
    std::fclose(file);
    return result;
}

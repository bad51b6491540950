#include "worker/lines.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "worker/case_fold.h"

// What a phrase is compared by, worked out once before the search: the forms of its first
// and last bytes that the vector filters of lines.cpp look for, and for a phrase folded by
// letters its folded characters and the forms of each.

// The bytes that compare as c, up to three, repeated to fill the three places; returns how
// many there are (4: more than three).
static int byte_forms(const Phrase& phrase, unsigned char c, unsigned char forms[3]) {
    int count = 0;
    for (int b = 0; b < 256 && count < 4; b++)
        if (phrase.fold[b] == phrase.fold[c]) {
            if (count < 3) forms[count] = (unsigned char)b;
            count++;
        }
    for (int k = count; k < 3; k++) forms[k] = forms[0];
    return count;
}

// The bit that the two forms of a byte differ in (the case bit of an ASCII letter), 0 for one
// form, or -1 where they are three or differ in more bits.
static int pair_bit(const unsigned char forms[3], int count) {
    if (count == 1) return 0;
    unsigned bits = forms[0] ^ forms[1];
    return count == 2 && (bits & (bits - 1)) == 0 ? int(bits) : -1;
}

// Whether the filter may compare each of the first and the last byte once, of firsts and
// lasts forms, and with which bit set.
static void pair_forms(Phrase* phrase, int firsts, int lasts) {
    int first_bit = pair_bit(phrase->first_forms, firsts), last_bit = pair_bit(phrase->last_forms, lasts);
    phrase->paired = first_bit >= 0 && last_bit >= 0;
    phrase->first_bit = (unsigned char)std::max(first_bit, 0);
    phrase->last_bit = (unsigned char)std::max(last_bit, 0);
}

// The filter of a phrase compared byte for byte through fold: the forms of its first and its
// last byte.
static void byte_filter(Phrase* phrase) {
    std::string_view text = phrase->text;
    phrase->filtered = false;
    if (text.empty()) return;
    int firsts = byte_forms(*phrase, (unsigned char)text.front(), phrase->first_forms);
    int lasts = byte_forms(*phrase, (unsigned char)text.back(), phrase->last_forms);
    phrase->filtered = firsts < 4 && lasts < 4;
    pair_forms(phrase, firsts, lasts);
}

// Adds byte to forms (up to three kept, *count four once there are more).
static void add_form(unsigned char byte, unsigned char forms[3], int* count) {
    for (int k = 0; k < std::min(*count, 3); k++)
        if (forms[k] == byte) return;
    if (*count < 3) forms[*count] = byte;
    *count = std::min(*count + 1, 4);
}

static size_t utf8_encode(uint32_t code, char out[4]) {
    if (code < 0x80) return out[0] = char(code), 1;
    if (code < 0x800) return out[0] = char(0xc0 | code >> 6), out[1] = char(0x80 | (code & 0x3f)), 2;
    if (code < 0x10000)
        return out[0] = char(0xe0 | code >> 12), out[1] = char(0x80 | (code >> 6 & 0x3f)), out[2] = char(0x80 | (code & 0x3f)), 3;
    out[0] = char(0xf0 | code >> 18), out[1] = char(0x80 | (code >> 12 & 0x3f));
    out[2] = char(0x80 | (code >> 6 & 0x3f)), out[3] = char(0x80 | (code & 0x3f));
    return 4;
}

// The forms of each folded character of the phrase: the first and last bytes of those of
// its own width, the first bytes of the others, the widest.
static void letters_start(Phrase* phrase) {
    int first_count = 0, last_count = 0;
    phrase->width = phrase->longest = 0;
    phrase->odd_count = 0;
    std::fill(std::begin(phrase->may_start), std::end(phrase->may_start), false);
    for (size_t k = 0; k < phrase->units.size(); k++) {
        uint32_t unit = phrase->units[k];
        char own[4], form[4];
        size_t own_width = unit >= PHRASE_BYTE ? (own[0] = char(unit - PHRASE_BYTE), 1) : utf8_encode(unit, own);
        std::vector<uint32_t> members = unit >= PHRASE_BYTE ? std::vector<uint32_t>{} : case_fold_class(unit);
        size_t widest = own_width;
        if (members.empty()) members.push_back(unit);
        for (uint32_t member : members) {
            size_t form_width = member >= PHRASE_BYTE ? (form[0] = own[0], 1) : utf8_encode(member, form);
            widest = std::max(widest, form_width);
            if (k == 0) phrase->may_start[(unsigned char)form[0]] = true;
            if (form_width != own_width) add_form((unsigned char)form[0], phrase->odd_leads, &phrase->odd_count);
            else if (k == 0) add_form((unsigned char)form[0], phrase->first_forms, &first_count);
            if (form_width == own_width && k + 1 == phrase->units.size())
                add_form((unsigned char)form[form_width - 1], phrase->last_forms, &last_count);
        }
        phrase->width += own_width;
        phrase->longest += widest;
    }
    for (int k = std::min(phrase->odd_count, 3); k < 3; k++) phrase->odd_leads[k] = phrase->odd_count ? phrase->odd_leads[0] : 0;
    for (int k = first_count; k < 3; k++) phrase->first_forms[k] = phrase->first_forms[0];
    for (int k = last_count; k < 3; k++) phrase->last_forms[k] = phrase->last_forms[0];
    phrase->filtered = first_count > 0 && first_count < 4 && last_count > 0 && last_count < 4;
    pair_forms(phrase, first_count, last_count);
}

void phrase_start(Phrase* phrase, std::string_view text, int compare) {
    phrase->text = text;
    phrase->exact = compare == PHRASE_EXACT;
    phrase->width = phrase->longest = text.size();
    phrase->letters = phrase->ascii = false;
    phrase->units.clear();
    phrase->odd_count = 0;
    // folded by letters, the bytes of ASCII compare as ASCII letters only
    for (int c = 0; c < 256; c++)
        phrase->fold[c] = (unsigned char)(compare == PHRASE_EXACT ? c : compare == PHRASE_BYTES || c < 0x80 ? tolower(c) : c);
    byte_filter(phrase);
    if (compare != PHRASE_LETTERS || text.empty()) return;
    for (size_t at = 0; at < text.size();) {
        int used;
        phrase->units.push_back(phrase_unit_at(text.data() + at, text.data() + text.size(), &used));
        at += size_t(used);
    }
    letters_start(phrase);
    phrase->ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    // a phrase of ASCII that no other character folds to is compared byte for byte, as fast
    phrase->letters = phrase->odd_count > 0 ||
                      std::any_of(phrase->units.begin(), phrase->units.end(), [](uint32_t unit) { return unit >= 0x80; });
    if (phrase->letters) return;
    phrase->width = phrase->longest = text.size();
    byte_filter(phrase);
}


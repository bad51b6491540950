// The phrase found in a piece of text: its vector filters (AVX2, AVX-512, SSE2) and the
// places they leave to be compared one by one, folded by bytes or by letters.
#include "worker/lines.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/utf8.h"
#include "worker/case_fold.h"

uint32_t phrase_unit_at(const char* at, const char* end, int* used) {
    unsigned char c = (unsigned char)*at;
    *used = 1;
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32u : c;
    uint32_t code;
    int length = utf8_decode(at, int(std::min<ptrdiff_t>(end - at, 4)), &code);
    if (length <= 0) return PHRASE_BYTE + c;
    *used = length;
    return case_fold(code);
}

// Whether the phrase's characters, folded, start at at: *length its bytes there.
static bool letters_at(const Phrase& phrase, const char* at, const char* end, size_t* length) {
    const char* place = at;
    for (uint32_t unit : phrase.units) {
        if (place >= end) return false;
        int used;
        if (phrase_unit_at(place, end, &used) != unit) return false;
        place += used;
    }
    *length = size_t(place - at);
    return true;
}



// Inlined into the filters, as each candidate is compared at once.
static inline __attribute__((always_inline)) bool same_at(const Phrase& phrase, const char* at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(at);
    const std::string_view& text = phrase.text;
    if (phrase.exact) return memcmp(at, text.data(), text.size()) == 0;
    for (size_t i = 0; i < text.size(); i++)
        if (phrase.fold[p[i]] != phrase.fold[(unsigned char)text[i]]) return false;
    return true;
}

// The first place the phrase starts among the candidates a filter marked: bit k of mask set
// for the place at + k, the bytes ending at end. Returns it, or nullptr.
static inline __attribute__((always_inline)) const char* first_in_mask(const Phrase& phrase, const char* at, uint64_t mask,
                                                                       const char* end) {
    size_t length;
    for (; mask; mask &= mask - 1) {
        const char* place = at + __builtin_ctzll(mask);
        if (phrase.letters && !phrase.ascii ? letters_at(phrase, place, end, &length) : same_at(phrase, place)) return place;
    }
    return nullptr;
}

#if defined(__x86_64__)
// The filter of phrase_find thirty-two places at once, on processors that have AVX2.
// Returns the first place that holds the phrase, or nullptr; *i is where it stopped. With
// ODD it also stops at a block where a form of another width begins (*odd its place).
template <bool ODD>
static __attribute__((target("avx2"))) const char* find_wide(const Phrase& phrase, const char* bytes,
                                                             size_t last, size_t* i, size_t* odd) {
    size_t length = phrase.width;
    __m256i firsts[3], lasts[3];
    for (int k = 0; k < 3; k++) {
        firsts[k] = _mm256_set1_epi8(char(phrase.first_forms[k]));
        lasts[k] = _mm256_set1_epi8(char(phrase.last_forms[k]));
    }
    for (; *i + 32 <= last + 1; *i += 32) {
        __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + *i));
        __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + *i + length - 1));
        __m256i at_head = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(head, firsts[0]), _mm256_cmpeq_epi8(head, firsts[1])),
                                          _mm256_cmpeq_epi8(head, firsts[2]));
        __m256i at_tail = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(tail, lasts[0]), _mm256_cmpeq_epi8(tail, lasts[1])),
                                          _mm256_cmpeq_epi8(tail, lasts[2]));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(at_head, at_tail)));
        // such forms begin with a byte past ASCII, which the sign bits show at once; the bytes
        // sought are set up only then, as in text of ASCII the call itself is most of the cost
        if (ODD && phrase.odd_count && _mm256_movemask_epi8(head)) {
            const unsigned char* odds = phrase.odd_leads;
            __m256i at_odd = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(head, _mm256_set1_epi8(char(odds[0]))),
                                                             _mm256_cmpeq_epi8(head, _mm256_set1_epi8(char(odds[1])))),
                                             _mm256_cmpeq_epi8(head, _mm256_set1_epi8(char(odds[2]))));
            unsigned odd_mask = unsigned(_mm256_movemask_epi8(at_odd));
            if (odd_mask) {
                *odd = *i + size_t(__builtin_ctz(odd_mask));
                return nullptr;
            }
        }
        if (const char* hit = first_in_mask(phrase, bytes + *i, mask, bytes + last + length)) return hit;
    }
    return nullptr;
}

// What phrase_find_passing's filter counts of the bytes of a block before bit `below` of its
// masks (64: all of them).
static inline __attribute__((always_inline)) void pass_block(uint64_t newlines, uint64_t nuls, int below, TextPassed* passed) {
    uint64_t keep = below >= 64 ? ~uint64_t(0) : (uint64_t(1) << below) - 1;
    passed->newlines += size_t(__builtin_popcountll(newlines & keep));
    passed->nul = passed->nul || (nuls & keep);
}

// The places of a block whose byte is one of forms (three, or one with bit set where PAIRED:
// a byte with bit set compared with the form that has it), as bits.
template <bool PAIRED>
static inline __attribute__((always_inline, target("avx2"))) unsigned forms_wide(__m256i block, const __m256i forms[3],
                                                                               __m256i bit) {
    if (PAIRED) return unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(block, bit), forms[0])));
    return unsigned(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(block, forms[0]), _mm256_cmpeq_epi8(block, forms[1])), _mm256_cmpeq_epi8(block, forms[2]))));
}

template <bool PAIRED>
static inline __attribute__((always_inline, target("avx512bw"))) uint64_t forms_wider(__m512i block, const __m512i forms[3],
                                                                                    __m512i bit) {
    if (PAIRED) return _mm512_cmpeq_epi8_mask(_mm512_or_si512(block, bit), forms[0]);
    return _mm512_cmpeq_epi8_mask(block, forms[0]) | _mm512_cmpeq_epi8_mask(block, forms[1]) |
           _mm512_cmpeq_epi8_mask(block, forms[2]);
}

// The forms of the phrase's first and last bytes as its filter compares them: paired, the
// one with the bit set.
static void filter_forms(const Phrase& phrase, bool paired, unsigned char first[3], unsigned char last[3]) {
    for (int k = 0; k < 3; k++) {
        first[k] = paired ? (unsigned char)(phrase.first_forms[0] | phrase.first_bit) : phrase.first_forms[k];
        last[k] = paired ? (unsigned char)(phrase.last_forms[0] | phrase.last_bit) : phrase.last_forms[k];
    }
}

// The end of a filter's pass: where it stopped (at, the block that holds hit or that it
// left to the places one by one) and what it counted.
static const char* pass_end(const char* hit, size_t at, const TextPassed& here, size_t* i, TextPassed* passed) {
    *i = at;
    passed->newlines += here.newlines;
    passed->nul = passed->nul || here.nul;
    return hit;
}

// find_wide for a phrase compared byte for byte, or (ODD) of ASCII folded by letters, with the
// newlines and NUL bytes of each block it passes counted from the same loads. Returns the
// match or nullptr; *i is where it stopped. The counts are kept in registers: in *passed
// each would wait on the last store.
template <bool PAIRED, bool ODD>
static __attribute__((target("avx2,popcnt"))) const char* find_wide_passing(const Phrase& phrase, const char* bytes,
                                                                           size_t last, size_t* i, TextPassed* passed) {
    unsigned char first[3], final[3];
    filter_forms(phrase, PAIRED, first, final);
    __m256i firsts[3], lasts[3];
    for (int k = 0; k < 3; k++) firsts[k] = _mm256_set1_epi8(char(first[k])), lasts[k] = _mm256_set1_epi8(char(final[k]));
    const __m256i first_bit = _mm256_set1_epi8(char(phrase.first_bit)), last_bit = _mm256_set1_epi8(char(phrase.last_bit));
    const __m256i newline = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
    const __m256i odds[3] = { _mm256_set1_epi8(char(phrase.odd_leads[0])), _mm256_set1_epi8(char(phrase.odd_leads[1])),
                              _mm256_set1_epi8(char(phrase.odd_leads[2])) };
    TextPassed here;
    const char* hit = nullptr;
    size_t at = *i;
    for (; !hit && at + 32 <= last + 1; at += 32) {
        __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + phrase.width - 1));
        // a block where a form of another width begins is left to the places one by one
        if (ODD && _mm256_movemask_epi8(head) && forms_wide<false>(head, odds, zero)) break;
        unsigned mask = forms_wide<PAIRED>(head, firsts, first_bit) & forms_wide<PAIRED>(tail, lasts, last_bit);
        unsigned newlines = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(head, newline)));
        unsigned nuls = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(head, zero)));
        hit = mask ? first_in_mask(phrase, bytes + at, mask, bytes + last + phrase.width) : nullptr;
        pass_block(newlines, nuls, hit ? int(hit - (bytes + at)) : 64, &here);
    }
    return pass_end(hit, hit ? at - 32 : at, here, i, passed);
}

// find_wide_passing sixty-four places at once, on processors that have AVX-512.
template <bool PAIRED, bool ODD>
static __attribute__((target("avx512bw,popcnt"))) const char* find_wider_passing(const Phrase& phrase, const char* bytes,
                                                                                size_t last, size_t* i, TextPassed* passed) {
    unsigned char first[3], final[3];
    filter_forms(phrase, PAIRED, first, final);
    __m512i firsts[3], lasts[3];
    for (int k = 0; k < 3; k++) firsts[k] = _mm512_set1_epi8(char(first[k])), lasts[k] = _mm512_set1_epi8(char(final[k]));
    const __m512i first_bit = _mm512_set1_epi8(char(phrase.first_bit)), last_bit = _mm512_set1_epi8(char(phrase.last_bit));
    const __m512i newline = _mm512_set1_epi8('\n');
    const __m512i odds[3] = { _mm512_set1_epi8(char(phrase.odd_leads[0])), _mm512_set1_epi8(char(phrase.odd_leads[1])),
                              _mm512_set1_epi8(char(phrase.odd_leads[2])) };
    TextPassed here;
    const char* hit = nullptr;
    size_t at = *i;
    for (; !hit && at + 64 <= last + 1; at += 64) {
        __m512i head = _mm512_loadu_si512(bytes + at);
        __m512i tail = _mm512_loadu_si512(bytes + at + phrase.width - 1);
        // a block where a form of another width begins is left to the places one by one
        if (ODD && _mm512_movepi8_mask(head) && forms_wider<false>(head, odds, newline)) break;
        uint64_t mask = forms_wider<PAIRED>(head, firsts, first_bit) & forms_wider<PAIRED>(tail, lasts, last_bit);
        uint64_t newlines = _mm512_cmpeq_epi8_mask(head, newline), nuls = _mm512_testn_epi8_mask(head, head);
        hit = mask ? first_in_mask(phrase, bytes + at, mask, bytes + last + phrase.width) : nullptr;
        pass_block(newlines, nuls, hit ? int(hit - (bytes + at)) : 64, &here);
    }
    return pass_end(hit, hit ? at - 64 : at, here, i, passed);
}

// The vector filters of phrase_find_passing, widest first: each stops where it found the
// match, where a form of another width begins (ODD: a phrase folded by letters), or where
// fewer places are left than it looks at at once. By [paired][letters]:
using PassingFilter = const char* (*)(const Phrase&, const char*, size_t, size_t*, TextPassed*);
static const PassingFilter WIDER_FILTERS[2][2] = {
    { find_wider_passing<false, false>, find_wider_passing<false, true> },
    { find_wider_passing<true, false>,  find_wider_passing<true, true> },
};
static const PassingFilter WIDE_FILTERS[2][2] = {
    { find_wide_passing<false, false>, find_wide_passing<false, true> },
    { find_wide_passing<true, false>,  find_wide_passing<true, true> },
};

static const char* find_vectors_passing(const Phrase& phrase, const char* bytes, size_t last, size_t* i, TextPassed* passed) {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    static const bool wider = wide && __builtin_cpu_supports("avx512bw");
    const char* hit = nullptr;
    if (wider) hit = WIDER_FILTERS[phrase.paired][phrase.letters](phrase, bytes, last, i, passed);
    if (!hit && wide) hit = WIDE_FILTERS[phrase.paired][phrase.letters](phrase, bytes, last, i, passed);
    return hit;
}
#endif

// The first place in bytes that holds the phrase, compared byte for byte through fold. With
// ODD (a phrase folded by letters, each candidate compared as first_in_mask compares it) only
// matches of the phrase's own width, and it stops before the first block where a form of
// another width begins: nullptr with *odd its place and *stop where the places compared end;
// where it finds none, *odd is size and *stop the first place not looked at.
template <bool ODD>
static const char* find_bytes(const Phrase& phrase, const char* bytes, size_t size, size_t* stop = nullptr,
                              size_t* odd = nullptr) {
    size_t length = phrase.width;
    if (length == 0 || size < length) return length == 0 ? bytes : nullptr;
    size_t last = size - length;   // the last place the phrase may start
    size_t i = 0;
    if (ODD) *odd = size;
#if defined(__SSE2__)
    // with more than three forms of a byte the filter can't hold them all: compare each place
    if (phrase.filtered) {
#if defined(__x86_64__)
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide) {
            const char* hit = find_wide<ODD>(phrase, bytes, last, &i, odd);
            if (ODD) *stop = i;
            if (hit || (ODD && *odd < size)) return hit;
        }
#endif
        __m128i firsts[3], lasts[3];
        for (int k = 0; k < 3; k++) {
            firsts[k] = _mm_set1_epi8(char(phrase.first_forms[k]));
            lasts[k] = _mm_set1_epi8(char(phrase.last_forms[k]));
        }
        // sixteen places at once: the first and the last byte must both fit
        for (; i + 16 <= last + 1; i += 16) {
            __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + length - 1));
            __m128i at_head = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(head, firsts[0]), _mm_cmpeq_epi8(head, firsts[1])),
                                           _mm_cmpeq_epi8(head, firsts[2]));
            __m128i at_tail = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(tail, lasts[0]), _mm_cmpeq_epi8(tail, lasts[1])),
                                           _mm_cmpeq_epi8(tail, lasts[2]));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(at_head, at_tail)));
            if (ODD && phrase.odd_count && _mm_movemask_epi8(head)) {
                const unsigned char* odds = phrase.odd_leads;
                __m128i at_odd = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(head, _mm_set1_epi8(char(odds[0]))),
                                                           _mm_cmpeq_epi8(head, _mm_set1_epi8(char(odds[1])))),
                                              _mm_cmpeq_epi8(head, _mm_set1_epi8(char(odds[2]))));
                unsigned odd_mask = unsigned(_mm_movemask_epi8(at_odd));
                if (odd_mask) {
                    *odd = i + size_t(__builtin_ctz(odd_mask));
                    *stop = i;
                    return nullptr;
                }
            }
            if (const char* hit = first_in_mask(phrase, bytes + i, mask, bytes + size)) return hit;
        }
    }
#endif
    if (ODD) *stop = i;
    // the places left, one by one (a phrase with forms of another width looks at them whole)
    for (; !ODD && i <= last; i++)
        if (same_at(phrase, bytes + i)) return bytes + i;
    return nullptr;
}

// The first match from place from on, each place looked at that a match may begin with.
static const char* find_letters_each(const Phrase& phrase, const char* bytes, size_t size, size_t from, size_t* length) {
    for (size_t i = from; i < size; i++)
        if (phrase.may_start[(unsigned char)bytes[i]] && letters_at(phrase, bytes + i, bytes + size, length)) return bytes + i;
    return nullptr;
}

// The first byte from .. to that begins a form of another width than its folded character's, or to.
static size_t first_odd(const Phrase& phrase, const char* bytes, size_t from, size_t to) {
    for (size_t i = from; i < to && phrase.odd_count > 0; i++)
        for (int k = 0; k < 3; k++)
            if ((unsigned char)bytes[i] == phrase.odd_leads[k]) return i;
    return to;
}

// The first place a match that takes the byte at odd may begin.
static size_t start_before(const Phrase& phrase, size_t odd) { return odd + 1 > phrase.longest ? odd + 1 - phrase.longest : 0; }

// The first place in bytes that holds the phrase's characters, folded: the matches of the
// phrase's own width found by the byte filter, which stops at a block where a form of another
// width begins (the long s, the Kelvin sign, Cyrillic's tall letters); from near there every
// place is looked at. A match of the phrase's own width is the first unless a wider or
// narrower one begins before it, which only such a form after it can make: for a phrase of
// ASCII none can, as that match would hold the ASCII bytes and the form before them.
static const char* find_letters(const Phrase& phrase, const char* bytes, size_t size, size_t* length) {
    // more than three forms of the first or the last byte, or of another width: every place
    if (!phrase.filtered || phrase.odd_count > 3 || size < phrase.width) return find_letters_each(phrase, bytes, size, 0, length);
    size_t stop = 0, odd = size;
    const char* hit = find_bytes<true>(phrase, bytes, size, &stop, &odd);
    if (hit && phrase.ascii) return *length = phrase.width, hit;
    if (hit) {
        size_t place = size_t(hit - bytes), near_end = std::min(size, place + phrase.longest);
        size_t near = first_odd(phrase, bytes, place, near_end);
        if (near < near_end) return find_letters_each(phrase, bytes, size, start_before(phrase, near), length);
        letters_at(phrase, hit, bytes + size, length);
        return hit;
    }
    // the bytes after the places the blocks looked at
    if (odd == size) odd = first_odd(phrase, bytes, stop, size);
    return find_letters_each(phrase, bytes, size, odd < size ? std::min(stop, start_before(phrase, odd)) : stop, length);
}

const char* phrase_find(const Phrase& phrase, const char* bytes, size_t size, size_t* length) {
    size_t found_length = phrase.text.size();
    const char* hit = phrase.letters ? find_letters(phrase, bytes, size, &found_length) : find_bytes<false>(phrase, bytes, size);
    if (length) *length = found_length;
    return hit;
}

// The bytes before at (of bytes) added to *passed, in their own passes.
static void pass_bytes(const char* bytes, const char* at, TextPassed* passed) {
    passed->newlines += count_newlines(bytes, size_t(at - bytes));
    passed->nul = passed->nul || memchr(bytes, '\0', size_t(at - bytes));
}

const char* phrase_find_passing(const Phrase& phrase, const char* bytes, size_t size, size_t* length, TextPassed* passed) {
    size_t i = 0;   // the places before i are looked at, and the bytes before them counted
    TextPassed here;
    const char* hit = nullptr;
#if defined(__x86_64__)
    // the filter counts as it goes, for a phrase folded by letters up to a form of another
    // width (the long s, the Kelvin sign, Cyrillic's tall letters); with more than three forms
    // of a byte the phrase is looked for by its own road, and what it passed counted after
    bool filter = phrase.filtered && phrase.width > 0 && (!phrase.letters || phrase.odd_count <= 3);
    if (filter && size >= phrase.width) hit = find_vectors_passing(phrase, bytes, size - phrase.width, &i, &here);
    // a match of the phrase's own width is the first unless a form of another width after it
    // lets one begin before it, as find_letters says: there the road of the places one by one
    // looks again from the start
    size_t place = hit ? size_t(hit - bytes) : 0;
    if (hit && phrase.letters && !phrase.ascii && first_odd(phrase, bytes, place, std::min(size, place + phrase.longest)) <
                                                      std::min(size, place + phrase.longest)) {
        hit = nullptr;
        here = TextPassed();
        i = 0;
    }
#endif
    if (hit) {
        *length = phrase.width;
        if (phrase.letters && !phrase.ascii) letters_at(phrase, hit, bytes + size, length);
    } else {
        // a match of another width may begin as far before i as it may take bytes
        size_t from = phrase.letters ? i - std::min(i, phrase.longest - 1) : i;
        hit = phrase_find(phrase, bytes + from, size - from, length);
        // one that begins before i was counted past: count again up to it
        if (hit && hit < bytes + i) {
            here = TextPassed();
            i = 0;
        }
        pass_bytes(bytes + i, hit ? hit : bytes + size, &here);
    }
    passed->newlines += here.newlines;
    passed->nul = passed->nul || here.nul;
    return hit;
}

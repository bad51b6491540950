#include "worker/scan.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SCAN_WIDE 1   // 32 bytes at a time where the processor has AVX2, asked at run time
#endif

#include "worker/escape.h"

namespace {

constexpr size_t NOT_FOUND = size_t(-1);
constexpr off_t NO_NUL = std::numeric_limits<off_t>::max();
constexpr uintptr_t PAGE = 4096;

unsigned char fold[256];   // each byte as tolower makes it, for a case-blind compare
bool wide = false;         // the processor compares 32 bytes at a time

void build_fold() {
#ifdef SCAN_WIDE
    wide = __builtin_cpu_supports("avx2");
#endif
    for (int byte = 0; byte < 256; byte++) fold[byte] = (unsigned char)tolower(byte);
}

// The bytes (at most two are kept) that fold as the phrase's byte does; returns how many there are.
int bytes_like(unsigned char wanted, bool exact, unsigned char like[2]) {
    like[0] = like[1] = wanted;
    if (exact) return 1;
    int count = 0;
    for (int byte = 0; byte < 256; byte++) {
        if (fold[byte] != wanted) continue;
        if (count < 2) like[count] = (unsigned char)byte;
        count++;
    }
    if (count == 1) like[1] = like[0];
    return count;
}

bool holds_at(const Scan& scan, const unsigned char* at) {
    size_t size = scan.phrase.size();
    const unsigned char* phrase = reinterpret_cast<const unsigned char*>(scan.phrase.data());
    if (scan.exact) return memcmp(at, phrase, size) == 0;
    for (size_t k = 0; k < size; k++)
        if (fold[at[k]] != phrase[k]) return false;
    return true;
}

#ifdef SCAN_WIDE
// The filter below, 32 places at a time: moves *at on over the places it has tried.
__attribute__((target("avx2")))
size_t find_wide(const Scan& scan, const unsigned char* bytes, size_t* at, size_t last_place) {
    size_t size = scan.phrase.size();
    const __m256i first0 = _mm256_set1_epi8(char(scan.first[0])), first1 = _mm256_set1_epi8(char(scan.first[1]));
    const __m256i last0 = _mm256_set1_epi8(char(scan.last[0])), last1 = _mm256_set1_epi8(char(scan.last[1]));
    for (; *at + 31 <= last_place; *at += 32) {
        __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + *at));
        __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + *at + size - 1));
        __m256i both = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(head, first0), _mm256_cmpeq_epi8(head, first1)),
                                        _mm256_or_si256(_mm256_cmpeq_epi8(tail, last0), _mm256_cmpeq_epi8(tail, last1)));
        for (unsigned places = unsigned(_mm256_movemask_epi8(both)); places; places &= places - 1) {
            size_t place = *at + __builtin_ctz(places);
            if (holds_at(scan, bytes + place)) return place;
        }
    }
    return NOT_FOUND;
}

__attribute__((target("avx2")))
size_t count_wide(const char* bytes, size_t* i, size_t size) {
    const __m256i newline = _mm256_set1_epi8('\n');
    size_t count = 0;
    while (*i + 32 <= size) {
        __m256i lanes = _mm256_setzero_si256();
        for (int round = 0; round < 255 && *i + 32 <= size; round++, *i += 32) {
            __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + *i));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(block, newline));
        }
        __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
        count += size_t(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                        _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
    return count;
}
#endif

// Where the phrase first stands wholly in buffer[from, length), or NOT_FOUND. The filter
// tries a place only where its first and its last byte match, 16 places at a time.
size_t find_phrase(const Scan& scan, size_t from) {
    size_t size = scan.phrase.size();
    if (from + size > scan.length) return NOT_FOUND;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(scan.bytes);
    size_t last_place = scan.length - size;
    size_t at = from;
#ifdef SCAN_WIDE
    if (scan.two_each && wide) {
        size_t place = find_wide(scan, bytes, &at, last_place);
        if (place != NOT_FOUND) return place;
    }
#endif
#ifdef __SSE2__
    if (scan.two_each) {
        const __m128i first0 = _mm_set1_epi8(char(scan.first[0])), first1 = _mm_set1_epi8(char(scan.first[1]));
        const __m128i last0 = _mm_set1_epi8(char(scan.last[0])), last1 = _mm_set1_epi8(char(scan.last[1]));
        for (; at + 15 <= last_place; at += 16) {
            __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + size - 1));
            __m128i both = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(head, first0), _mm_cmpeq_epi8(head, first1)),
                                         _mm_or_si128(_mm_cmpeq_epi8(tail, last0), _mm_cmpeq_epi8(tail, last1)));
            for (unsigned places = unsigned(_mm_movemask_epi8(both)); places; places &= places - 1) {
                size_t place = at + __builtin_ctz(places);
                if (holds_at(scan, bytes + place)) return place;
            }
        }
    }
#endif
    for (; at <= last_place; at++)
        if (holds_at(scan, bytes + at)) return at;
    return NOT_FOUND;
}

size_t count_newlines(const char* bytes, size_t size) {
    size_t count = 0, i = 0;
#ifdef SCAN_WIDE
    if (wide) count = count_wide(bytes, &i, size);
#endif
#ifdef __SSE2__
    const __m128i newline = _mm_set1_epi8('\n');
    while (i + 16 <= size) {
        // each lane counts to 255 at most before the lanes are summed
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= size; round++, i += 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, newline));
        }
        __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < size; i++) count += bytes[i] == '\n';
    return count;
}

// Counts the lines up to offset, which lies in the buffer.
void count_to(Scan* scan, off_t offset) {
    if (offset <= scan->counted) return;
    const char* from = scan->bytes + (scan->counted - scan->base);
    size_t size = size_t(offset - scan->counted);
    size_t newlines = count_newlines(from, size);
    if (newlines > 0) {
        const char* last = static_cast<const char*>(memrchr(from, '\n', size));
        scan->line += long(newlines);
        scan->line_start = scan->base + (last - scan->bytes) + 1;
    }
    scan->counted = offset;
}

// Where the bytes kept go so that the next read lands on a page boundary, which the
// kernel fills fastest.
char* land_after(Scan* scan, size_t kept) {
    uintptr_t start = reinterpret_cast<uintptr_t>(scan->buffer.data()) + kept;
    return scan->buffer.data() + ((start + PAGE - 1) / PAGE * PAGE - start);
}

// Keeps what the search still needs (the start of the current line when it is not too far
// back, the last bytes of a phrase that may go on) and reads the next chunk after it.
int refill(Scan* scan) {
    off_t end = scan->base + off_t(scan->length);
    off_t keep = scan->hit_at >= 0 ? end : scan->next;
    count_to(scan, keep);
    if (scan->line_start >= scan->base && end - scan->line_start <= off_t(scan->chunk)) keep = std::min(keep, scan->line_start);
    // the byte before a newline still to come tells whether it is a CR
    if (scan->length > 0) keep = std::min(keep, end - 1);
    size_t dropped = size_t(keep - scan->base);
    char* kept = land_after(scan, scan->length - dropped);
    memmove(kept, scan->bytes + dropped, scan->length - dropped);
    scan->bytes = kept;
    scan->base = keep;
    scan->length -= dropped;
    ssize_t got;
    do got = read(scan->fd, scan->bytes + scan->length, scan->chunk);
    while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got == 0) scan->at_end = true;
    const char* fresh = scan->bytes + scan->length;
    const void* nul = scan->binary_from == NO_NUL ? memchr(fresh, '\0', size_t(got)) : nullptr;
    if (nul) {
        off_t at = scan->base + off_t(scan->length) + (static_cast<const char*>(nul) - fresh);
        scan->binary_from = at < SCAN_HEAD ? -1 : at;
    }
    scan->length += size_t(got);
    return 0;
}

// The hit for the line that holds the phrase and ends at line_end (its newline, or the file's end).
void make_hit(const Scan& scan, off_t line_end, ScanHit* hit) {
    const char* bytes = scan.bytes - scan.base;   // indexed by file offset
    bool cr = line_end > scan.line_start && bytes[line_end - 1] == '\r';
    hit->number = scan.line;
    hit->binary = scan.binary_from < line_end;
    hit->held = scan.line_start >= scan.base;
    hit->offset = scan.line_start;
    hit->length = size_t(line_end - scan.line_start) - cr;
    hit->text = hit->held ? std::string_view(bytes + scan.line_start, hit->length) : std::string_view();
}

}  // namespace

void scan_start(Scan* scan, std::string_view phrase, bool exact, size_t chunk) {
    build_fold();
    scan->exact = exact;
    scan->phrase.assign(phrase);
    if (!exact)
        for (char& byte : scan->phrase) byte = char(fold[(unsigned char)byte]);
    scan->never = phrase.empty() || phrase.find('\n') != std::string_view::npos;
    if (scan->never) return;
    int firsts = bytes_like((unsigned char)scan->phrase.front(), exact, scan->first);
    int lasts = bytes_like((unsigned char)scan->phrase.back(), exact, scan->last);
    scan->two_each = firsts <= 2 && lasts <= 2;
    scan->chunk = chunk;
    scan->buffer.assign(2 * chunk + phrase.size() + PAGE + 1, '\0');
}

void scan_file(Scan* scan, int fd) {
    scan->fd = fd;
    scan->bytes = land_after(scan, 0);
    scan->at_end = false;
    scan->base = scan->line_start = scan->counted = scan->next = 0;
    scan->length = 0;
    scan->line = 1;
    scan->hit_at = -1;
    scan->binary_from = NO_NUL;
}

int scan_next(Scan* scan, ScanHit* hit) {
    if (scan->never) return -1;
    off_t size = off_t(scan->phrase.size());
    for (;;) {
        off_t end = scan->base + off_t(scan->length);
        if (scan->hit_at < 0) {
            size_t at = find_phrase(*scan, size_t(scan->next - scan->base));
            if (at == NOT_FOUND) {
                if (scan->at_end) return -1;
                scan->next = std::max(scan->next, end - size + 1);
                if (int err = refill(scan)) return err;
                continue;
            }
            scan->hit_at = scan->base + off_t(at);
            count_to(scan, scan->hit_at);
        }
        const char* bytes = scan->bytes - scan->base;
        const void* newline = memchr(bytes + scan->counted, '\n', size_t(end - scan->counted));
        if (!newline && !scan->at_end) {
            scan->counted = end;
            if (int err = refill(scan)) return err;
            continue;
        }
        off_t line_end = newline ? static_cast<const char*>(newline) - bytes : end;
        make_hit(*scan, line_end, hit);
        off_t hit_at = scan->hit_at;
        scan->hit_at = -1;
        if (hit_at + size > scan->line_start + off_t(hit->length)) {
            // the phrase ends in the CR before the newline, which is no part of the line's text
            scan->next = hit_at + 1;
            continue;
        }
        scan->line++;
        scan->line_start = scan->counted = scan->next = line_end + 1;
        return 0;
    }
}

int scan_piece(Scan* scan, ScanHit* hit, std::string* piece) {
    if (hit->length == 0) return -1;
    piece->resize(std::min(hit->length, scan->chunk));
    ssize_t got;
    do got = pread(scan->fd, piece->data(), piece->size(), hit->offset);
    while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got == 0) return EIO;   // the file was cut short while it was read
    piece->resize(size_t(got));
    if (size_t(got) < hit->length) piece->resize(escape_cut(*piece));
    hit->offset += off_t(piece->size());
    hit->length -= piece->size();
    return 0;
}

#include "worker/lines.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

void lines_start(LineReader* reader, int fd) {
    reader->fd = fd;
    // a buffer grown for a long line goes back to a piece's size
    if (reader->buffer.size() != LINES_PIECE) {
        reader->buffer.clear();
        reader->buffer.shrink_to_fit();
        reader->buffer.resize(LINES_PIECE);
    }
    reader->have = reader->given = 0;
    reader->ended = false;
    reader->err = 0;
    reader->keep = 0;
    reader->cut = false;
    reader->size_seen = -1;
    reader->read_total = 0;
    reader->from = 0;
    reader->to = -1;
}

void lines_start_part(LineReader* reader, int fd, off_t from, off_t to) {
    lines_start(reader, fd);
    reader->from = from;
    reader->to = to;
}

namespace {

ssize_t read_more(LineReader* reader, char* into, size_t room) {
    if (reader->to < 0) return read(reader->fd, into, room);
    off_t at = reader->from + reader->read_total;
    size_t left = size_t(reader->to - at);
    return pread(reader->fd, into, room < left ? room : left, at);
}

}  // namespace

std::string_view lines_next(LineReader* reader) {
    std::vector<char>& buffer = reader->buffer;
    // what the last piece left, an unfinished line, goes to the front
    memmove(buffer.data(), buffer.data() + reader->given, reader->have - reader->given);
    reader->have -= reader->given;
    reader->given = 0;
    size_t searched = 0;
    reader->cut = false;
    while (!reader->ended) {
        const void* newline = memrchr(buffer.data() + searched, '\n', reader->have - searched);
        if (newline) {
            reader->given = size_t(static_cast<const char*>(newline) - buffer.data()) + 1;
            return { buffer.data(), reader->given };
        }
        searched = reader->have;
        if (reader->have == buffer.size() && reader->keep && reader->keep < reader->have) {
            reader->cut = true;
            reader->given = reader->have - reader->keep;
            return { buffer.data(), reader->have };
        }
        if (reader->have == buffer.size()) buffer.resize(buffer.size() * 2);
        ssize_t got = read_more(reader, buffer.data() + reader->have, buffer.size() - reader->have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) reader->err = errno;
        if (got <= 0) reader->ended = true;
        else {
            reader->have += size_t(got);
            reader->read_total += got;
            // a part read up to its end, or a file up to the size it had, less than asked: nothing follows
            off_t at = reader->from + reader->read_total;
            bool short_read = size_t(got) < buffer.size() - (reader->have - size_t(got));
            if ((reader->to >= 0 && at >= reader->to) || (short_read && reader->size_seen >= 0 && at >= reader->size_seen))
                reader->ended = true;
        }
    }
    if (reader->err) return {};
    reader->given = reader->have;
    return { buffer.data(), reader->have };
}

void lines_give_back(LineReader* reader, size_t size) { reader->given = reader->have - size; }

// The bytes at the end of part of a line that wait for the part after it: a CR, which may
// be the line's last byte, or a character begun, whose bytes are escaped together.
size_t lines_held_back(std::string_view part) {
    size_t size = part.size(), k = size;
    if (size > 0 && part.back() == '\r') return 1;
    while (k > 0 && size - k < 4 && (part[k - 1] & 0xc0) == 0x80) k--;
    return k > 0 && size - k < 4 && (unsigned char)part[k - 1] >= 0xc0 ? size - k + 1 : 0;
}

// The first byte from bytes on that a line can't show as it is: a control other than the
// newline, DEL, or one of 0x80-0xFF.
const char* lines_first_special(const char* bytes, const char* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), newline = _mm_set1_epi8('\n');
    for (; bytes + 16 <= end; bytes += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        // signed, bytes 0x80-0xFF are below 0x20 too
        __m128i low = _mm_andnot_si128(_mm_cmpeq_epi8(chunk, newline), _mm_cmplt_epi8(chunk, space));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(chunk, del))));
        if (mask) return bytes + __builtin_ctz(mask);
    }
#endif
    for (; bytes < end; bytes++) {
        unsigned char c = (unsigned char)*bytes;
        if ((c < 0x20 && c != '\n') || c >= 0x7F) return bytes;
    }
    return end;
}

// The end of the run of printable ASCII (0x20-0x7E) that starts at from.
size_t lines_printable_run(std::string_view text, size_t from) {
    size_t i = from;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    for (; i + 16 <= text.size(); i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // signed, bytes 0x80-0xFF are below 0x20 too
        unsigned stop = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(chunk, space), _mm_cmpeq_epi8(chunk, del))));
        if (stop) return i + size_t(__builtin_ctz(stop));
    }
#endif
    while (i < text.size() && (unsigned char)(text[i] - 0x20) < 0x5F) i++;
    return i;
}


#if defined(__x86_64__)
// count_newlines thirty-two bytes at once, on processors that have AVX2; *i is where it stopped.
static __attribute__((target("avx2"))) size_t count_wide(const char* bytes, size_t size, size_t* i) {
    const __m256i newline = _mm256_set1_epi8('\n');
    size_t count = 0;
    while (*i + 32 <= size) {
        __m256i counters = _mm256_setzero_si256();
        for (int round = 0; round < 255 && *i + 32 <= size; round++, *i += 32) {
            __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + *i));
            counters = _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(chunk, newline));
        }
        __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
        count += size_t(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
                        _mm256_extract_epi64(sums, 3));
    }
    return count;
}
#endif

size_t count_newlines(const char* bytes, size_t size) {
    size_t count = 0, i = 0;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) count = count_wide(bytes, size, &i);
#endif
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    // sixteen byte counters, each taking at most 255 before they are added up
    while (i + 16 <= size) {
        __m128i counters = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= size; round++, i += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(chunk, newline));
        }
        __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < size; i++) count += bytes[i] == '\n';
    return count;
}

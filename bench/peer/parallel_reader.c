/* The plain parallel reader SEARCH of one large file is measured against: N threads, each
 * reading its own pieces of the file with pread, finding the phrase's first byte with memchr
 * and the rest with memcmp, and counting the lines that hold the phrase (a line counted once).
 * Prints the count.
 *   parallel_reader PHRASE FILE [THREADS [PIECE_KIB]]   (default: 8 threads, pieces of 4096 KiB)
 * A piece's lines are those that begin in it: it is read from the byte before it, and ends
 * with the line that holds its last byte, so each line is counted by one thread.
 * It does less than SEARCH must: it numbers no line (SEARCH counts every newline), looks for
 * no NUL byte, writes no line, and looks for the first byte alone, so a phrase whose first
 * byte is rare in the text is its best case. */
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* phrase;
static size_t phrase_len;
static int fd;
static off_t file_size;
static size_t piece;
static atomic_llong next_piece;
static atomic_llong matches;

/* Lines holding the phrase in buf[0, len), where len ends on a newline or at the file's end. */
static long long count_lines(const char* buf, size_t len) {
    long long count = 0;
    const char* end = buf + len;
    const char* at = buf;
    while (at + phrase_len <= end) {
        const char* hit = memchr(at, phrase[0], (size_t)(end - at) - phrase_len + 1);
        if (!hit) break;
        if (memcmp(hit, phrase, phrase_len) != 0) {
            at = hit + 1;
            continue;
        }
        count++;
        const char* eol = memchr(hit, '\n', (size_t)(end - hit));
        at = eol ? eol + 1 : end;
    }
    return count;
}

/* Reads the file from `from` into *buf (of *room bytes, grown as needed): up to `to`, then on
 * until a newline or the file's end, so that the line holding the byte before `to` is whole.
 * Only that much: a reader that read a fixed room past each piece would copy more than the
 * file. Returns the bytes read, or -1 where no room could be had. */
static ssize_t read_piece(char** buf, size_t* room, off_t from, off_t to) {
    const size_t step = 1u << 16;
    size_t have = 0, want = (size_t)(to - from);
    for (;;) {
        if (have + step > *room) {
            char* grown = realloc(*buf, (have + step) * 2);
            if (!grown) return -1;
            *buf = grown;
            *room = (have + step) * 2;
        }
        size_t ask = have < want ? want - have : step;
        if (ask > *room - have) ask = *room - have;
        ssize_t got = pread(fd, *buf + have, ask, from + (off_t)have);
        if (got <= 0) return (ssize_t)have;
        /* the newline sought is at or after the byte before `to` */
        size_t look = have > want - 1 ? have : want - 1;
        have += (size_t)got;
        if (have > look && memchr(*buf + look, '\n', have - look)) return (ssize_t)have;
    }
}

static void* reader(void* arg) {
    (void)arg;
    size_t room = piece + (1u << 16);
    char* buf = malloc(room);
    if (!buf) return NULL;
    long long local = 0;
    for (;;) {
        off_t start = (off_t)atomic_fetch_add(&next_piece, 1) * (off_t)piece;
        if (start >= file_size) break;
        /* read from one byte before, to know whether start begins a line */
        off_t from = start > 0 ? start - 1 : 0;
        ssize_t got = read_piece(&buf, &room, from, start + (off_t)piece);
        if (got <= 0) break;
        size_t begin = 0, stop = (size_t)got;
        if (start > 0) {
            char* nl = memchr(buf, '\n', (size_t)got);
            begin = nl ? (size_t)(nl - buf) + 1 : (size_t)got;
        }
        /* the piece's last byte in buf: its line ends the piece, the next line is the next piece's */
        size_t last = (size_t)(start - from) + piece - 1;
        if (last < (size_t)got) {
            char* nl = memchr(buf + last, '\n', (size_t)got - last);
            stop = nl ? (size_t)(nl - buf) + 1 : (size_t)got;
        }
        if (begin < stop) local += count_lines(buf + begin, stop - begin);
    }
    atomic_fetch_add(&matches, local);
    free(buf);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: parallel_reader PHRASE FILE [THREADS [PIECE_KIB]]\n");
        return 2;
    }
    phrase = argv[1];
    phrase_len = strlen(phrase);
    int threads = argc > 3 ? atoi(argv[3]) : 8;
    piece = (size_t)(argc > 4 ? atoi(argv[4]) : 4096) << 10;
    if (phrase_len == 0 || threads < 1 || piece == 0) return 2;
    fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[2]);
        return 2;
    }
    file_size = st.st_size;
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    for (int i = 0; i < threads; i++) pthread_create(&ids[i], NULL, reader, NULL);
    for (int i = 0; i < threads; i++) pthread_join(ids[i], NULL);
    printf("%lld\n", (long long)atomic_load(&matches));
    return 0;
}

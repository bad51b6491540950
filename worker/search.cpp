#include "worker/search.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/batches.h"
#include "worker/escape.h"
#include "worker/lines.h"
#include "worker/operands.h"
#include "worker/paths.h"
#include "worker/pool.h"
#include "worker/report.h"
#include "worker/search_scan.h"
#include "worker/threads.h"
#include "worker/walk.h"
#include "worker/wildcards.h"

namespace {

// What standard input is called in the lines, as grep calls it.
constexpr const char* INPUT_NAME = "(standard input)";

// A file's own line after its matching lines: their count, or that a binary file matches;
// bare (/B), the latter alone, as it stands for the lines. Returns whether it was said.
bool say_file_end(const std::string& line, bool binary, bool bare) {
    if (line.empty() || (bare && !binary)) return false;
    report_done("%s", line.c_str());
    return true;
}

struct SearchCount {
    long lines = 0;
    int matched = 0;
    int searched = 0;
};

void count_file(SearchCount* count, int found) {
    count->lines += found;
    count->matched += found > 0;
    count->searched++;
}

// The writer's side of a large file searched in pieces: what the pieces so far have told.
struct PartsWritten {
    int fd = -1;             // the file's, from its PIECE_START until end_parts closes it
    std::string where, path;
    int pieces_left = 0;
    long base = 1;           // the number of the first line of the piece being written
    int found = 0;
    bool binary = false;
    bool binary_match = false;
    bool failed = false;
};

// Writes a piece's matching lines, numbered from the lines of the pieces before it; the
// first in a binary part ends the file.
void write_records(PartsWritten* parts, const std::string& records, const char* gap) {
    thread_local std::string out;
    for (size_t at = 0; at < records.size() && !parts->binary_match;) {
        long line;
        std::string_view text = search_record(records, &at, &line);
        parts->found++;
        if (parts->binary) parts->binary_match = true;
        else search_format(parts->where, parts->base + line, gap, text, &out);
        if (out.size() >= REPORT_PIECE) report_write(&out);
    }
    report_write(&out);
}

// Every piece is read: the descriptor, the writer's since PIECE_START, is closed.
void end_parts(PartsWritten* parts, SearchCount* count, bool bare) {
    close(parts->fd);
    parts->fd = -1;
    if (parts->failed) return;
    const std::string& where = parts->where;
    if (parts->binary_match) say_file_end(where + ": binary file matches", true, bare);
    else if (parts->found > 0) say_file_end(where + ": " + count_text(parts->found, "matching line", "matching lines"), false, bare);
    count_file(count, parts->found);
}

void write_part(PoolChunk& chunk, PartsWritten* parts, SearchCount* count, bool bare) {
    const char* gap = bare ? SEARCH_GAP_BARE : SEARCH_GAP;
    bool over = parts->binary_match || parts->failed;
    if (chunk.kind == PIECE_START) {
        PieceStart start = piece_start_of(chunk);
        *parts = PartsWritten();
        // the file's descriptor is the writer's from here on, until end_parts closes it
        parts->fd = start.fd;
        parts->where = std::move(start.where);
        parts->path = std::move(start.path);
        parts->pieces_left = start.pieces;
    } else if (chunk.kind == PIECE_MATCHES && !over) {
        write_records(parts, chunk.text, gap);
    } else if (chunk.kind == PIECE_LONG_MATCH && !over) {
        PieceLongMatch match = piece_long_match_of(chunk);
        parts->found++;
        if (parts->binary) parts->binary_match = true;
        std::string out;
        int err = parts->binary_match ? 0 : search_format_long(parts->fd, parts->where, parts->base + match.line, gap,
                                                               match.start, match.end, &out);
        report_write(&out);
        if (err) report_failed(parts->path, reason_text(err));
        parts->failed = err != 0;
    } else if (chunk.kind == PIECE_BINARY_MATCH && !over) {
        parts->found++;
        parts->binary_match = true;
    } else if (chunk.kind == PIECE_NUL) {
        parts->binary = true;
    } else if (chunk.kind == PIECE_END) {
        PieceEnd end = piece_end_of(chunk);
        if (end.err && !over) report_failed(parts->path, reason_text(end.err));
        parts->failed = parts->failed || (end.err && !over);
        parts->base += end.newlines;
        if (--parts->pieces_left == 0) end_parts(parts, count, bare);
    }
}

// The writer of SEARCH on threads: each chunk as one thread would have written it, in item order.
void write_search_chunk(PoolChunk& chunk, PartsWritten* parts, SearchCount* count, bool bare) {
    switch (chunk.kind) {
    case SEARCH_TEXT: report_write(&chunk.text); break;
    case SEARCH_FILE_END: {
        SearchFileEnd end = search_file_end_of(chunk);
        report_write(&end.lines);
        say_file_end(end.closing, end.binary, bare);
        count_file(count, int(end.found));
        break;
    }
    case SEARCH_REFUSED: {
        SearchRefused refused = search_refused_of(chunk);
        Found found{ -1, "", std::move(refused.path), {}, 0, "", refused.in_walk, refused.named };
        found.st.st_mode = refused.type;
        found_refuse(found, refused.err);
        break;
    }
    default: write_part(chunk, parts, count, bare);
    }
}

// The files of one directory searched one after the other on a thread: so many small ones
// that handing them out costs little beside searching them, so few large ones that every
// thread has its share. Their size is told by the files searched so far.
constexpr size_t SEARCH_BATCH_FIRST = 8;          // before any file is searched
constexpr size_t SEARCH_BATCH_MOST = 64;
constexpr long long SEARCH_BATCH_BYTES = 1 << 20;   // what a batch holds, about

// The bytes of the files searched so far on the threads.
struct SearchSizes {
    std::atomic<long long> bytes{ 0 };
    std::atomic<long long> files{ 0 };
};

size_t batch_files(const SearchSizes& sizes) {
    long long files = sizes.files.load(std::memory_order_relaxed);
    if (files == 0) return SEARCH_BATCH_FIRST;
    long long each = std::max(1LL, sizes.bytes.load(std::memory_order_relaxed) / files);
    return size_t(std::clamp(SEARCH_BATCH_BYTES / each, 1LL, (long long)SEARCH_BATCH_MOST));
}

struct Search {
    const Phrase& phrase;
    SearchCount* count;
    Pager* pager;
    Batches* batches;   // nullptr: one thread, as on a terminal that pauses
    const SearchSizes* sizes;
    bool bare;          // /B: the matching lines alone, as grep -Hn writes them
};

// Reports the lines of a file open as fd (size -1: an input read in order) that hold the
// phrase, each as it is found, and their count when there are any. Once a NUL byte is seen
// the file is binary: its next match ends it with one line. On a terminal a Q at the pause
// ends it too. Returns how many lines hold it (of those read), or -1 when it could not be
// searched (path names it in the failure).
int search_open(int fd, off_t size, const std::string& where, const std::string& path, const Search& search) {
    FileEnd end = search_whole(fd, size, where, search.bare ? SEARCH_GAP_BARE : SEARCH_GAP, search.phrase, nullptr,
                               search.pager);
    if (end.err) {
        report_failed(path, reason_text(end.err));
        return -1;
    }
    // the file's own line takes a row too; the file is done whatever the key; after a Q
    // nothing more is shown
    if (!search.pager->ended && say_file_end(end.line, end.binary, search.bare)) page_line(*search.pager, 1);
    return end.found;
}

// Whether the found file, which could not be opened (err), is a symbolic link matched by a
// wildcard or met in a walk: one SEARCH passes over without a line, as grep -r does.
bool passed_over(const Found& file, int err) { return !file.named && err == ELOOP; }

// A file that could not be opened (err), for the writer to tell of as found_refuse tells.
PoolChunk refusal(const Found& file, int err) {
    return search_refused_chunk({ file.path, err, file.in_walk, file.named, file.st.st_mode });
}

// A file found, searched here.
int search_file(const Found& file, const Search& search) {
    struct stat st;
    int fd = found_open(file, &st);
    if (fd < 0) {
        if (!passed_over(file, errno)) found_refuse(file, errno);
        return -1;
    }
    int found = search_open(fd, st.st_size, escape_name(file.path), file.path, search);
    close(fd);
    return found;
}

// Standard input, from where it stands, after what the threads found before it.
void search_input(const Search& search) {
    batches_drain(search.batches);
    int found = search_open(STDIN_FILENO, -1, INPUT_NAME, INPUT_NAME, search);
    if (found >= 0) count_file(search.count, found);
}

// A file of a batch on a thread, opened and searched whole; what it gives ends with its closing chunk.
void search_in_batch(const Found& file, const Phrase& phrase, const char* gap, SearchSizes* sizes, PoolItem* item) {
    struct stat st;
    int fd = found_open(file, &st);
    if (fd < 0 && passed_over(file, errno)) return;
    if (fd < 0) return pool_put(item, refusal(file, errno));
    FileEnd end = search_whole(fd, st.st_size, escape_name(file.path), gap, phrase, item, nullptr);
    close(fd);
    sizes->bytes.fetch_add(st.st_size, std::memory_order_relaxed);
    sizes->files.fetch_add(1, std::memory_order_relaxed);
    if (end.err) batch_put(item, BATCH_FAILED, file.path, reason_text(end.err));
}

// A large file found whole, opened here and split into pieces for the threads. Its
// descriptor changes owner three times: opened here on the job's thread, it goes to the
// pieces' items, which each read their part and never close it; the first of them puts it
// in PIECE_START; from that chunk on it is the writer's (PartsWritten), which reads long
// lines again with it and closes it once the last piece's end is written, when no item
// reads it any more (end_parts).
void add_pieces(const Found& file, const Search& search) {
    Pool* pool = search.batches->pool;
    struct stat st;
    int fd = found_open(file, &st);
    if (fd < 0 && passed_over(file, errno)) return;
    if (fd < 0) {
        PoolChunk refused = refusal(file, errno);
        return pool_add(pool, [refused](PoolItem* item) { pool_put(item, refused); });
    }
    std::string where = escape_name(file.path), path = file.path;
    const Phrase& phrase = search.phrase;
    off_t size = st.st_size;
    int pieces = int((size + SEARCH_PIECE - 1) / SEARCH_PIECE);
    for (int number = 0; number < pieces; number++)
        pool_add(pool, [=, &phrase](PoolItem* item) {
            if (number == 0) pool_put(item, piece_start_chunk({ pieces, where, path, fd }));
            search_part(item, fd, size, number, pieces, phrase);
        });
}

// A file for one thread alone, or for the threads: one of a batch of its directory, or one
// whose size says it is large (a name looked at whole) in pieces; where no descriptor is
// left for its directory, searched here once those before it are written. A symbolic link
// that was not named is passed over.
void search_found(const Found& file, const Search& search) {
    Batches* batches = search.batches;
    if (!file.named && S_ISLNK(file.st.st_mode)) return;
    if (batches && S_ISREG(file.st.st_mode) && file.st.st_size >= SEARCH_SPLIT) {
        batches_flush(batches);
        return add_pieces(file, search);
    }
    if (batches) batches->most = batch_files(*search.sizes);
    if (batches_add(batches, file) == 0) return;
    int in_file = search_file(file, search);
    if (in_file >= 0) count_file(search.count, in_file);
}

// A name without wildcards that leads to a directory: SEARCH looks through all below it.
bool is_directory_operand(const std::string& operand) {
    std::string dir, last;
    split_path(operand, &dir, &last);
    struct stat st;
    return !has_wildcards(last) && stat(literal_path(operand).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether every operand names one large file, without wildcards: its pieces open no file,
// so the threads go on helping past those that help the search of many files, which wait
// for the kernel's lock on the descriptor table at every open and close.
bool large_files_only(const Job& job) {
    for (size_t i = 0; i < job.operands.size(); i++) {
        std::string dir, last;
        split_path(job.operands[i], &dir, &last);
        struct stat st;
        if (job_reads_input(job, i) || has_wildcards(last) || stat(literal_path(job.operands[i]).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_size < SEARCH_SPLIT)
            return false;
    }
    return !job.operands.empty();
}

// Every file below the directory, as a walk finds them.
void search_directory(const std::string& dir, const Search& search) {
    int fd = open_named_directory(dir);
    if (fd < 0) return report_failed(dir, reason_text(errno));
    Walk walk;
    if (walk_start(&walk, fd, dir, WALK_RECURSIVE | WALK_COUNTED) != 0) return;
    for (int step; !search.pager->ended && (step = walk_next(&walk)) != WALK_END;) {
        const Found& item = walk.item;
        if (step == WALK_ENTRY && !S_ISDIR(item.st.st_mode))
            search_found({ item.at, item.name, item.path, item.st, item.depth, "", true }, search);
    }
    walk_end(&walk);
}

}  // namespace


int run_search(const Job& job) {
    std::string phrase = job.phrase;
    if (!job.has_phrase && (ask_text("Phrase to search for: ", &phrase) != 0 || phrase.empty())) {
        report_problem("", "qv.exe: no phrase to search for (give it as /F:phrase)");
        return STATUS_USAGE;
    }
    SearchCount count;
    Phrase sought;
    // every letter's case is folded where the text is UTF-8; elsewhere only ASCII's
    phrase_start(&sought, phrase, job_has(job, SWITCH_CASE) ? PHRASE_EXACT : escape_utf8() ? PHRASE_LETTERS : PHRASE_BYTES);
    Pager pager = start_pager(job);
    // the question asked for the phrase stays on the screen
    if (!job.has_phrase) page_line(pager, 1);
    PartsWritten parts;
    SearchSizes sizes;
    bool bare = job_has(job, SWITCH_BARE);
    const char* gap = bare ? SEARCH_GAP_BARE : SEARCH_GAP;
    auto work = [&sought, gap, &sizes](const Found& file, void*, PoolItem* item) {
        search_in_batch(file, sought, gap, &sizes, item);
    };
    auto write = [&parts, &count, bare](PoolChunk& chunk) { write_search_chunk(chunk, &parts, &count, bare); };
    // the pause asks a question between lines: one thread
    Batches* batches = pager.on ? nullptr
                                : batches_start(work, write, SEARCH_BATCH_FIRST, POOL_ITEMS_PER_THREAD,
                                                large_files_only(job) ? THREADS_HELPFUL : THREADS_HELPFUL_SEARCH);
    Search search{ sought, &count, &pager, batches, &sizes, bare };
    // a Q at the pause ends what is shown, file and operand alike
    for (size_t i = 0; i < job.operands.size() && !pager.ended; i++) {
        const std::string& operand = job.operands[i];
        if (job_reads_input(job, i)) {
            search_input(search);
            continue;
        }
        if (is_directory_operand(operand)) {
            search_directory(literal_path(operand), search);
            continue;
        }
        OperandWalk ow;
        ow.matched_dir_refusal = "a directory matched by a wildcard, not searched (/S searches what it holds)";
        if (operand_open(&ow, operand, MATCH_FILES, job_has(job, SWITCH_SUBDIRS)) != 0) continue;
        for (Found file; !pager.ended && operand_next(&ow, &file) == 0;) search_found(file, search);
        operand_close(&ow);
    }
    batches_end(search.batches);
    int status = bare ? report_close_bare() : report_close_line(count_text(count.lines, "matching line", "matching lines") + ", " +
                                   count_text(count.matched, "matching file", "matching files") + ", " +
                                   count_text(count.searched, "file searched", "files searched"));
    // as grep: no line found is a failure of its own
    return status == STATUS_DONE && count.lines == 0 ? STATUS_FAILED : status;
}

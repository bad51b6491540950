#include "worker/batches.h"

#include <atomic>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "worker/operands.h"
#include "worker/report.h"
#include "worker/threads.h"

namespace {

Batches* running = nullptr;   // the job on threads that runs now
bool writing = false;         // its writer is at work
std::atomic<int> descriptors_held{ 0 };   // of the batches' own, on every thread

// Before a line the job's own thread writes: what the threads did before it comes first.
void drain_running() {
    if (!writing) batches_drain(running);
}

void write_chunk(Batches* batches, PoolChunk& chunk) {
    writing = true;
    if (chunk.kind == BATCH_AFTER) {
        std::function<void()> then = std::move(batches->after.front());
        batches->after.pop_front();
        then();
    } else if (chunk.kind < REPORT_KINDS) {
        BatchLine line = batch_line_of(chunk);
        report_given(line.kind, line.text, line.detail);
    } else if (batches->write) {
        batches->write(chunk);
    }
    writing = false;
}

void give_line(void* item, int kind, const std::string& text, const std::string& detail) {
    pool_put(static_cast<PoolItem*>(item), batch_line_chunk({ kind, text, detail }));
}

}  // namespace

std::shared_ptr<int> batches_own_directory(Batches* batches, int at) {
    if (at != AT_FDCWD && descriptors_held >= batches->most_descriptors) batches_drain(batches);
    int fd = at == AT_FDCWD ? AT_FDCWD : fcntl(at, F_DUPFD_CLOEXEC, 0);
    if (fd == -1) return nullptr;
    if (fd >= 0) descriptors_held++;
    return std::shared_ptr<int>(new int(fd), [](int* dir) {
        if (*dir >= 0) {
            close(*dir);
            descriptors_held--;
        }
        delete dir;
    });
}

Batches* batches_start(BatchWork work, std::function<void(PoolChunk&)> write, size_t most, size_t ahead, int helpful) {
    int threads = job_threads(helpful);
    struct rlimit files;
    size_t spare = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur > 64 ? size_t(files.rlim_cur - 64) / 2 : 0;
    // a job on threads already (a COPY that replaces a tree) goes on with those
    if (threads == 1 || spare < size_t(threads) * 2 || running) return nullptr;
    // half of what the limit spares for the descriptors of the batches, half for the files the threads open
    Batches* batches = new Batches{ nullptr, int(spare / 2), std::move(work), std::move(write), most, nullptr, "", nullptr, {}, {}, {} };
    size_t on_hand = std::min(spare, size_t(threads) * ahead);
    batches->pool = pool_start(threads, [batches](PoolChunk& chunk) { write_chunk(batches, chunk); },
                               POOL_BUDGET, on_hand);
    // where the system gave no thread (a process limit reached) the job is one thread's: its
    // items' lines then go straight to the report, never through the pool back to it
    if (pool_threads(batches->pool) == 1) {
        pool_end(batches->pool);
        delete batches;
        return nullptr;
    }
    running = batches;
    report_wait_for(drain_running);
    return batches;
}

int batches_add(Batches* batches, const Found& name, const std::shared_ptr<void>& with) {
    if (!batches) return -1;
    if (!batches->names.empty() && (batches->with != with || batches->names.size() >= batches->most)) batches_flush(batches);
    batches->with = with;
    // a directory's names come one after another: its descriptor is had once
    size_t parent = name.path.size() - name.name.size();
    if (!batches->dir || batches->parent.compare(0, std::string::npos, name.path, 0, parent) != 0) {
        batches->dir = batches_own_directory(batches, name.at);
        batches->parent.assign(name.path, 0, parent);
    }
    if (!batches->dir) {
        batches_drain(batches);
        return -1;
    }
    batches->names.push_back(name);
    batches->names.back().at = *batches->dir;
    if (batches->dirs.empty() || batches->dirs.back() != batches->dir) batches->dirs.push_back(batches->dir);
    return 0;
}

void batches_flush(Batches* batches) {
    if (!batches || batches->names.empty()) return;
    // the descriptors go with the last item that holds them
    auto dirs = std::make_shared<std::vector<std::shared_ptr<int>>>(std::move(batches->dirs));
    std::shared_ptr<void> with = std::move(batches->with);
    auto names = std::make_shared<std::vector<Found>>(std::move(batches->names));
    batches->names.clear();
    batches->dirs.clear();
    // the next name's directory is had afresh: it may have been closed meanwhile, its number taken again
    batches->dir = nullptr;
    const BatchWork* work = &batches->work;
    // what the names go with (the directory a copy writes in) is their group
    const void* group = with.get();
    pool_add(batches->pool, [dirs, with, names, work](PoolItem* item) {
        report_divert(give_line, item);
        // each run of names of one directory checks first that it stands where the walk found it
        FolderPass pass;
        for (const Found& name : *names)
            if (folder_may_change(&pass, name)) (*work)(name, with.get(), item);
        report_divert(nullptr, nullptr);
    }, group);
}

void batches_after(Batches* batches, std::function<void()> then) {
    batches_flush(batches);
    batches->after.push_back(std::move(then));
    pool_add(batches->pool, [](PoolItem* item) { pool_put(item, { BATCH_AFTER, 0, "", "" }); });
}

void batches_drain(Batches* batches) {
    if (!batches) return;
    batches_flush(batches);
    pool_drain(batches->pool);
}

int batches_end(Batches* batches) {
    if (!batches) return 0;
    batches_flush(batches);
    int status = pool_end(batches->pool);
    report_wait_for(nullptr);
    running = nullptr;
    delete batches;
    return status;
}

void batch_put(PoolItem* item, int kind, const std::string& text, const std::string& detail) {
    pool_put(item, batch_line_chunk({ kind, text, detail }));
}

void batch_put_outcome(PoolItem* item, int kind, const std::string& name, const std::string& text) {
    if (kind == BATCH_PASSED) return;
    if (kind == BATCH_DONE) batch_put(item, kind, text);
    else batch_put(item, kind, name, text);
}

void batch_report(int kind, const std::string& name, const std::string& text) {
    if (kind == BATCH_PASSED) return;
    if (kind == BATCH_DONE) report_given(kind, text, "");
    else report_given(kind, name, text);
}

void batches_each_name(const Job& job, size_t most, const NameOutcome& outcome, const char* moved_reason, size_t ahead) {
    Batches* batches = batches_start([&outcome](const Found& name, void*, PoolItem* item) {
        std::string text;
        int kind = outcome(name, &text);
        batch_put_outcome(item, kind, name.path, text);
    }, nullptr, most, ahead);
    OperandWalk ow;
    ow.moved_reason = moved_reason;
    // each name is looked at on its thread, where its work needs more than its type
    ow.types_only = true;
    std::string text;   // of each name done here in turn, its room kept
    for (const std::string& operand : job.operands) {
        operand_open(&ow, operand, MATCH_ANY, job_has(job, SWITCH_SUBDIRS));
        for (Found name; operand_next(&ow, &name) == 0;) {
            if (batches_add(batches, name) == 0) continue;
            // one thread, or no descriptor left for the threads: the name is done here
            int kind = outcome(name, &text);
            batch_report(kind, name.path, text);
        }
    }
    batches_end(batches);
}

#include "worker/batches.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "worker/report.h"
#include "worker/threads.h"

namespace {

Batches* running = nullptr;   // the job on threads that runs now
bool writing = false;         // its writer is at work

// Before a line the job's own thread writes: what the threads did before it comes first.
void drain_running() {
    if (!writing) batches_drain(running);
}

void write_chunk(Batches* batches, PoolChunk& chunk) {
    writing = true;
    if (chunk.kind == BATCH_DONE) batch_report(BATCH_DONE, "", chunk.text);
    else if (chunk.kind < BATCH_KINDS) batch_report(chunk.kind, chunk.text, chunk.detail);
    else if (batches->write) batches->write(chunk);
    writing = false;
}

std::shared_ptr<int> own_directory(int at) {
    int fd = at == AT_FDCWD ? AT_FDCWD : fcntl(at, F_DUPFD_CLOEXEC, 0);
    if (fd == -1) return nullptr;
    return std::shared_ptr<int>(new int(fd), [](int* dir) {
        if (*dir >= 0) close(*dir);
        delete dir;
    });
}

}  // namespace

Batches* batches_start(BatchWork work, std::function<void(PoolChunk&)> write, size_t most) {
    int threads = job_threads();
    struct rlimit files;
    size_t spare = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur > 64 ? size_t(files.rlim_cur - 64) / 2 : 0;
    // a job on threads already (a COPY that replaces a tree) goes on with those
    if (threads == 1 || spare < size_t(threads) * 2 || running) return nullptr;
    Batches* batches = new Batches{ nullptr, std::move(work), std::move(write), most, nullptr, "", {} };
    size_t on_hand = std::min(spare, size_t(threads) * POOL_ITEMS_PER_THREAD);
    batches->pool = pool_start(threads, [batches](PoolChunk& chunk) { write_chunk(batches, chunk); },
                               POOL_BUDGET, on_hand);
    running = batches;
    report_wait_for(drain_running);
    return batches;
}

int batches_add(Batches* batches, const Found& name) {
    if (!batches) return -1;
    std::string parent = name.path.substr(0, name.path.size() - name.name.size());
    if (!batches->names.empty() && (batches->parent != parent || batches->names.size() >= batches->most))
        batches_flush(batches);
    if (batches->names.empty()) {
        batches->dir = own_directory(name.at);
        batches->parent = parent;
    }
    if (!batches->dir) {
        pool_drain(batches->pool);
        return -1;
    }
    batches->names.push_back(name);
    batches->names.back().at = *batches->dir;
    return 0;
}

void batches_flush(Batches* batches) {
    if (!batches || batches->names.empty()) return;
    // the descriptor goes with the last item that holds it
    auto batch = std::make_shared<std::pair<std::shared_ptr<int>, std::vector<Found>>>(batches->dir, std::move(batches->names));
    batches->names.clear();
    batches->dir = nullptr;
    const BatchWork* work = &batches->work;
    pool_add(batches->pool, [batch, work](PoolItem* item) {
        for (const Found& name : batch->second) (*work)(name, item);
    });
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
    pool_put(item, { kind, 0, text, detail });
}

void batch_put_outcome(PoolItem* item, int kind, const std::string& name, const std::string& text) {
    if (kind == BATCH_DONE) batch_put(item, kind, text);
    else batch_put(item, kind, name, text);
}

void batch_report(int kind, const std::string& name, const std::string& text) {
    if (kind == BATCH_DONE) report_done("%s", text.c_str());
    else if (kind == BATCH_PROBLEM) report_problem(name, text);
    else report_failed(name, text);
}

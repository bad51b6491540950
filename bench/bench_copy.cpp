// How fast qv.exe COPY copies a large file next to the system's cp (and next to another
// build of qv.exe, where one is given): the median of several runs of each, taken in
// turns, on one file in a fresh temporary folder.
// Usage: bench_copy [megabytes] [runs] [other qv.exe]   (256 MB and 7 runs by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Writes one incompressible source file, then times two programs copying it to the same target
// name and prints both medians and their ratio. Each copy is a child process timed from spawn to
// exit, so process start-up counts too. The runs go in pairs, and before each one the old target
// is removed and pending writes are flushed. A failed run is stored as -1 and looked for only
// after the folder is gone, before a median is taken.
extern char** environ;

namespace {

constexpr const char* SYSTEM_CP = "/bin/cp";

// Bytes that no file system can compress or share: a xorshift stream.
int write_source(const std::string& path, long long megabytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    // One mebibyte, 131072 words. The generator's state carries on from block to block, so the
    // blocks don't repeat.
    std::vector<unsigned long long> block((1 << 20) / sizeof(unsigned long long));
    unsigned long long state = 0x9E3779B97F4A7C15ull;
    for (long long mb = 0; mb < megabytes; mb++) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        // A short write, as on a full disk, counts as a failure too.
        if (write(fd, block.data(), block.size() * sizeof block[0]) != ssize_t(block.size() * sizeof block[0])) {
            close(fd);
            return -1;
        }
    }
    // Puts the source on disk now, so that its write-back doesn't fall into the first timed copy.
    fsync(fd);
    return close(fd);
}

// Runs a program with its output thrown away; the seconds it took, or -1 when it failed.
double timed_run(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    // The pointers borrow from words, which must outlive the spawn.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t child;
    int err = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and then there is no child to wait for.
    if (err) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

// Takes a copy, so the caller's order stays. The values must not be empty: 4, 1, 3, 2 gives (2 +
// 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string fresh_folder() {
    const char* base = getenv("TMPDIR");
    std::string name = std::string(base && base[0] ? base : "/tmp") + "/qv-bench-copy-XXXXXX";
    // mkdtemp replaces the X's inside name itself, so name then holds the real path.
    return mkdtemp(name.data()) ? name : "";
}

}  // namespace

int main(int argc, char** argv) {
    long long megabytes = argc > 1 ? atoll(argv[1]) : 256;
    int runs = argc > 2 ? atoi(argv[2]) : 7;
    std::string worker = std::string(QV_BIN_DIR) + "/qv.exe";
    if (megabytes <= 0 || runs <= 0) return printf("usage: bench_copy [megabytes] [runs]\n"), 0;
    if (access(worker.c_str(), X_OK) != 0 || access(SYSTEM_CP, X_OK) != 0)
        return printf("bench_copy: needs %s and %s\n", worker.c_str(), SYSTEM_CP), 0;
    std::string dir = fresh_folder();
    if (dir.empty() || write_source(dir + "/source.bin", megabytes) != 0)
        return printf("bench_copy: can't write a %lld MB file in a temporary folder\n", megabytes), 0;
    std::string source = dir + "/source.bin", target = dir + "/target.bin";
    std::string peer = argc > 3 ? argv[3] : "";
    std::vector<std::vector<std::string>> commands = { { SYSTEM_CP, source, target }, { worker, "COPY", source, target } };
    if (!peer.empty()) commands.push_back({ peer, "COPY", source, target });
    std::vector<std::vector<double>> times(commands.size());
    // in turns, each first in its own rounds, so that none always meets another's write-back
    for (int run = 0; run < runs; run++)
        for (size_t k = 0; k < commands.size(); k++) {
            size_t which = (k + size_t(run)) % commands.size();
            unlink(target.c_str());
            sync();
            times[which].push_back(timed_run(commands[which]));
        }
    unlink(target.c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    for (const std::vector<double>& each : times)
        if (std::count(each.begin(), each.end(), -1.0)) return printf("bench_copy: a copy failed\n"), 0;
    const char* names[] = { "cp", "qv.exe COPY", "other qv.exe" };
    printf("file %lld MB, %d runs each, medians:\n", megabytes, runs);
    for (size_t k = 0; k < times.size(); k++)
        printf("  %-16s %8.1f ms  %7.0f MB/s\n", names[k], median(times[k]) * 1000, megabytes / median(times[k]));
    printf("  qv.exe COPY / cp = %.2f (below 1: qv.exe is faster)\n", median(times[1]) / median(times[0]));
    if (!peer.empty()) printf("  qv.exe COPY / other qv.exe = %.2f\n", median(times[1]) / median(times[2]));
    return 0;
}

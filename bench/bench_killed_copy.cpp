// qv.exe COPY and a cross-device MOVE killed with SIGKILL at random points, many times:
// counts what each left in the target directory. Every name there must be a complete
// copy; a temporary name or a short file is a fault.
// Usage: bench_killed_copy [trials]   (400 by default)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int FILES = 6;
constexpr size_t FILE_BYTES = 3 << 20;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts qv.exe with its output thrown away.
pid_t start(const std::string& worker, const std::vector<std::string>& args) {
    fflush(stdout);
    pid_t child = fork();
    if (child != 0) return child;
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    std::vector<char*> argv{ const_cast<char*>("qv.exe") };
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(worker.c_str(), argv.data());
    _exit(121);
}

struct Tally {
    int complete = 0;   // names that hold all of their source
    int faults = 0;     // any other name: a temporary one, a short copy
};

void count(const std::string& folder, const std::map<std::string, std::string>& sources, Tally* tally) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        auto source = sources.find(entry.path().filename().string());
        bool whole = source != sources.end() && read_all(entry.path()) == source->second;
        (whole ? tally->complete : tally->faults)++;
    }
}

// One kind of run, killed trials times at points spread over the time a whole run takes.
Tally killed_runs(const std::string& worker, const std::string& src, const std::string& target,
                  const char* function, int trials, const std::map<std::string, std::string>& sources) {
    auto lay_out = [&] {
        fs::remove_all(target);
        fs::create_directories(target);
        for (const auto& [name, bytes] : sources) std::ofstream(src + "/" + name, std::ios::binary) << bytes;
    };
    lay_out();
    auto started = std::chrono::steady_clock::now();
    int status;
    waitpid(start(worker, { function, src + "/*", target }), &status, 0);
    long whole_us = long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    std::mt19937 random(12);
    Tally tally;
    for (int trial = 0; trial < trials; trial++) {
        lay_out();
        pid_t child = start(worker, { function, src + "/*", target });
        usleep(useconds_t(std::uniform_int_distribution<long>(0, whole_us)(random)));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        count(target, sources, &tally);
    }
    return tally;
}

}  // namespace

int main(int argc, char** argv) {
    int trials = argc > 1 ? atoi(argv[1]) : 400;
    std::string worker = std::string(QV_BIN_DIR) + "/qv.exe";
    if (trials <= 0) return printf("usage: bench_killed_copy [trials]\n"), 0;
    char here[] = "/tmp/qv-bench-killed-XXXXXX";
    char other[] = "/dev/shm/qv-bench-killed-XXXXXX";
    if (!mkdtemp(here)) return printf("bench_killed_copy: no temporary folder\n"), 0;
    std::map<std::string, std::string> sources;
    std::mt19937 bytes(7);
    for (int i = 0; i < FILES; i++) {
        std::string data(FILE_BYTES, '\0');
        for (char& c : data) c = char(bytes());
        sources["f" + std::to_string(i) + ".bin"] = data;
    }
    fs::create_directories(std::string(here) + "/src");
    Tally copy = killed_runs(worker, std::string(here) + "/src", std::string(here) + "/dst", "COPY", trials, sources);
    printf("COPY killed %d times: %d complete targets, %d faults\n", trials, copy.complete, copy.faults);
    if (mkdtemp(other)) {
        Tally move = killed_runs(worker, std::string(here) + "/src", std::string(other) + "/dst", "MOVE", trials, sources);
        printf("MOVE to another file system killed %d times: %d complete targets, %d faults\n", trials, move.complete, move.faults);
        fs::remove_all(other);
    }
    fs::remove_all(here);
    return 0;
}

/*
 * Works out how many threads a job may use, and tells the job's own thread from those that run
 * items. job_threads takes the number in QV_THREADS, else the smaller of the CPU affinity and the
 * cgroup quota, capped at what helps. The mark is kept per thread, so a pool's thread must call
 * mark_item_thread itself before require_job_thread can stop it.
 */
#include "worker/threads.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sstream>

namespace {

int affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Failure counts as one CPU: job_threads relies on a result of at least 1.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

// Where the cgroup2 hierarchy is mounted, from /proc/self/mountinfo; "" where it is not.
std::string cgroup2_mount() {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        // The optional fields before the dash vary in number, so the file system type is found
        // from the dash, the mount point by counting from the start.
        size_t dash = line.find(" - ");
        if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point) return point;
    }
    return "";
}

// The process's own cgroup in the cgroup2 hierarchy (the "0::" line), or "".
std::string own_cgroup() {
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);)
        if (line.compare(0, 3, "0::") == 0) return line.substr(3);
    return "";
}

int machine_threads() {
    int cpus = affinity_cpus();
    std::string mount = cgroup2_mount(), group = own_cgroup();
    int quota = mount.empty() || group.empty() ? -1 : cgroup_quota_cpus(mount, group);
    return quota > 0 && quota < cpus ? quota : cpus;
}

}  // namespace

int threads_asked(const char* value) {
    if (!value || !*value) return -1;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would reject a good
    // number.
    errno = 0;
    long count = strtol(value, &end, 10);
    if (errno || *end || count < 1 || count > THREADS_MOST) return -1;
    return int(count);
}

int quota_cpus(const char* cpu_max) {
    long long quota = 0, period = 0;
    if (sscanf(cpu_max, "%lld %lld", &quota, &period) != 2 || quota <= 0 || period <= 0) return -1;
    // Rounds up: 150000 and 100000 give 249999 / 100000, which is 2.
    long long cpus = (quota + period - 1) / period;
    return cpus > INT_MAX ? INT_MAX : int(cpus);
}

int cgroup_quota_cpus(const std::string& mount, const std::string& path) {
    int lowest = -1;
    // A parent's quota binds its children too, so "/a/b" is tried, then "/a", then "/". A level
    // with no readable cpu.max leaves lowest as it was.
    for (std::string at = path;;) {
        std::ifstream file(mount + (at == "/" ? "" : at) + "/cpu.max");
        std::string text;
        if (file && std::getline(file, text)) {
            int cpus = quota_cpus(text.c_str());
            if (cpus > 0 && (lowest < 0 || cpus < lowest)) lowest = cpus;
        }
        size_t slash = at.rfind('/');
        if (at.empty() || at == "/" || slash == std::string::npos) break;
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
    return lowest;
}

int job_threads(int helpful) {
    static int asked = 0, cpus = 0;
    // 0 means not worked out yet, as machine_threads gives at least 1.
    if (cpus == 0) {
        asked = threads_asked(getenv("QV_THREADS"));
        cpus = machine_threads();
    }
    // A number asked for overrides both the CPUs and helpful: 16 stays 16 on 4 CPUs.
    return asked > 0 ? asked : cpus < helpful ? cpus : helpful;
}

bool thread_start_refused = false;

namespace {

thread_local bool item_thread = false;

}  // namespace

bool on_job_thread() { return !item_thread; }

void mark_item_thread() { item_thread = true; }

void require_job_thread(const char* call) {
    if (on_job_thread()) return;
    fprintf(stderr, "qv.exe: %s called from an item's thread\n", call);
    abort();
}

int thread_start(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg) {
    if (thread_start_refused) return EAGAIN;
    return pthread_create(thread, attr, run, arg);
}

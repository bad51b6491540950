#pragma once
// How many threads a job may use: the CPUs the process may run on, at most as many as help.
#include <pthread.h>
#include <string>

constexpr int THREADS_HELPFUL = 8;          // past this a copy or a removal of a tree gained little here
constexpr int THREADS_HELPFUL_SEARCH = 6;   // past this the search of a tree of small files took more
                                            // CPU time here for no less time
constexpr int THREADS_MOST = 64;     // the most QV_THREADS may ask for

// The threads for a job: QV_THREADS where it holds a number from 1 to THREADS_MOST, else
// the CPUs of the process's affinity, under its cgroup's CPU quota where one is set, at most
// helpful. 1 means no thread: the job runs on the calling thread alone. Worked out once.
int job_threads(int helpful = THREADS_HELPFUL);

// The number QV_THREADS holds, or -1 for none or one out of range.
int threads_asked(const char* value);
// The CPUs a cgroup's cpu.max allows ("150000 100000" is 2: a part of a CPU counts whole),
// or -1 for no quota ("max 100000") or a text that says none.
int quota_cpus(const char* cpu_max);
// The lowest quota on the way from the cgroup at path below the cgroup2 mount down to the
// top, or -1 where none is set.
int cgroup_quota_cpus(const std::string& mount, const std::string& path);

// Starts a thread as pthread_create does; where thread_start_refused is set (a test that
// stands for a system with no thread to give), refuses as pthread_create does at a
// process limit, with EAGAIN.
int thread_start(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg);
extern bool thread_start_refused;

// Whether the calling thread is the job's own: any thread but those of an ordered pool.
bool on_job_thread();
// Marks the calling thread as one of a pool's, which run the work of items.
void mark_item_thread();
// An always-on check (kept where NDEBUG is set): off the job's own thread it writes
// "qv.exe: CALL called from an item's thread" to standard error and aborts. For what only
// the job's own thread may do: ask, use the terminal, write the output itself.
void require_job_thread(const char* call);

#include <benchmark/benchmark.h>
#include <string>
#include "platform/keys.h"
#include "platform/profile.h"

// A read as a user makes it: letters, an accented letter, cursor keys, an F-key, a
// modified key and Enter. Each decode is one scan of the key tables.
static void BM_DecodeTypedRead(benchmark::State& state) {
    const std::string read = "copy r\xc3\xa9sum\xc3\xa9.txt\x1b[D\x1b[D\x1bOP\x1b[1;5C\x1b[15~\r";
    for (auto _ : state) {
        int at = 0;
        int keys = 0;
        while (at < int(read.size())) {
            KeyCode key = 0;
            int used = keys_decode(read.data() + at, int(read.size()) - at, &key);
            if (used <= 0) used = keys_unknown_length(read.data() + at, int(read.size()) - at);
            benchmark::DoNotOptimize(key);
            at += used;
            ++keys;
        }
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(read.size()));
}
BENCHMARK(BM_DecodeTypedRead);

// The same with a terminal's terminfo rows searched first.
static void BM_DecodeWithTerminfoRows(benchmark::State& state) {
    static Profile xterm;
    profile_load("xterm-256color", 0, &xterm);
    keys_init(&xterm);
    const std::string read = "\x1b[A\x1b[B\x1bOH\x1bOF\x1b[6~\x1b[24~";
    for (auto _ : state) {
        int at = 0;
        while (at < int(read.size())) {
            KeyCode key = 0;
            int used = keys_decode(read.data() + at, int(read.size()) - at, &key);
            benchmark::DoNotOptimize(key);
            at += used > 0 ? used : 1;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(read.size()));
}
BENCHMARK(BM_DecodeWithTerminfoRows);

BENCHMARK_MAIN();

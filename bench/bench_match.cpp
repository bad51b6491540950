#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "worker/wildcards.h"

// A folder of 100,000 names, as the worker's /S walks meet them: 20 to 60 characters.
static std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    unsigned state = 12345;
    for (int i = 0; i < 100000; i++) {
        state = state * 1103515245u + 12345u;
        names.push_back("report-" + std::to_string(i) + std::string(13 + state % 40, 'a') + ".txt");
    }
    return names;
}

// A pattern of many stars that matches none of them: each star could take any run.
static void BM_ManyStarsOverAFolder(benchmark::State& state) {
    std::vector<std::string> names = folder_names();
    std::string pattern = std::string(size_t(state.range(0)), '*') + "b";
    for (auto _ : state) {
        int matched = 0;
        for (const std::string& name : names) matched += wildcard_match(pattern, name);
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_ManyStarsOverAFolder)->Arg(1)->Arg(76)->Unit(benchmark::kMillisecond);

// Stars between letters, the common shape ("*a*b*c"), over the same names.
static void BM_StarsBetweenLetters(benchmark::State& state) {
    std::vector<std::string> names = folder_names();
    std::string pattern;
    for (int i = 0; i < 38; i++) pattern += "*a";
    pattern += "*.txt";
    for (auto _ : state) {
        int matched = 0;
        for (const std::string& name : names) matched += wildcard_match(pattern, name);
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_StarsBetweenLetters)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

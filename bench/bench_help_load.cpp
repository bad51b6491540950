// Loading the topic that stands at the end of a large help file: time, throughput, and
// the peak memory of the process, which must not grow with the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "help/loader.h"
#include "help/pager.h"
#include "screen/video.h"
#include "shell/menu.h"
#include "shell/search_path.h"

constexpr int TOPIC_PARA = 14;
constexpr long MEGABYTE = 1000 * 1000;

static std::string bench_dir;

// Peak resident memory of the process so far, in kilobytes.
static long peak_kb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A help file of about megabytes MB: blocks of the other topics, each a marker, a keyword
// line and thirty lines of text, then the PARA block at the very end.
static std::string make_help_file(long megabytes) {
    std::string path = bench_dir + "/" + std::to_string(megabytes) + "mb.hlp";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return "";
    std::string block;
    for (long written = 0, n = 0; written < megabytes * MEGABYTE; written += long(block.size()), ++n) {
        block = ">>>\n" + std::string(help_topics[n % TOPIC_PARA]) + " - a topic before the last one\n";
        for (int i = 0; i < 30; ++i)
            block += "Line " + std::to_string(i) + " of a block, plain words as help text has them.\n";
        std::fwrite(block.data(), 1, block.size(), file);
    }
    std::fputs(">>>\nPARA - the topic at the end\n", file);
    for (int i = 1; i < 26; ++i) std::fprintf(file, "Line %d of the last topic.\n", i);
    std::fputs(">>>\n", file);
    std::fclose(file);
    return path;
}

static void BM_LoadTopicAtTheEnd(benchmark::State& state) {
    long megabytes = state.range(0);
    std::string path = make_help_file(megabytes);
    std::string shown_name = bench_dir + "/qv.hlp";
    std::filesystem::remove(shown_name);
    if (path.empty() || symlink(path.c_str(), shown_name.c_str()) != 0) {
        state.SkipWithError("could not write the help file");
        return;
    }
    long size = long(std::filesystem::file_size(path));
    load_help_topic(TOPIC_PARA);   // the file is in the page cache from here on
    long before = peak_kb();
    for (auto _ : state) {
        int result = load_help_topic(TOPIC_PARA);
        if (result != 0 || help_view.last_line != 25) state.SkipWithError("the topic was not loaded");
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_kB"] = double(peak_kb());
    state.counters["peak_growth_kB"] = double(peak_kb() - before);
    std::filesystem::remove(shown_name);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTopicAtTheEnd)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    char templ[] = "/tmp/qv-bench-load-XXXXXX";
    if (!mkdtemp(templ) || chdir(templ) != 0) return 1;
    bench_dir = templ;
    setenv("PATH", "/nonexistent", 1);
    init_search_dirs();
    normal_attr = 0x07;
    help_view = HelpView { 2, 8, 21, 77, 19, 0, 0, 0, 0, 0x70, STATUS_STALE };
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(bench_dir);
    return 0;
}

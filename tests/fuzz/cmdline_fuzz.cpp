// The worker's command line: the input's NUL-separated words after the program's name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "worker/cmdline.h"
#include "worker/functions.h"

// The cap counts the program's name, so at most 63 words come from the input and the bytes after
// them are ignored.
constexpr size_t WORDS_MAX = 64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = { "qv.exe" };
    std::string word;
    for (size_t i = 0; i < size && words.size() < WORDS_MAX; ++i) {
        if (data[i] != 0) {
            word += char(data[i]);
            continue;
        }
        words.push_back(word);
        word.clear();
    }
    // No NUL ends the last word, so it is added here: "a\0" gives "a" and an empty word, while
    // empty input gives no operand at all.
    if (size > 0 && words.size() < WORDS_MAX) words.push_back(word);
    std::vector<const char*> argv;
    // The pointers borrow from words, which must not change from here on.
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    Job job;
    std::string reason;
    int status = parse_command_line(int(words.size()), argv.data(), &job, &reason);
    // A usage error must come with its reason, and no other failure status is accepted.
    if (status == STATUS_USAGE && reason.empty()) std::abort();
    if (status != 0 && status != STATUS_USAGE) std::abort();
    if (status == 0 && (job.function < 0 || job.function >= function_count())) std::abort();
    // each operand that stands for standard input is a "-" among the operands
    for (size_t at : job.input_operands)
        if (status == 0 && (at >= job.operands.size() || job.operands[at] != "-")) std::abort();
    return 0;
}

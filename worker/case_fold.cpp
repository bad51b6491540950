#include "worker/case_fold.h"

#include <algorithm>
#include <iterator>

#include "worker/case_fold_table.h"

uint32_t case_fold(uint32_t code) {
    if (code < 0x80) return code >= 'A' && code <= 'Z' ? code + 32 : code;
    // the last run that starts at or before code
    const FoldRun* run = std::upper_bound(std::begin(CASE_FOLD_RUNS), std::end(CASE_FOLD_RUNS), code,
                                          [](uint32_t c, const FoldRun& r) { return c < r.first; });
    if (run == std::begin(CASE_FOLD_RUNS)) return code;
    --run;
    if (code > run->last || (code - run->first) % uint32_t(run->step) != 0) return code;
    return uint32_t(int64_t(code) + run->delta);
}

std::vector<uint32_t> case_fold_class(uint32_t code) {
    uint32_t folded = case_fold(code);
    std::vector<uint32_t> members = { folded };
    for (const FoldRun& run : CASE_FOLD_RUNS) {
        int64_t member = int64_t(folded) - run.delta;
        if (member >= run.first && member <= run.last && (uint32_t(member) - run.first) % uint32_t(run.step) == 0)
            members.push_back(uint32_t(member));
    }
    std::sort(members.begin(), members.end());
    return members;
}

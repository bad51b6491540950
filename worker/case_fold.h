#pragma once
// The simple case folding of Unicode: the one character each letter is compared as when
// letter case does not matter (SEARCH without /C). No normalisation, and one character to
// one: "ß" does not fold to "ss".
#include <cstdint>
#include <vector>

// A run of the table: every step-th code point from first to last folds to itself + delta.
struct FoldRun {
    uint32_t first, last;
    int step;
    int delta;
};

// The character code folds to (itself where it has no other case).
uint32_t case_fold(uint32_t code);
// Every character that folds to what code folds to, code itself among them, in order.
std::vector<uint32_t> case_fold_class(uint32_t code);

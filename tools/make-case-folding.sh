#!/bin/sh
# Writes worker/case_fold_table.h, the simple case folding SEARCH compares letters by, from
# CaseFolding.txt of Debian's unicode-data package (apt-get install unicode-data). The table
# is kept in the tree, so that no build needs the package; run this again for a new Unicode.
#   tools/make-case-folding.sh [CaseFolding.txt]
# Only the mappings of status C and S are taken: the simple folding, where each character
# folds to one character (so "ß" stays itself), without the Turkic ones (T).
set -e
source=${1:-/usr/share/unicode/CaseFolding.txt}
here=$(cd "$(dirname "$0")/.." && pwd)
target="$here/worker/case_fold_table.h"
[ -r "$source" ] || { echo "make-case-folding.sh: no $source (apt-get install unicode-data)" >&2; exit 1; }
version=$(sed -n '1s/^# CaseFolding-\(.*\)\.txt$/\1/p' "$source")
{
    echo '#pragma once'
    echo "// Unicode $version simple case folding (CaseFolding.txt, status C and S), made by"
    echo '// tools/make-case-folding.sh: do not edit. Each row is a run of code points that fold by'
    echo '// the same offset, every step-th one from first to last.'
    echo '#include "worker/case_fold.h"'
    echo ''
    echo 'constexpr FoldRun CASE_FOLD_RUNS[] = {'
    awk -F'; ' '
        $0 ~ /^#/ || NF < 3 || ($2 != "C" && $2 != "S") { next }
        {
            from = hex($1); to = hex($3)
            delta = to - from
            if (n > 0 && delta == run_delta && (from - last == step || (count == 1 && (from - last == 1 || from - last == 2)))) {
                step = from - last; last = from; count++; next
            }
            if (n > 0) emit()
            first = from; last = from; run_delta = delta; step = 1; count = 1; n++
        }
        function hex(text,    value, i) {
            value = 0
            for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789ABCDEF", substr(text, i, 1)) - 1
            return value
        }
        function emit() { printf "    { 0x%05X, 0x%05X, %d, %6d },\n", first, last, step, run_delta }
        END { if (n > 0) emit() }
    ' "$source"
    echo '};'
} >"$target"
echo "wrote $target"

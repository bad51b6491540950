#!/bin/sh
# make test's run of one build's tests:  run-tests.sh NAME BUILD JOBS [LABEL]
# (with LABEL, only the tests that carry it)
# CTest runs them all; what each test printed stays in BUILD's log (named at the end). This
# prints one line a test program (its tests passed, failed and skipped, and their time), the
# reason of each skipped test, the whole output of each failed one, and then the count of
# the run as "NAME: N passed, N failed, N skipped". Its status is CTest's.
set -u
name=$1
build=$2
jobs=$3
label=${4:-}
log=$build/Testing/Temporary/LastTest.log
ctest --test-dir "$build" -j "$jobs" ${label:+-L "$label"} >"$build/ctest-output.txt" 2>&1
status=$?

# The log gives each test's program and output, CTest's own lines each test's result.
awk -v name="$name" -v log_path="$log" '
FNR == 1 { file++ }
# the log: a block a test
# (a test of a table of values carries its value after its name: "Suite.Case/x  # GetParam() = ...")
file == 1 && /^[0-9]+\/[0-9]+ Testing: / { test = $0; sub(/^[^:]*: /, "", test); sub(/  # GetParam\(\) = .*$/, "", test); next }
file == 1 && /^Command: / {
    n = split($0, words, "\"")
    program = words[2]
    sub(/.*\//, "", program)
    # a script names its script
    if ((program == "sh" || program == "bash") && n >= 4) { program = words[4]; sub(/.*\//, "", program) }
    if (program == "") program = "(no program)"
    program_of[test] = program
    next
}
file == 1 && /^Output:$/ { getline; reading = 1; output[test] = ""; next }
file == 1 && reading && /^<end of output>$/ { reading = 0; next }
file == 1 && reading { output[test] = output[test] $0 "\n"; next }
file == 1 { next }
# CTest: "3/5 Test #3: Suite.Case ......   Passed    0.01 sec"
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    line = $0
    sub(/^[^:]*: /, "", line)
    split(line, words, " ")
    t = words[1]
    result = line ~ / Passed +[0-9.]+ sec$/ ? "passed" : line ~ /\*\*\*Skipped/ ? "skipped" : "failed"
    seconds = line
    sub(/ sec$/, "", seconds)
    sub(/.* /, "", seconds)
    p = (t in program_of) ? program_of[t] : "(unknown)"
    programs[p] = 1
    count[p, result]++
    time[p] += seconds
    total[result]++
    if (result == "failed") failed_tests = failed_tests t "\n"
    if (result == "skipped") skipped_of[p] = skipped_of[p] t "\n"
}
# gtest: "file:line: Skipped" and the reason on the next line; a script: "skipped: reason"
function skip_reason(text,    lines, n, i) {
    n = split(text, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (lines[i] ~ /: Skipped$/ && i < n) return lines[i + 1]
        if (lines[i] ~ /^skipped: /) return substr(lines[i], 10)
    }
    return "(no reason given)"
}
END {
    sorted = ""
    for (p in programs) sorted = sorted p "\n"
    n = split(sorted, list, "\n")
    # a few names: an insertion sort
    for (i = 2; i < n; i++) {
        v = list[i]
        for (j = i - 1; j >= 1 && list[j] > v; j--) list[j + 1] = list[j]
        list[j + 1] = v
    }
    for (i = 1; i < n; i++) {
        p = list[i]
        text = (count[p, "passed"] + 0) " passed"
        if (count[p, "failed"]) text = text ", " count[p, "failed"] " failed"
        if (count[p, "skipped"]) text = text ", " count[p, "skipped"] " skipped"
        printf "%-24s %-34s %7.1f s\n", p, text, time[p]
        k = split(skipped_of[p], skipped, "\n")
        for (j = 1; j < k; j++) printf "  skipped %s: %s\n", skipped[j], skip_reason(output[skipped[j]])
    }
    k = split(failed_tests, failed, "\n")
    for (j = 1; j < k; j++) {
        t = failed[j]
        printf "\n==== %s (%s) failed; its output:\n%s", t, program_of[t], output[t]
    }
    print "every test'\''s output: " log_path
    printf "%s: %d passed, %d failed, %d skipped\n", name, total["passed"], total["failed"], total["skipped"]
}' "$log" "$build/ctest-output.txt"

# CTest failing on its own (no test found, a broken test list) says why only in its output.
if [ "$status" -ne 0 ] && ! grep -q '\*\*\*\|Not Run' "$build/ctest-output.txt"; then
    cat "$build/ctest-output.txt"
fi
exit "$status"

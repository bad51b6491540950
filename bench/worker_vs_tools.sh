#!/bin/bash
# The worker beside the tools it stands for, whole processes, side by side in one run:
# SEARCH and grep, LIST and cat -v, COPY and cp, DEL and rm. Builds its data in a
# temporary folder, runs each pair in turn (A B A B ...), and prints for each pair the
# ratio A/B with its minimum, median and maximum, and the medians of both.
#   bench/worker_vs_tools.sh [QV_EXE]    (default: build/bin/qv.exe)
# RUNS (default 5) sets the rounds; SMALL=1 builds a tenth of the data for a quick look.
set -eu
qv=$(realpath "${1:-build/bin/qv.exe}")
runs=${RUNS:-5}
scale=1
[ "${SMALL:-0}" = 1 ] && scale=10
work=$(mktemp -d /tmp/qv-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

phrase=needle

# 200 files of 500 KiB of 65-byte lines, the phrase in 0.2% of them; 1 GB in one file.
make_text() {
    mkdir -p text
    awk -v phrase="$phrase" 'BEGIN {
        for (i = 0; i < 7877; i++) {
            line = sprintf("%06d the quick brown fox jumps over the lazy dog again", i)
            if (i % 500 == 250) line = sprintf("%06d the quick brown %s jumps over the lazy dog again", i, phrase)
            printf "%-64s\n", line
        }
    }' > text/one.txt
    for i in $(seq 1 $((200 / scale))); do cp text/one.txt "text/f$i.txt"; done
    rm text/one.txt
    mkdir -p big
    for _ in $(seq 1 11); do cat text/*.txt; done | head -c $((1000000000 / scale)) > big/one.txt
}

# n files of 100 bytes in folder dir.
make_small() {
    local dir=$1 n=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && seq 1 "$n" | xargs -n 1000 sh -c 'for f; do printf "%099d\n" "$f" > "s$f"; done' sh)
}

# A chain of depth folders, one small file in each.
make_deep() {
    local depth=$1
    rm -rf deep
    mkdir deep
    (cd deep && for i in $(seq 1 "$depth"); do printf 'level %d %s\n' "$i" "$phrase" > f.txt; mkdir d; cd d; done)
}

now() { echo "$EPOCHREALTIME"; }

# seconds a command takes, its output to out.A or out.B
seconds() {
    local out=$1
    shift
    local start end
    start=$(now)
    "$@" > "$out" 2>&1 || true
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' 
}

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-48s %8s %8s %8s   %10s %10s\n' "pair (A / B)" "min" "median" "max" "A median s" "B median s"

# pair NAME SETUP "A command" "B command": SETUP runs before each command, untimed.
pair() {
    local name=$1 setup=$2 a=$3 b=$4
    local ratios=() as=() bs=()
    eval "$setup"
    eval "$a" > /dev/null 2>&1 || true   # warm the cache
    for _ in $(seq 1 "$runs"); do
        eval "$setup"
        local ta tb
        ta=$(seconds out.A bash -c "$a")
        eval "$setup"
        tb=$(seconds out.B bash -c "$b")
        as+=("$ta")
        bs+=("$tb")
        ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.6f\n", a / b }')")
    done
    local sorted
    sorted=$(printf '%s\n' "${ratios[@]}" | sort -g)
    printf '%-48s %8.2f %8.2f %8.2f   %10.3f %10.3f\n' "$name" \
        "$(echo "$sorted" | head -1)" "$(printf '%s\n' "${ratios[@]}" | median)" "$(echo "$sorted" | tail -1)" \
        "$(printf '%s\n' "${as[@]}" | median)" "$(printf '%s\n' "${bs[@]}" | median)"
}

make_text
text_mb=$((100 / scale))
big_mb=$((1000 / scale))
export QV="$qv" P="$phrase"

pair "SEARCH / grep -Hin ($text_mb MB, $((200 / scale)) files)" : \
    '"$QV" SEARCH "text/*" "/F:$P" > res' 'grep -Hin "$P" text/* > res'
pair "SEARCH /C / grep -Hn ($text_mb MB, $((200 / scale)) files)" : \
    '"$QV" SEARCH "text/*" /C "/F:$P" > res' 'grep -Hn "$P" text/* > res'
pair "SEARCH / grep -Hin ($big_mb MB, one file)" : \
    '"$QV" SEARCH big/one.txt "/F:$P" > res' 'grep -Hin "$P" big/one.txt > res'
pair "SEARCH /C / grep -Hn ($big_mb MB, one file)" : \
    '"$QV" SEARCH big/one.txt /C "/F:$P" > res' 'grep -Hn "$P" big/one.txt > res'
pair "LIST / cat -v ($text_mb MB, $((200 / scale)) files)" : \
    '"$QV" LIST "text/*" /P:0 > res' 'cat -v text/* > res'
pair "LIST / cat -v ($text_mb MB) into a pipe" : \
    '"$QV" LIST "text/*" /P:0 | cat > /dev/null' 'cat -v text/* | cat > /dev/null'

n20=$((20000 / scale))
n100=$((100000 / scale))
make_small small20 "$n20"
make_small small100 "$n100"
pair "COPY dir / cp -rp dir ($n20 files of 100 B)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY small20 dest > res' 'cp -rp small20 dest > res'
pair "COPY dir / cp -rp dir ($n100 files of 100 B)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY small100 dest > res' 'cp -rp small100 dest > res'
pair "COPY dir/* / cp -p dir/* ($n20 files)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY "small20/*" dest > res' 'cp -p small20/* dest > res'
pair "COPY / cp ($big_mb MB, one file)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY big/one.txt dest > res' 'cp -p big/one.txt dest > res'
pair "DEL / rm -rf ($n20 files of 100 B)" 'rm -rf gone; cp -r small20 gone' \
    '"$QV" DEL "gone/*" /Y > res' 'rm -rf gone > res'

make_deep 2000
pair "SEARCH /S / grep -r (2000 levels deep)" : \
    '"$QV" SEARCH "deep/*.txt" /S "/F:$P" > res' 'grep -r --include="*.txt" "$P" deep > res'

# peak memory: the largest resident set of one SEARCH, whatever the input
for input in "text/*" big/one.txt; do
    kib=$( { /usr/bin/time -f %M "$qv" SEARCH "$input" "/F:$P" > /dev/null; } 2>&1 | tail -1)
    printf 'peak memory of SEARCH %-22s %8s KiB\n' "$input" "$kib"
done

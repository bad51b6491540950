#!/bin/bash
# The worker beside the tools it stands for, whole processes, side by side in one run:
# SEARCH and grep and rg, LIST and cat -v, COPY and cp, DEL and KILL and rm, ATTR and
# chmod, TIME and touch; operands given one by one as a shell expands them, and eight
# tools run side by side, one per top folder. Builds its data in a
# temporary folder, runs each pair in turn (A B A B ...), and prints for each pair the
# ratio A/B with its minimum, median and maximum, and the medians of both.
#   bench/worker_vs_tools.sh [QV_EXE]    (default: build/bin/qv.exe)
# RUNS (default 5) sets the rounds; SMALL=1 builds a tenth of the data for a quick look;
# OLD=another/qv.exe adds today's rows on one CPU beside that build; SWEEP=1 times a few
# jobs with 1 to 15 threads; FOLD=1 times only SEARCH's folding of letters (below); HUGE=1
# adds a tree of a million files (COPY, KILL, SEARCH, with peak memory; HUGE_RUNS rounds,
# default 3) and a folder of as many (COPY of a pattern, with peak memory). rg's rows are
# left out where it is not installed. SEARCH of one file is also set beside
# bench/peer/parallel_reader.c, built here with cc, on READER_THREADS threads (default:
# those SEARCH takes for it).
set -eu
qv=$(realpath "${1:-build/bin/qv.exe}")
bench=$(cd "$(dirname "$0")" && pwd)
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

# the CPU time (user and system, its children's) a command takes, in seconds; the output
# name is not used
cpu_seconds() {
    shift
    ( "$@" > /dev/null 2>&1; times ) | tail -1 |
        awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.6f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}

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
# With MEASURE=cpu_seconds the figures are CPU time, not wall time.
pair() {
    local name=$1 setup=$2 a=$3 b=$4 measure=${MEASURE:-seconds}
    local ratios=() as=() bs=()
    eval "$setup"
    eval "$a" > /dev/null 2>&1 || true   # warm the cache
    for _ in $(seq 1 "$runs"); do
        eval "$setup"
        local ta tb
        ta=$($measure out.A bash -c "$a")
        eval "$setup"
        tb=$($measure out.B bash -c "$b")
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

# With FOLD=1 only SEARCH's folding of every letter in a UTF-8 locale, then the end: phrases
# of other letters beside an ASCII one on the same files (of ASCII, and of Cyrillic with
# some Latin), and with OLD=another/qv.exe ASCII phrases, with and without a letter that
# another character folds to (s: the long s), beside that build.
if [ "${FOLD:-0}" = 1 ]; then
    export LC_ALL=C.UTF-8
    mkdir -p cyr
    awk 'BEGIN {
        for (i = 0; i < 7000; i++) {
            line = sprintf("%06d съешь же ещё этих мягких французских булок, да выпей чаю", i)
            if (i % 500 == 250) line = sprintf("%06d съешь же ещё этих Привет мягких булок needle, да выпей", i)
            printf "%s\n", line
        }
    }' > cyr/one.txt
    for i in $(seq 1 $((200 / scale))); do cp cyr/one.txt "cyr/f$i.txt"; done
    rm cyr/one.txt
    for files in text cyr; do
        pair "SEARCH привет / SEARCH $P ($files/*)" : \
            '"$QV" SEARCH "'$files'/*" "/F:привет" > res' '"$QV" SEARCH "'$files'/*" "/F:$P" > res'
        pair "SEARCH ÉCOLE / SEARCH $P ($files/*)" : \
            '"$QV" SEARCH "'$files'/*" "/F:ÉCOLE" > res' '"$QV" SEARCH "'$files'/*" "/F:$P" > res'
    done
    pair "SEARCH привет / SEARCH $P ($big_mb MB, one file)" : \
        '"$QV" SEARCH big/one.txt "/F:привет" > res' '"$QV" SEARCH big/one.txt "/F:$P" > res'
    if [ -n "${OLD:-}" ]; then
        export OLD=$(realpath "$OLD") ONE="taskset -c 0"
        for sought in "$P" jumps; do
            pair "SEARCH $sought text/* / the other build" : \
                '"$QV" SEARCH "text/*" "/F:'$sought'" > res' '"$OLD" SEARCH "text/*" "/F:'$sought'" > res'
            pair "SEARCH $sought big/one.txt / the other build" : \
                '"$QV" SEARCH big/one.txt "/F:'$sought'" > res' '"$OLD" SEARCH big/one.txt "/F:'$sought'" > res'
            pair "SEARCH $sought big/one.txt / the other (one CPU)" : \
                '$ONE "$QV" SEARCH big/one.txt "/F:'$sought'" > res' '$ONE "$OLD" SEARCH big/one.txt "/F:'$sought'" > res'
        done
    fi
    exit 0
fi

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

# A tree of n files of 100 bytes in 100 folders (or as many as a third argument says).
make_tree() {
    local dir=$1 n=$2 folders=${3:-100}
    rm -rf "$dir"
    mkdir -p "$dir"
    for d in $(seq 1 "$folders"); do make_small "$dir/d$d" $((n / folders)); done
}

# The worker on threads beside ripgrep, which reads on threads too, and the functions that
# go through trees beside the tools that do the same.
make_tree tree20 "$n20"
make_tree tree100 "$n100"
if command -v rg > /dev/null; then
    pair "SEARCH / rg -i -n -H -F ($text_mb MB, $((200 / scale)) files)" : \
        '"$QV" SEARCH "text/*" "/F:$P" > res' 'rg -i -n -H -F "$P" text/* > res'
    MEASURE=cpu_seconds pair "SEARCH / rg -j1 CPU time ($text_mb MB)" : \
        '"$QV" SEARCH "text/*" "/F:$P" > res' 'rg -j1 -i -n -H -F "$P" text/* > res'
    pair "SEARCH / rg -i -n -H -F (tree of $n20 files)" : \
        '"$QV" SEARCH tree20 "/F:$P" > res' 'rg -i -n -H -F "$P" tree20 > res'
    MEASURE=cpu_seconds pair "SEARCH / rg -j1 CPU time (tree of $n20)" : \
        '"$QV" SEARCH tree20 "/F:$P" > res' 'rg -j1 -i -n -H -F "$P" tree20 > res'
    pair "SEARCH / rg -i -n -H -F ($big_mb MB, one file)" : \
        '"$QV" SEARCH big/one.txt "/F:$P" > res' 'rg -i -n -H -F "$P" big/one.txt > res'
else
    echo "(rg is not installed: its rows are left out)"
fi
# SEARCH of the one file beside a plain parallel reader of the bench's own, on the threads
# SEARCH takes for it (QV_THREADS, else those this run may use, at most 8; taskset narrows
# them), the file in the page cache; with the phrase, and with one whose first byte the text
# lacks, the reader's best case, as its memchr then never stops before the piece's end
cc -O2 -pthread -o reader "$bench/peer/parallel_reader.c"
cpus=$(nproc)
export READER_THREADS=${READER_THREADS:-${QV_THREADS:-$((cpus < 8 ? cpus : 8))}}
pair "SEARCH /C / parallel reader ($big_mb MB, one file)" : \
    '"$QV" SEARCH big/one.txt /C "/F:$P" > res' './reader "$P" big/one.txt "$READER_THREADS" > res'
pair "SEARCH /C / parallel reader (its best case)" : \
    '"$QV" SEARCH big/one.txt /C "/F:Needle" > res' './reader Needle big/one.txt "$READER_THREADS" > res'
pair "COPY tree / cp -rp tree ($n100 files)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY tree100 dest > res' 'cp -rp tree100 dest > res'
rm -rf over && cp -rp tree100 over
pair "COPY /S /Y / cp -rp over a copy ($n100 files)" : \
    '"$QV" COPY "tree100/*" over /S /Y > res' 'cp -rp tree100/. over/ > res'
pair "KILL / rm -rf (tree of $n100 files)" 'rm -rf gone; cp -r tree100 gone' \
    '"$QV" KILL gone /Y > res' 'rm -rf gone > res'
pair "ATTR +R /S / chmod -R a-w ($n100 files)" 'chmod -R u+w tree100' \
    '"$QV" ATTR +R "tree100/*" /S > res' 'chmod -R a-w tree100 > res'
chmod -R u+w tree100
pair "TIME /S / find -exec touch ($n100 files)" : \
    '"$QV" TIME "tree100/*" /S /D:2020-01-02 /T:03:04 > res' \
    'find tree100 -exec touch -h -d "2020-01-02 03:04" {} + > res'

# The same on one CPU, where the worker starts no thread: each function beside its tool.
export ONE="taskset -c 0"
pair "ATTR +R /S / chmod -R a-w, one CPU ($n100)" 'chmod -R u+w tree100' \
    '$ONE "$QV" ATTR +R "tree100/*" /S > res' '$ONE chmod -R a-w tree100 > res'
chmod -R u+w tree100
pair "TIME /S / find -exec touch, one CPU ($n100)" : \
    '$ONE "$QV" TIME "tree100/*" /S /D:2020-01-02 /T:03:04 > res' \
    '$ONE find tree100 -exec touch -h -d "2020-01-02 03:04" {} + > res'
pair "DEL /S / rm -rf, one CPU (tree of $n100)" 'rm -rf gone; cp -r tree100 gone' \
    '$ONE "$QV" DEL "gone/*" /S /Y > res' '$ONE rm -rf gone > res'
pair "DEL / rm -rf, one CPU ($n20 files)" 'rm -rf gone; cp -r small20 gone' \
    '$ONE "$QV" DEL "gone/*" /Y > res' '$ONE rm -rf gone > res'

# Operands given one by one, as a shell's expansion hands them over (dir/* unquoted), beside
# the tool given the same names and beside the worker given the pattern.
pair "DEL dir/* / rm -f dir/* ($n20 operands)" 'rm -rf gone; cp -r small20 gone' \
    '"$QV" DEL gone/* /Y > res' 'rm -f gone/* > res'
pair "DEL dir/* / DEL 'dir/*' ($n20 operands)" 'rm -rf gone; cp -r small20 gone' \
    '"$QV" DEL gone/* /Y > res' '"$QV" DEL "gone/*" /Y > res'
pair "DEL dir/* on threads / one thread ($n20)" 'rm -rf gone; cp -r small20 gone' \
    '"$QV" DEL gone/* /Y > res' 'QV_THREADS=1 "$QV" DEL gone/* /Y > res'
pair "COPY dir/* / cp -p dir/* ($n20 operands)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY small20/* dest > res' 'cp -p small20/* dest > res'
pair "COPY dir/* / COPY 'dir/*' ($n20 operands)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY small20/* dest > res' '"$QV" COPY "small20/*" dest > res'
pair "ATTR +R dir/* / chmod a-w dir/* ($n20 operands)" 'chmod u+w small20/*' \
    '"$QV" ATTR +R small20/* > res' 'chmod a-w small20/* > res'
pair "ATTR +R dir/* / ATTR +R 'dir/*' ($n20 operands)" 'chmod u+w small20/*' \
    '"$QV" ATTR +R small20/* > res' '"$QV" ATTR +R "small20/*" > res'
chmod u+w small20/*
pair "TIME dir/* / touch -d dir/* ($n20 operands)" : \
    '"$QV" TIME small20/* /D:2020-01-02 /T:03:04 > res' 'touch -d "2020-01-02 03:04" small20/* > res'
pair "TIME dir/* / TIME 'dir/*' ($n20 operands)" : \
    '"$QV" TIME small20/* /D:2020-01-02 /T:03:04 > res' '"$QV" TIME "small20/*" /D:2020-01-02 /T:03:04 > res'

# Eight tools run side by side by xargs, one per top folder: a floor more than a peer, as
# they leave out the top folder's own times, the lines and the checks.
pair "ATTR +R /S / 8 chmod -R a-w ($n100 files)" 'chmod -R u+w tree100' \
    '"$QV" ATTR +R "tree100/*" /S > res' 'ls tree100 | xargs -P8 -I{} chmod -R a-w tree100/{} > res'
chmod -R u+w tree100
pair "COPY tree / 8 cp -rp ($n100 files)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY tree100 dest > res' 'mkdir dest/tree100; ls tree100 | xargs -P8 -I{} cp -rp tree100/{} dest/tree100/ > res'
# the same files in 10 folders: the threads meet in the folder the walk is in
make_tree tree10 "$n100" 10
pair "COPY tree / 8 cp -rp ($n100 files, 10 folders)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY tree10 dest > res' 'mkdir dest/tree10; ls tree10 | xargs -P8 -I{} cp -rp tree10/{} dest/tree10/ > res'
MEASURE=cpu_seconds pair "COPY tree / 8 cp -rp CPU time (10 folders)" 'rm -rf dest; mkdir dest' \
    '"$QV" COPY tree10 dest > res' 'mkdir dest/tree10; ls tree10 | xargs -P8 -I{} cp -rp tree10/{} dest/tree10/ > res'
# the same on tmpfs, where there is one
shm=/dev/shm/qv-bench-$$
if [ "$(stat -f -c %T /dev/shm 2> /dev/null)" = tmpfs ] && mkdir "$shm" 2> /dev/null; then
    trap 'rm -rf "$work" "$shm"' EXIT
    cp -rp tree100 tree10 "$shm/"
    export SHM=$shm
    pair "COPY tree / 8 cp -rp on tmpfs ($n100 files)" 'rm -rf "$SHM/dest"; mkdir "$SHM/dest"' \
        '"$QV" COPY "$SHM/tree100" "$SHM/dest" > res' \
        'mkdir "$SHM/dest/tree100"; ls "$SHM/tree100" | xargs -P8 -I{} cp -rp "$SHM/tree100/{}" "$SHM/dest/tree100/" > res'
    pair "COPY tree / 8 cp -rp on tmpfs (10 folders)" 'rm -rf "$SHM/dest"; mkdir "$SHM/dest"' \
        '"$QV" COPY "$SHM/tree10" "$SHM/dest" > res' \
        'mkdir "$SHM/dest/tree10"; ls "$SHM/tree10" | xargs -P8 -I{} cp -rp "$SHM/tree10/{}" "$SHM/dest/tree10/" > res'
    # where every removal takes the folder's lock, and nothing but the lock is slow
    kill_setup='rm -rf "$SHM/gone"; cp -r "$SHM/tree10" "$SHM/gone"'
    kill_qv='"$QV" KILL "$SHM/gone" /Y > res'
    kill_rm='ls "$SHM/gone" | xargs -P8 -I{} rm -rf "$SHM/gone/{}"; rmdir "$SHM/gone" > res'
    pair "KILL / 8 rm -rf on tmpfs (10 folders)" "$kill_setup" "$kill_qv" "$kill_rm"
    MEASURE=cpu_seconds pair "KILL / 8 rm -rf CPU time (tmpfs, 10 folders)" "$kill_setup" "$kill_qv" "$kill_rm"
    rm -rf "$shm"
fi
printf 'hello\n' > small.txt
pair "LIST of a small file / cat, 200 times" : \
    'for i in $(seq 200); do "$QV" LIST small.txt > res; done' 'for i in $(seq 200); do cat small.txt > res; done'

# peak memory: the largest resident set (VmHWM, file pages mapped too) of the worker
peak() {
    local name=$1 setup=$2
    shift 2
    eval "$setup"
    "$qv" "$@" > /dev/null 2>&1 || true   # warm the cache
    eval "$setup"
    /usr/bin/time -f %M -o peak.kib "$qv" "$@" > /dev/null 2>&1 || true
    kib=$(tail -1 peak.kib)
    printf 'peak memory of %-34s %8s KiB\n' "$name" "$kib"
}
peak "SEARCH text/*" : SEARCH "text/*" "/F:$P"
peak "SEARCH big/one.txt" : SEARCH big/one.txt "/F:$P"
peak "SEARCH tree20" : SEARCH tree20 "/F:$P"
peak "COPY tree100" 'rm -rf dest; mkdir dest' COPY tree100 dest
peak "COPY tree10" 'rm -rf dest; mkdir dest' COPY tree10 dest
peak "KILL a tree of $n100" 'rm -rf gone; cp -r tree100 gone' KILL gone /Y
peak "ATTR +R /S tree100" 'chmod -R u+w tree100' ATTR +R "tree100/*" /S
chmod -R u+w tree100

# peak memory of a command line (its largest process) and of the tool's beside it
peak_pair() {
    local name=$1 setup=$2 a=$3 b=$4 ka kb
    eval "$setup"
    /usr/bin/time -f %M -o peak.kib bash -c "$a" > /dev/null 2>&1 || true
    ka=$(tail -1 peak.kib)
    eval "$setup"
    /usr/bin/time -f %M -o peak.kib bash -c "$b" > /dev/null 2>&1 || true
    kb=$(tail -1 peak.kib)
    printf 'peak memory of %-34s %8s KiB, the tool %8s KiB\n' "$name" "$ka" "$kb"
}

# With HUGE=1: a tree of a million files in 100 folders (SMALL=1: 100,000), HUGE_RUNS rounds
# (default 3), so that a cost that grows faster than the files shows beside the rows of
# 100,000 above.
if [ "${HUGE:-0}" = 1 ]; then
    n1m=$((1000000 / scale))
    make_tree huge "$n1m"
    if command -v rg > /dev/null; then huge_search='rg -i -n -H -F "$P" huge > res'; huge_tool="rg"
    else huge_search='grep -r -i -n -H -F "$P" huge > res'; huge_tool="grep -r"; fi
    runs=${HUGE_RUNS:-3} pair "COPY tree / cp -rp tree ($n1m files)" 'rm -rf dest; mkdir dest' \
        '"$QV" COPY huge dest > res' 'cp -rp huge dest > res'
    peak_pair "COPY huge / cp -rp" 'rm -rf dest; mkdir dest' '"$QV" COPY huge dest > res' 'cp -rp huge dest > res'
    rm -rf dest
    runs=${HUGE_RUNS:-3} pair "KILL / rm -rf (tree of $n1m files)" 'rm -rf gone; cp -r huge gone' \
        '"$QV" KILL gone /Y > res' 'rm -rf gone > res'
    peak_pair "KILL huge / rm -rf" 'rm -rf gone; cp -r huge gone' '"$QV" KILL gone /Y > res' 'rm -rf gone > res'
    runs=${HUGE_RUNS:-3} pair "SEARCH / $huge_tool (tree of $n1m files)" : \
        '"$QV" SEARCH huge "/F:$P" > res' "$huge_search"
    peak_pair "SEARCH huge / $huge_tool" : '"$QV" SEARCH huge "/F:$P" > res' "$huge_search"
    rm -rf huge gone
    # the same number of files in one folder, by a pattern (cp takes the folder's contents:
    # a million names are more than a command line holds)
    make_small wide "$n1m"
    runs=${HUGE_RUNS:-3} pair "COPY dir/* / cp -rp dir/. ($n1m files, one folder)" 'rm -rf dest; mkdir dest' \
        '"$QV" COPY "wide/*" dest > res' 'cp -rp wide/. dest/ > res'
    peak_pair "COPY wide/* / cp -rp wide/." 'rm -rf dest; mkdir dest' '"$QV" COPY "wide/*" dest > res' 'cp -rp wide/. dest/ > res'
    rm -rf wide dest
fi

# With OLD=path/to/another/qv.exe: today's rows on one CPU, this worker beside that one.
if [ -n "${OLD:-}" ]; then
    export OLD=$(realpath "$OLD") ONE="taskset -c 0"
    versus() { pair "$1 (one CPU)" "$2" "$ONE \"\$QV\" $3" "$ONE \"\$OLD\" $3"; }
    versus "SEARCH text/*" : 'SEARCH "text/*" "/F:$P" > res'
    versus "SEARCH /C text/*" : 'SEARCH "text/*" /C "/F:$P" > res'
    versus "SEARCH big/one.txt" : 'SEARCH big/one.txt "/F:$P" > res'
    versus "SEARCH /C big/one.txt" : 'SEARCH big/one.txt /C "/F:$P" > res'
    versus "LIST text/*" : 'LIST "text/*" /P:0 > res'
    versus "LIST text/* into a pipe" : 'LIST "text/*" /P:0 | cat > /dev/null'
    versus "COPY small20" 'rm -rf dest; mkdir dest' 'COPY small20 dest > res'
    versus "COPY small100" 'rm -rf dest; mkdir dest' 'COPY small100 dest > res'
    versus "COPY small20/*" 'rm -rf dest; mkdir dest' 'COPY "small20/*" dest > res'
    versus "COPY big/one.txt" 'rm -rf dest; mkdir dest' 'COPY big/one.txt dest > res'
    versus "DEL gone/*" 'rm -rf gone; cp -r small20 gone' 'DEL "gone/*" /Y > res'
    versus "SEARCH /S deep" : 'SEARCH "deep/*.txt" /S "/F:$P" > res'
    versus "SEARCH tree20" : 'SEARCH tree20 "/F:$P" > res'
    versus "KILL tree100" 'rm -rf gone; cp -r tree100 gone' 'KILL gone /Y > res'
    versus "COPY tree100" 'rm -rf dest; mkdir dest' 'COPY tree100 dest > res'
    versus "COPY tree10" 'rm -rf dest; mkdir dest' 'COPY tree10 dest > res'
    # and on threads, where the threads of a copy meet in a folder of 10,000 files
    pair "COPY tree10 / the other build" 'rm -rf dest; mkdir dest' '"$QV" COPY tree10 dest > res' '"$OLD" COPY tree10 dest > res'
    MEASURE=cpu_seconds pair "COPY tree10 / the other build, CPU time" 'rm -rf dest; mkdir dest' \
        '"$QV" COPY tree10 dest > res' '"$OLD" COPY tree10 dest > res'
    versus "ATTR +R /S tree100" 'chmod -R u+w tree100' 'ATTR +R "tree100/*" /S > res'
    chmod -R u+w tree100
    versus "TIME /S tree100" : 'TIME "tree100/*" /S /D:2020-01-02 /T:03:04 > res'
    versus "DEL /S tree100" 'rm -rf gone; cp -r tree100 gone' 'DEL "gone/*" /S /Y > res'
fi

# With SWEEP=1: SEARCH, DEL and KILL with 1 to 15 threads, the median of the rounds.
if [ "${SWEEP:-0}" = 1 ]; then
    for threads in 1 2 4 6 8 10 12 15; do
        for job in 'SEARCH "text/*" "/F:$P"' 'SEARCH big/one.txt "/F:$P"' 'SEARCH tree20 "/F:$P"' \
                   'DEL "gone/*" /Y' 'KILL gone /Y'; do
            times=()
            for _ in $(seq 1 "$runs"); do
                rm -rf gone; cp -r small20 gone
                times+=("$(seconds out.A bash -c "QV_THREADS=$threads \"\$QV\" $job > res")")
            done
            printf 'threads %2d  %-32s %8.3f s\n' "$threads" "$job" "$(printf '%s\n' "${times[@]}" | median)"
        done
    done
fi

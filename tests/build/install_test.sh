#!/bin/sh
# The build as a new user meets it. A fresh copy of the sources, with the test packages
# hidden (in a private mount namespace where the system allows one), builds the programs
# and nothing else; make install puts exactly its files under DESTDIR/PREFIX, unstripped,
# and make install-strip stripped; the C++ runtime is linked in, or shared when asked;
# the installed programs answer --help and --version, their pages format without groff
# warnings, the installed menu finds its help file from any folder; make uninstall takes
# away exactly what the install to the DESTDIR and PREFIX it is given made, and the folders
# it made; make package holds the same files, stripped, with the licence, and leaves the
# .deb at DEB_OUT for lintian (lintian_test.sh).
#   install_test.sh SOURCE_DIR INSTALLED_E2E_PROGRAM DEB_OUT
set -eu
src=$1
installed_e2e=$2
deb_out=$3
rm -f "$deb_out"
work=$(mktemp -d /tmp/qv-build-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
jobs="JOBS=4"
# The makes below are a new user's, whatever make ran this test (make -j8 test leaves a job
# server in MAKEFLAGS that they cannot reach, and they would warn of it).
unset MAKEFLAGS MFLAGS MAKELEVEL
hidden_packages="libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev"

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

expected_files='bin/qv.exe
bin/qvmenu
share/bash-completion/completions/qv.exe
share/doc/qv/changelog.gz
share/doc/qv/copyright
share/fish/vendor_completions.d/qv.exe.fish
share/man/man1/qv.exe.1.gz
share/man/man1/qvmenu.1.gz
share/qv/qv.hlp
share/zsh/site-functions/_qv.exe'
# under /usr, zsh's completion goes where Debian's zsh reads it
package_files=$(printf '%s\n' "$expected_files" | sed 's|zsh/site-functions|zsh/vendor-completions|' | LC_ALL=C sort)

# The files and links under a folder, relative to it, sorted.
files_under() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }

copy_sources() {
    mkdir -p "$2"
    if [ -e "$1/.git" ] && command -v git >/dev/null 2>&1; then
        git -C "$1" ls-files -z --cached --others --exclude-standard |
            (cd "$1" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\n" "$f"; done' sh) |
            tar -C "$1" -cf - -T - | tar -C "$2" -xf -
    else
        (cd "$1" && tar --exclude='./build*' -cf - .) | tar -C "$2" -xf -
    fi
}

# Prints the shell commands that hide the test packages' files in a mount namespace:
# folders that only they own under an empty tmpfs, their files in shared folders under
# /dev/null (symbolic links are left, so that runtime libraries stay).
hiding_commands() {
    dpkg -L $hidden_packages 2>/dev/null | grep -v '^/usr/share/doc' | LC_ALL=C sort -u |
    while IFS= read -r path; do
        case "$path" in "$hidden_below"/*) continue ;; esac
        if [ -d "$path" ] && [ ! -L "$path" ]; then
            owners=$(dpkg -S "$path" 2>/dev/null | sed 's/: .*//' | tr ', ' '\n\n' | grep -v '^$' | sort -u)
            others=$(printf '%s\n' "$owners" | grep -vxF "$(printf '%s\n' $hidden_packages)" || true)
            if [ -z "$others" ]; then
                echo "mount -t tmpfs none '$path'"
                hidden_below=$path
            fi
        elif [ -f "$path" ] && [ ! -L "$path" ]; then
            echo "mount --bind /dev/null '$path'"
        fi
    done
}

step "a fresh copy of the sources"
copy_sources "$src" "$work/src"
cd "$work/src"

step "a missing package is named in one line, with the command that installs it"
mkdir "$work/bare-bin"
ln -s "$(command -v id)" "$work/bare-bin/id"
if said=$(PATH=$work/bare-bin /bin/sh tools/deps.sh program 2>&1 </dev/null); then
    fail "tools/deps.sh found packages on an empty PATH"
fi
case "$said" in
    *"
"*) fail "tools/deps.sh said more than one line: $said" ;;
    "QV needs packages that are missing; install them with: sudo apt-get install cmake g++ make pkg-config libncurses-dev"*) ;;
    *) fail "tools/deps.sh said: $said" ;;
esac

step "make build and the Release build, with the test packages hidden"
build_commands="(make build BUILD=$work/build $jobs && make release RELBUILD=$work/rel PREFIX=/usr/local $jobs) >/dev/null 2>$work/build.log"
mkdir "$work/probe"
if command -v dpkg >/dev/null 2>&1 && unshare -m mount -t tmpfs none "$work/probe" 2>/dev/null; then
    hidden_below=/nonexistent
    hide=$(hiding_commands)
    [ -n "$hide" ] || echo "note: none of $hidden_packages is installed here"
    unshare -m sh -c "set -e
$hide
! pkg-config --exists gtest gmock benchmark vterm
$build_commands" || { cat "$work/build.log" >&2; fail "the programs do not build without the test packages"; }
else
    echo "note: no mount namespace here; the test packages are not hidden, only not looked for"
    sh -c "$build_commands" || { cat "$work/build.log" >&2; fail "the programs do not build"; }
fi
if grep -q 'warning:' "$work/build.log"; then
    cat "$work/build.log" >&2
    fail "the build gives warnings"
fi
for cache in "$work/build/CMakeCache.txt" "$work/rel/CMakeCache.txt"; do
    if grep -iE '^(GTest|GMock|benchmark|VTERM|pkgcfg_lib_VTERM)[A-Za-z_]*:' "$cache"; then
        fail "a test package was looked for by the program build ($cache)"
    fi
done
built=$(ls "$work/build/bin" | LC_ALL=C sort | tr '\n' ' ')
[ "$built" = "qv.exe qv.hlp qvmenu " ] || fail "make build made more than the programs: $built"

# Whether program holds its symbols (yes) or not (no); never the .comment section.
expect_symbols() {
    sections=$(readelf -S --wide "$1")
    case "$sections" in *.comment*) fail "$1 keeps its .comment section" ;; esac
    case "$2:$sections" in
        yes:*.symtab*|no:*) ;;
        *) fail "$1 is stripped" ;;
    esac
    case "$2:$sections" in
        no:*.symtab*|no:*.debug_*) fail "$1 is not stripped" ;;
    esac
}

step "make install into an empty prefix, unstripped; make install-strip, stripped"
make install-strip DESTDIR="$work/stripped" PREFIX=/usr/local RELBUILD="$work/rel" $jobs >/dev/null
dest=$work/dest
make install DESTDIR="$dest" PREFIX=/usr/local RELBUILD="$work/rel" $jobs >/dev/null
root=$dest/usr/local
[ "$(files_under "$root")" = "$expected_files" ] || fail "the install holds: $(files_under "$root")"
[ "$(files_under "$work/stripped/usr/local")" = "$expected_files" ] || fail "install-strip holds: $(files_under "$work/stripped")"
for program in qvmenu qv.exe; do
    expect_symbols "$root/bin/$program" yes
    expect_symbols "$work/stripped/usr/local/bin/$program" no
    readelf -d "$root/bin/$program" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "$program is no PIE bound now"
done
make uninstall DESTDIR="$work/stripped" PREFIX=/usr/local RELBUILD="$work/rel" >/dev/null
[ ! -e "$work/stripped" ] || fail "uninstall after install-strip left: $(find "$work/stripped")"
# qvmenu: the shared C library and libtinfo, the C++ runtime linked in, terminfo's functions
# taken from libtinfo, not a copy of them
needed=$(readelf -d "$root/bin/qvmenu" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | LC_ALL=C sort | tr '\n' ' ')
case "$needed" in
    *libc.so.*libtinfo.so.*) ;;
    *) fail "qvmenu needs: $needed" ;;
esac
case "$needed" in *libstdc++*|*libgcc_s*) fail "qvmenu needs the shared C++ runtime: $needed" ;; esac
readelf --dyn-syms --wide "$root/bin/qvmenu" | grep -qE ' UND tigetstr' || fail "qvmenu holds its own tigetstr"
readelf -d "$root/bin/qv.exe" | grep -q 'Shared library: \[libstdc++' && fail "qv.exe needs the shared C++ runtime"
ls -l "$root/bin/qv.exe" "$root/bin/qvmenu" | awk '{ print "installed", $9, $5, "bytes" }'

step "--help and --version"
"$root/bin/qvmenu" --help </dev/null >"$work/help.txt"
head -1 "$work/help.txt" | grep -qx 'Usage: qvmenu' || fail "qvmenu --help"
"$root/bin/qvmenu" -h </dev/null | cmp -s - "$work/help.txt" || fail "qvmenu -h is not qvmenu --help"
awk 'length($0) > 80 { print "FAIL: a line of qvmenu --help is wider than 80 columns: " $0; bad = 1 }
     END { exit bad }' "$work/help.txt" >&2 || exit 1
"$root/bin/qvmenu" --version </dev/null | grep -qx 'qvmenu [0-9][0-9.]*' || fail "qvmenu --version"
if "$root/bin/qv.exe" --version </dev/null >/dev/null 2>&1; then
    # no file name expansion: /? would name any one-letter folder of /
    set -f
    for args in --help -h '/?' '--help COPY' --version; do
        # shellcheck disable=SC2086
        out=$("$root/bin/qv.exe" $args </dev/null) || fail "qv.exe $args: status $?"
        [ -n "$out" ] || fail "qv.exe $args printed nothing"
    done
    set +f
    "$root/bin/qv.exe" --help | grep -q SEARCH || fail "qv.exe --help does not name SEARCH"
else
    echo "note: this qv.exe has no --version yet; its --help and --version are not checked"
fi

step "man --warnings on both pages"
for page in qvmenu.1.gz qv.exe.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    MANWIDTH=80 man -l "$root/share/man/man1/$page" 2>/dev/null | grep -q '^EXIT STATUS' || fail "$page has no EXIT STATUS"
done

step "bash completion, from the installed worker's table"
completion=$root/share/bash-completion/completions/qv.exe
complete_line() {
    bash -c '. "$1"; COMP_LINE=$2; COMP_POINT=${#2}; _qv_exe 2>/dev/null; echo "${COMPREPLY[*]}"' sh "$completion" "$1"
}
words=$(complete_line "$root/bin/qv.exe CO")
[ "$words" = COPY ] || fail "completion of 'CO': '$words'"
words=$(complete_line "$root/bin/qv.exe SEARCH /")
[ "$words" = "/S /P /P:0 /B /C /F:" ] || fail "completion of SEARCH's switches: '$words'"

step "the installed menu finds its help file (from another folder, PATH without it)"
QV_INSTALLED_QVMENU=$root/bin/qvmenu "$installed_e2e" || fail "F1 in the installed menu"

step "a second install to the same prefix and one to another; each make uninstall takes out its own"
make install DESTDIR="$dest" PREFIX=/usr/local RELBUILD="$work/rel" $jobs >/dev/null
make install DESTDIR="$dest" PREFIX=/home/me/.local RELBUILD="$work/rel" $jobs >/dev/null
said=$(make uninstall DESTDIR="$dest" PREFIX=/usr/local RELBUILD="$work/rel")
[ ! -e "$dest/usr" ] || fail "uninstall of /usr/local left: $(find "$dest/usr")"
[ "$(files_under "$dest/home/me/.local")" = "$expected_files" ] ||
    fail "uninstall of /usr/local took from the other install: $(files_under "$dest/home/me/.local")"
[ "$(printf '%s\n' "$said" | tail -1)" = "make uninstall: took out the install in $root (10 files)" ] ||
    fail "make uninstall said: $said"
make uninstall DESTDIR="$dest" PREFIX=/home/me/.local/ RELBUILD="$work/rel" >/dev/null
# the folders that the first install made above the second one's go with the second
[ ! -e "$dest" ] || fail "uninstall left: $(find "$dest")"

step "make uninstall with nothing installed there names the place and where it looked"
if said=$(make uninstall PREFIX="$work/none" RELBUILD="$work/rel" 2>&1 >/dev/null); then
    fail "make uninstall with no record succeeded"
fi
case "$said" in
    *"no record of an install in $work/none "*"make install"*|*"make install"*"no record of an install in $work/none "*) ;;
    *) fail "make uninstall said: $said" ;;
esac
case "$said" in *"$work/rel/installs/"*) ;; *) fail "make uninstall does not say where it looked: $said" ;; esac
case "$said" in *RELBUILD*) fail "make uninstall speaks of RELBUILD: $said" ;; esac

step "an install with no DESTDIR says what fish needs where it would not find the completion"
# each case: PREFIX|XDG_DATA_DIRS|the note
for case in "$work/plain||fish completes qv.exe once XDG_DATA_DIRS names $work/plain/share: export XDG_DATA_DIRS=$work/plain/share:/usr/local/share:/usr/share" \
            "$work/plain|$work/plain/share:/usr/share|" \
            "$work/home/.local||"; do
    prefix=${case%%|*}; rest=${case#*|}; data_dirs=${rest%%|*}; note=${rest#*|}
    said=$(env -u XDG_DATA_DIRS -u XDG_DATA_HOME HOME="$work/home" ${data_dirs:+XDG_DATA_DIRS=$data_dirs} \
           make install PREFIX="$prefix" RELBUILD="$work/rel" $jobs | grep -v -e '^installed ' -e '^\[ *[0-9]*%\] ' || true)
    [ "$said" = "$note" ] || fail "install to $prefix (XDG_DATA_DIRS=$data_dirs) said: '$said'"
    make uninstall PREFIX="$prefix" RELBUILD="$work/rel" >/dev/null
    [ ! -e "$prefix" ] || fail "uninstall of $prefix left: $(find "$prefix")"
done

step "make uninstall keeps what was there before the install"
dest=$work/dest2
root=$dest/opt/qv
mkdir -p "$root/share/man/man1" "$root/bin"
echo other >"$root/share/man/man1/other.1"
make install DESTDIR="$dest" PREFIX=/opt/qv RELBUILD="$work/rel" $jobs >/dev/null
make uninstall DESTDIR="$dest" PREFIX=/opt/qv RELBUILD="$work/rel" >/dev/null
left=$(cd "$root" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./bin ./share ./share/man ./share/man/man1 ./share/man/man1/other.1 " ] || fail "after uninstall: $left"

step "make package prints the path of the .deb and nothing else"
said=$(make package RELBUILD="$work/rel" $jobs)
deb=$said
[ -f "$deb" ] || fail "make package said: $said"
if command -v dpkg-deb >/dev/null 2>&1; then
    listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
    [ "$listed" = "$package_files" ] || fail "the package holds: $listed"
    # Depends names exactly the packages that hold the libraries the programs are linked with
    dpkg-deb -x "$deb" "$work/unpacked"
    for program in qvmenu qv.exe; do expect_symbols "$work/unpacked/usr/bin/$program" no; done
    wanted=$(for program in "$work"/unpacked/usr/bin/*; do
        ldd "$program" 2>/dev/null | while read -r lib arrow path rest; do
            [ "$arrow" = "=>" ] || continue
            readelf -d "$program" | grep -qF "Shared library: [$lib]" || continue
            dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path"
        done
    done | sed 's/:.*//' | LC_ALL=C sort -u | tr '\n' ' ')
    depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ :(].*//' | grep -v '^$' |
              LC_ALL=C sort -u | tr '\n' ' ')
    [ "$depends" = "$wanted" ] || fail "the package depends on '$depends'; its programs need '$wanted'"
    echo "package depends: $(dpkg-deb -f "$deb" Depends)"
    # the licence, in Debian's machine-readable form
    copyright=$work/unpacked/usr/share/doc/qv/copyright
    grep -qx 'Copyright: 2026 the QV authors' "$copyright" || fail "the copyright file names no authors"
    grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no MIT (Expat) licence"
    grep -q 'Permission is hereby granted, free of charge' "$copyright" || fail "the copyright file lacks the licence's text"
fi
cp "$deb" "$deb_out"

step "QV_SHARED_RUNTIME=ON links the C++ runtime shared into both programs"
cmake -S . -B "$work/shared" -DCMAKE_BUILD_TYPE=Release -DQV_SHARED_RUNTIME=ON >/dev/null
cmake --build "$work/shared" -j 4 --target qvmenu qv.exe >"$work/shared.log" 2>&1 || { cat "$work/shared.log" >&2; fail "the shared runtime build"; }
for program in qvmenu qv.exe; do
    readelf -d "$work/shared/bin/$program" | grep -q 'Shared library: \[libstdc++' || fail "$program links the C++ runtime in"
done
echo "PASS"

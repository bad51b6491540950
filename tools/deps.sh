#!/bin/sh
# Checks that the Debian packages a build needs are there before it starts:
#   deps.sh program   the programs (make run, make build, make install, make package)
#   deps.sh test      also the tests and benchmarks (make test, make bench, .ci/run); the
#                     test of the build makes the package too, and CI runs the fuzz targets
#   deps.sh package   also dpkg-shlibdeps, which reads the package's dependencies (make package)
#   deps.sh fuzz      clang with its libFuzzer runtime (make fuzz)
# A missing package is installed with apt-get when running as root; otherwise one line
# names the command to run, and the status is 1.
set -e

# package name, then the shell test that says it is there
program_packages='
cmake            command -v cmake
g++              command -v g++
make             command -v make
pkg-config       command -v pkg-config
libncurses-dev   pkg-config --exists tinfo
libedit-dev      pkg-config --exists libedit
'
test_packages='
libgtest-dev     pkg-config --exists gtest
libgmock-dev     pkg-config --exists gmock
libbenchmark-dev pkg-config --exists benchmark
libvterm-dev     pkg-config --exists vterm
man-db           command -v man
dpkg-dev         command -v dpkg-shlibdeps
lintian          command -v lintian
bash-completion  test -f /usr/share/bash-completion/bash_completion
zsh              command -v zsh
fish             command -v fish
ncurses-term     test -f /usr/share/terminfo/s/st-256color
kitty-terminfo   test -f /usr/share/terminfo/x/xterm-kitty
unicode-data     test -f /usr/share/unicode/CaseFolding.txt
'
package_packages='
dpkg-dev         command -v dpkg-shlibdeps
'
fuzz_packages='
clang            command -v clang++
'

case "$1" in
    program) wanted=$program_packages ;;
    test)    wanted="$program_packages$test_packages$fuzz_packages" ;;
    package) wanted="$program_packages$package_packages" ;;
    fuzz)    wanted="$program_packages$fuzz_packages" ;;
    *)       echo "usage: deps.sh program|test|package|fuzz" >&2; exit 2 ;;
esac

missing=
newline='
'
IFS=$newline
for row in $wanted; do
    package=${row%% *}
    probe=${row#"$package"}
    IFS=' '
    # shellcheck disable=SC2086
    eval "$probe" >/dev/null 2>&1 || missing="$missing $package"
    IFS=$newline
done
unset IFS
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "QV needs packages that are missing; install them with: sudo apt-get install$missing" >&2
    exit 1
fi
echo "Installing$missing" >&2
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
apt-get update -qq </dev/null && apt-get install -y -qq $missing </dev/null >/dev/null

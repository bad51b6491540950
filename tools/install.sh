#!/bin/sh
# make install and make uninstall over the Release build folder:
#   install.sh install BUILD DESTDIR PREFIX   installs stripped, and records what it made
#   install.sh uninstall BUILD                removes exactly that
# The record lies in BUILD: install_files.txt (the files, DESTDIR included) and
# install_dirs.txt (the folders below the prefix that the install made, deepest first).
set -e
action=$1
build=$2
files=$build/install_files.txt
dirs=$build/install_dirs.txt

# The folders the install puts files in, below the prefix.
install_dirs='bin share/qv share/man/man1 share/bash-completion/completions share/fish/vendor_completions.d'

# Lists, deepest first, the folders from root/ down to each install folder that are missing.
missing_dirs() {
    for dir in $install_dirs; do
        path=$1
        for part in $(echo "$dir" | tr / ' '); do
            path=$path/$part
            [ -e "$path" ] || echo "$path"
        done
    done | sort -ru
}

case "$action" in
install)
    destdir=$3
    prefix=$4
    root=$destdir$prefix
    # zsh's folder, as CMakeLists.txt chooses it
    if [ "$prefix" = /usr ]; then
        install_dirs="$install_dirs share/zsh/vendor-completions"
    else
        install_dirs="$install_dirs share/zsh/site-functions"
    fi
    # A second install to the same prefix keeps the folders the first one made.
    earlier=$(awk -v root="$root/" 'index($0, root) == 1' "$dirs" 2>/dev/null || true)
    { missing_dirs "$root"; [ -z "$earlier" ] || printf '%s\n' "$earlier"; } | sort -ru >"$dirs.new"
    mv "$dirs.new" "$dirs"
    if ! DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" --strip >"$build/install.log"; then
        cat "$build/install.log" >&2
        exit 1
    fi
    sed -n 's/^-- Installing: /installed /p' "$build/install.log"
    awk -v destdir="$destdir" '{ print destdir $0 }' "$build/install_manifest.txt" >"$files"
    ;;
uninstall)
    if [ ! -f "$files" ]; then
        echo "make uninstall: $build holds no record of an install (run it with the RELBUILD of make install)" >&2
        exit 1
    fi
    while IFS= read -r file; do
        [ -e "$file" ] || [ -L "$file" ] || continue
        rm -f "$file" && echo "removed $file"
    done <"$files"
    if [ -f "$dirs" ]; then
        while IFS= read -r dir; do
            [ -n "$dir" ] && rmdir "$dir" 2>/dev/null || true
        done <"$dirs"
    fi
    rm -f "$files" "$dirs"
    ;;
*)
    echo "usage: install.sh install BUILD DESTDIR PREFIX | uninstall BUILD" >&2
    exit 2
    ;;
esac

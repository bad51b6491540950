#!/bin/sh
# make install and make uninstall over the Release build folder:
#   install.sh install BUILD DESTDIR PREFIX   installs stripped, and records what it made
#   install.sh uninstall BUILD                removes exactly that
# The record lies in BUILD: install_files.txt (the files, DESTDIR included) and
# install_dirs.txt (the folders that the install made, deepest first; removed when empty).
set -e
action=$1
build=$2
files=$build/install_files.txt
dirs=$build/install_dirs.txt

# The folders the install puts files in, below the prefix.
install_dirs='bin share/qv share/man/man1 share/bash-completion/completions share/doc/qv share/fish/vendor_completions.d'

# Lists, deepest first, the folders from / down to each install folder below root that are
# missing: the prefix and DESTDIR too, where the install is the first to make them.
missing_dirs() {
    for dir in $install_dirs; do
        path=
        for part in $(echo "$1/$dir" | tr / ' '); do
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
    case "$root" in /*) ;; *) root=$PWD/$root ;; esac
    # zsh's folder, as the build chooses it
    if [ "$prefix" = /usr ]; then
        install_dirs="$install_dirs share/zsh/vendor-completions"
    else
        install_dirs="$install_dirs share/zsh/site-functions"
    fi
    # A second install to the same prefix keeps the folders the first one made, above the
    # prefix and below it.
    earlier=$(awk -v root="$root/" 'index(root, $0 "/") == 1 || index($0, root) == 1' "$dirs" 2>/dev/null || true)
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
        echo "make uninstall: there is no record of an install in $build/; run it in the" \
             "source folder that ran make install" >&2
        exit 1
    fi
    : >"$files.left"
    while IFS= read -r file; do
        [ -e "$file" ] || [ -L "$file" ] || continue
        if rm -f "$file" 2>/dev/null; then
            echo "removed $file"
        else
            echo "$file" >>"$files.left"
        fi
    done <"$files"
    if [ -s "$files.left" ]; then
        # the record keeps what is still there, for a second try
        mv "$files.left" "$files"
        echo "make uninstall: could not remove $(wc -l <"$files") files, among them" \
             "$(head -1 "$files"); run it as the user who ran make install" >&2
        exit 1
    fi
    rm -f "$files.left"
    if [ -f "$dirs" ]; then
        while IFS= read -r dir; do
            [ -n "$dir" ] && rmdir "$dir" 2>/dev/null && echo "removed $dir/" || true
        done <"$dirs"
    fi
    rm -f "$files" "$dirs"
    ;;
*)
    echo "usage: install.sh install BUILD DESTDIR PREFIX | uninstall BUILD" >&2
    exit 2
    ;;
esac

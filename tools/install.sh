#!/bin/sh
# make install, make install-strip and make uninstall over the Release build folder:
#   install.sh install BUILD DESTDIR PREFIX [strip]   installs, and records what it made
#   install.sh uninstall BUILD DESTDIR PREFIX         removes exactly that
# Each install place (DESTDIR + PREFIX) has a record of its own in BUILD/installs/, so that
# installs to two prefixes are each taken out by naming theirs: its first line "root PATH",
# then "file PATH" a file installed (DESTDIR included) and "dir PATH" a folder the install
# made, deepest first (removed when empty).
set -e
action=$1
build=$2
destdir=$3
prefix=$4
records=$build/installs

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

# The record's name for an install place: the path with its % and / written as %25 and %2F.
record_of() { printf '%s/%s.txt\n' "$records" "$(printf '%s' "$1" | sed 's/%/%25/g; s|/|%2F|g')"; }

# The place itself, absolute, without a trailing slash.
root=$destdir$prefix
case "$root" in /*) ;; *) root=$PWD/$root ;; esac
while [ "$root" != / ] && [ "${root%/}" != "$root" ]; do root=${root%/}; done
record=$(record_of "$root")

# Says in one line what fish needs when it would not read the completion from this prefix,
# with the environment of this install: fish reads its own /usr/share, XDG_DATA_HOME
# (~/.local/share) and the folders of XDG_DATA_DIRS. A staged install (DESTDIR) is not run here.
fish_note() {
    [ -z "$destdir" ] || return 0
    share=${root%/}/share
    for dir in /usr/share "${XDG_DATA_HOME:-$HOME/.local/share}" $(printf '%s' "${XDG_DATA_DIRS:-}" | tr : ' '); do
        [ "${dir%/}" = "$share" ] && return 0
    done
    echo "fish completes qv.exe once XDG_DATA_DIRS names $share:" \
         "export XDG_DATA_DIRS=$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
}

# A folder this install made that another install's files still fill goes to that install's
# record, to be removed with it.
hand_over() {
    for other in "$records"/*.txt; do
        [ -f "$other" ] && [ "$other" != "$record" ] || continue
        case "$(sed -n '1s/^root //p' "$other")/" in "$1"/*) ;; *) continue ;; esac
        { sed -n 1p "$other"; grep '^file ' "$other" || true
          { sed -n 's/^dir //p' "$other"; echo "$1"; } | sort -ru | sed 's/^/dir /'; } >"$other.new"
        mv "$other.new" "$other"
        return 0
    done
}

# The record of an install by an earlier make install, which kept one record for the last
# install only (install_files.txt and install_dirs.txt), becomes its place's record.
take_old_record() {
    [ ! -f "$record" ] && [ -f "$build/install_files.txt" ] || return 0
    case "$(sed -n 1p "$build/install_files.txt")" in "$root"/*) ;; *) return 0 ;; esac
    mkdir -p "$records"
    { echo "root $root"; sed 's/^/file /' "$build/install_files.txt"
      sed 's/^/dir /' "$build/install_dirs.txt" 2>/dev/null || true; } >"$record"
    rm -f "$build/install_files.txt" "$build/install_dirs.txt"
}

case "$action" in
install)
    strip=${5:+--strip}
    # zsh's folder, as the build chooses it
    if [ "$prefix" = /usr ]; then
        install_dirs="$install_dirs share/zsh/vendor-completions"
    else
        install_dirs="$install_dirs share/zsh/site-functions"
    fi
    mkdir -p "$records"
    take_old_record
    # A second install to the same place keeps the folders the first one made.
    { missing_dirs "$root"; sed -n 's/^dir //p' "$record" 2>/dev/null || true; } | sort -ru >"$record.dirs"
    if ! DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" $strip >"$build/install.log"; then
        cat "$build/install.log" >&2
        rm -f "$record.dirs"
        exit 1
    fi
    sed -n 's/^-- Installing: /installed /p' "$build/install.log"
    { echo "root $root"
      awk -v destdir="$destdir" '{ print "file " destdir $0 }' "$build/install_manifest.txt"
      sed 's/^/dir /' "$record.dirs"; } >"$record.new"
    rm -f "$record.dirs"
    mv "$record.new" "$record"
    fish_note
    ;;
uninstall)
    take_old_record
    if [ ! -f "$record" ]; then
        known=$(for other in "$records"/*.txt; do [ -f "$other" ] && sed -n '1s/^root //p' "$other"; done | tr '\n' ' ')
        echo "make uninstall: make install has no record of an install in $root (looked in" \
             "$records/)${known:+; it has of: $known}" >&2
        exit 1
    fi
    : >"$record.left"
    count=0
    while IFS= read -r line; do
        file=${line#file }
        [ "$file" != "$line" ] || continue
        [ -e "$file" ] || [ -L "$file" ] || continue
        if rm -f "$file" 2>/dev/null; then
            echo "removed $file"
            count=$((count + 1))
        else
            echo "$line" >>"$record.left"
        fi
    done <"$record"
    if [ -s "$record.left" ]; then
        # the record keeps what is still there, for a second try
        { sed -n 1p "$record"; cat "$record.left"; grep '^dir ' "$record" || true; } >"$record.new"
        mv "$record.new" "$record"
        echo "make uninstall: could not remove $(wc -l <"$record.left") files in $root, among them" \
             "$(sed -n '1s/^file //p' "$record.left"); run it as the user who ran make install" >&2
        rm -f "$record.left"
        exit 1
    fi
    rm -f "$record.left"
    sed -n 's/^dir //p' "$record" | while IFS= read -r dir; do
        [ -n "$dir" ] || continue
        if rmdir "$dir" 2>/dev/null; then echo "removed $dir/"; elif [ -d "$dir" ]; then hand_over "$dir"; fi
    done
    rm -f "$record"
    echo "make uninstall: took out the install in $root ($count files)"
    ;;
*)
    echo "usage: install.sh install BUILD DESTDIR PREFIX [strip] | uninstall BUILD DESTDIR PREFIX" >&2
    exit 2
    ;;
esac

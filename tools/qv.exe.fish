# fish completion for qv.exe: the function first, then the switches of the function typed
# (for a word that begins with /), ATTR's attribute changes, and file names. The words come
# from the worker's own table (qv.exe --completion-table), so they are always those that the
# qv.exe being completed takes.

# The names that begin with the name the token gives the worker (fish's quotes and escapes,
# then the worker's backslash before *, ? or \\ taken away), each written as the worker
# reads it, with that backslash; fish quotes them for itself, as for any name.
function __qv_exe_names
    set -l value (string unescape -- $argv[1]); or set value $argv[1]
    set value (string replace -ra -- '\\\\([*?\\\\])' '$1' "$value")
    for name in "$value"*
        test -d "$name"; and set name "$name/"
        string replace -ra -- '([*?\\\\])' '\\\\$1' $name
    end
end

function __qv_exe_complete
    set -l words (commandline -opc)
    set -l cur (commandline -ct)
    set -l program $words[1]
    command -q -- $program; or set program qv.exe
    set -l table ($program --completion-table 2>/dev/null); or return
    set -l functions
    set -l takes
    for row in $table
        set -l parts (string split ' ' -- $row)
        set -a functions $parts[1]
        if test (count $words) -ge 2; and test (string upper -- $words[2]) = $parts[1]
            set takes $parts[2..-1]
        end
    end

    if test (count $words) -eq 1
        if string match -q -- '-*' $cur
            printf '%s\n' --help -h --version
        else
            printf '%s\n' $functions
        end
        return
    end
    if contains -- $words[2] --help -h
        test (count $words) -eq 2; and printf '%s\n' $functions
        return
    end
    # after -- every word is a name
    if contains -- -- $words[3..-1]
        __qv_exe_names $cur
        return
    end
    # "/" and "/F" ask for a switch; a path is offered only where no switch begins so
    set -l offered
    if string match -qr -- '^[/+-]' $cur
        set offered (string match -i -- "$cur*" $takes)
    else if test -z "$cur"
        set offered (string match -r -- '^[+-].*' $takes)
    end
    printf '%s\n' $offered
    if test -z "$cur"; or not set -q offered[1]
        __qv_exe_names $cur
    end
end

complete -c qv.exe -f -a '(__qv_exe_complete)'

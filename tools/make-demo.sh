#!/bin/sh
# Makes the scratch folder that `make run` starts the menu in, when it is missing.
set -e
dir=$1
[ -d "$dir" ] && exit 0
mkdir -p "$dir/docs" "$dir/backup" "$dir/old/logs"
printf 'A short letter.\nIt has three lines.\nThe end.\n' >"$dir/letter.txt"
printf 'Shopping: bread, milk, tea.\n' >"$dir/notes.txt"
printf 'readme for the docs folder\n' >"$dir/docs/readme.txt"
printf 'one\ntwo\nthree\n' >"$dir/docs/numbers.txt"
printf 'an old log\n' >"$dir/old/logs/day1.log"
printf 'another old log\n' >"$dir/old/logs/day2.log"
cp "$dir/letter.txt" "$dir/backup/letter.txt"
touch -d '2020-01-01 12:00' "$dir/backup/letter.txt"

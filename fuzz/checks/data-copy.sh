#!/usr/bin/env bash
# The scene frame target plays the production as data/ holds it now: at each
# start it replaces the copy of data/'s cache folders and descriptions
# ("mivo", "text", "fonts.fdes") that an earlier run left in its working
# folder, whatever became of that copy; a mivo/ folder it did not make is
# played as it is, never deleted.
# Usage: fuzz/checks/data-copy.sh TARGET DATA_FOLDER WORK_FOLDER
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 TARGET DATA_FOLDER WORK_FOLDER" >&2; exit 2; }
target=$1
data=$2
work=$3
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# An empty scene under a folder of its own, mivo/copycheck/.
rm -rf "$work"
mkdir -p "$work"
input="$work/copycheck.input"
printf 'copycheck\n' >"$input"

# Runs the target on the input in a folder; its output is shown when it fails.
play() {
  if ! (cd "$1" && "$target" "$input" >run.log 2>&1); then
    cat "$1/run.log" >&2
    fail "the target failed in $1"
    exit 1
  fi
}

# The copy differs from data/ as a copy left by an older run would: files
# added, changed and removed.
copied="$work/copied"
mkdir -p "$copied"
play "$copied"
printf 'stale\n' >"$copied/mivo/stale.bin"
printf 'stale\n' >"$copied/text/stale.txt"
printf 'stale\n' >"$copied/fonts.fdes"
changed=$(cd "$data" && find mivo -type f | sort | sed -n 1p)
removed=$(cd "$data" && find text -type f | sort | sed -n 1p)
[ -n "$changed" ] && [ -n "$removed" ] || { fail "no files in $data/mivo or $data/text"; exit 1; }
printf 'stale\n' >>"$copied/$changed"
rm -f "$copied/$removed"
play "$copied"
for entry in mivo text fonts.fdes; do
  if ! differences=$(diff -r -x copycheck "$data/$entry" "$copied/$entry" 2>&1); then
    fail "the second run kept a copy of $entry that differs from data/:"
    printf "%s\n" "$differences" | sed -n 1,10p >&2
  fi
done

# A mivo/ folder that is someone else's stays as it was, and no copy is made.
own="$work/own"
mkdir -p "$own/mivo/mine"
printf 'mine\n' >"$own/mivo/mine/mine.txt"
play "$own"
[ "$(cat "$own/mivo/mine/mine.txt" 2>/dev/null)" = mine ] || fail "a mivo/ folder the target did not make lost a file"
[ -e "$own/fonts.fdes" ] && fail "a copy of data/ was made over a mivo/ folder the target did not make"

[ "$failures" -eq 0 ] || exit 1
echo "the copy of data/ is made afresh at each start, and only over a copy of its own"

#!/usr/bin/env bash
# Writes the seeds of a fuzz target that reads a text of the production: the
# text as data/ holds it, with a byte-order mark, with CR alone and with CR LF
# ending its lines, and, on its first, second, middle and last lines, each of
# the faults a user makes: a key or word misspelt (its last letter left out),
# a number with a tail (e2, .5, x), a word added, a word left out, a number
# one more and one less, a zero byte.
# Usage: tools/fuzz-text-seeds.sh TEXT_FILE OUTPUT_FOLDER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 TEXT_FILE OUTPUT_FOLDER" >&2; exit 2; }
text=$1
out=$2
rm -rf "$out"
mkdir -p "$out"

cp "$text" "$out/production"
{ printf '\357\273\277'; cat "$text"; } >"$out/byte-order-mark"
tr '\n' '\r' <"$text" >"$out/cr-alone"
sed 's/$/\r/' "$text" >"$out/cr-lf"

lines=$(wc -l <"$text")
# Rewrites one line of the text with an awk statement over its fields.
mutate() {
  local line=$1 name=$2 statement=$3
  awk -v target="$line" "NR == target { $statement } { print }" "$text" >"$out/line$line-$name"
  # A fault that does not fit the line (no number to change) is no seed.
  if cmp -s "$text" "$out/line$line-$name"; then rm "$out/line$line-$name"; fi
}
for line in $(printf '%s\n' 1 2 $(((lines + 1) / 2)) "$lines" | sort -nu); do
  mutate "$line" misspelt '$1 = substr($1, 1, length($1) - 1)'
  mutate "$line" tail-e2 '$NF = $NF "e2"'
  mutate "$line" tail-point-5 '$NF = $NF ".5"'
  mutate "$line" tail-x '$NF = $NF "x"'
  mutate "$line" word-added '$0 = $0 " 7"'
  mutate "$line" word-left-out 'sub(/[ \t]*[^ \t]+[ \t]*$/, "")'
  mutate "$line" one-more 'if ($NF ~ /^[0-9]+$/) $NF = $NF + 1'
  mutate "$line" one-less 'if ($NF ~ /^[0-9]+$/) $NF = $NF - 1'
  {
    head -n $((line - 1)) "$text"
    sed -n "${line}p" "$text" | { IFS= read -r first; printf '%s\0%s\n' "${first:0:1}" "${first:1}"; }
    tail -n +$((line + 1)) "$text"
  } >"$out/line$line-zero-byte"
done

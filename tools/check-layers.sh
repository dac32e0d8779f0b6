#!/usr/bin/env bash
# Fails when an #include crosses the layers of the README's layout table: a
# file may include its own folder and the folders its row lists under "may
# include". Besides, SDL, OpenGL, GLX, Cg, GTK, X11 and OpenAL headers belong
# to platform/ and render/opengl/ only (tests/ aside), and system headers of
# POSIX to platform/ only among the engine's folders.
# Usage: tools/check-layers.sh [repository root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Rows of the table under "## Layout": | `folder/` | what | `a/`, `b/` ... |,
# as "folder a/ b/ ..." lines.
table=$(awk -F'|' '
  /^## Layout/ { inside = 1; next }
  /^## / { inside = 0 }
  inside && $2 ~ /^ *`[^`]*\/` *$/ {
    folder = $2; gsub(/[ `]/, "", folder)
    line = folder; rest = $4
    while (match(rest, /`[^`]*\/`/)) {
      line = line " " substr(rest, RSTART + 1, RLENGTH - 2)
      rest = substr(rest, RSTART + RLENGTH)
    }
    print line
  }' README.md)
[ -n "$table" ] || { echo "check-layers: no layout table in README.md" >&2; exit 1; }

folders=$(cut -d' ' -f1 <<<"$table" | tr '\n' ' ')
# shellcheck disable=SC2086
files=$(for folder in $folders; do
  [ -d "$folder" ] && find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \)
done | sort -u)
[ -n "$files" ] || { echo "check-layers: no sources found" >&2; exit 1; }

# shellcheck disable=SC2086
awk -v table="$table" '
  BEGIN {
    rows = split(table, lines, "\n")
    for (i = 1; i <= rows; ++i) {
      n = split(lines[i], words, " ")
      folder[i] = words[1]
      allowed[words[1]] = " "
      for (k = 2; k <= n; ++k) allowed[words[1]] = allowed[words[1]] words[k] " "
    }
    engine = " core/ media/ render/ render/opengl/ graph/ nodes/ app/ "
    vendor = "^(SDL2?/|SDL[_.]|GL/|GLES|EGL/|Cg/|gtk/|gdk/|gdk-pixbuf/|glib[/.]|gio/|X11/|AL/)"
    posix = "^(unistd\\.h|fcntl\\.h|dirent\\.h|pthread\\.h|dlfcn\\.h|spawn\\.h|poll\\.h|pwd\\.h|termios\\.h|sched\\.h|semaphore\\.h|sys/)"
    failures = 0
  }
  # The row a path belongs to: the longest folder that starts it.
  function owner(path,    i, best) {
    best = ""
    for (i = 1; i <= rows; ++i)
      if (index(path, folder[i]) == 1 && length(folder[i]) > length(best)) best = folder[i]
    return best
  }
  function report(text) { print text > "/dev/stderr"; ++failures }
  FNR == 1 { own = owner(FILENAME) }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    header = $0; sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
    target = owner(header)
    if (target != "" && target != own && index(allowed[own], " " target " ") == 0)
      report(FILENAME ":" FNR ": includes " header "; " own " may not use " target " (README, Layout)")
    next
  }
  /^[ \t]*#[ \t]*include[ \t]*</ {
    header = $0; sub(/^[^<]*</, "", header); sub(/>.*$/, "", header)
    if (header ~ vendor && own != "platform/" && own != "render/opengl/" && own != "tests/")
      report(FILENAME ":" FNR ": includes <" header ">, which only platform/ and render/opengl/ may use")
    else if (header ~ posix && index(engine, " " own " ") > 0)
      report(FILENAME ":" FNR ": includes <" header ">; the engine asks the system through platform/")
  }
  END {
    if (failures > 0) {
      print "check-layers: " failures " include(s) cross the layers of README.md" > "/dev/stderr"
      exit 1
    }
    print "check-layers: every include keeps to the layers of README.md"
  }' $files

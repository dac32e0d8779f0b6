#!/usr/bin/env bash
# Installs what the build, the player and the tests need on Debian 12.
# Idempotent: returns at once when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  nvidia-cg-dev libcg libcggl nvidia-cg-toolkit
  libgtk-3-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libopenal-dev libopenal1 libasound2-dev libmpg123-dev libmp3lame-dev
  libtinyxml-dev libxml2-dev libmuparser-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libboost-dev
  xvfb xauth x11-utils xdotool
  # SDL draws its message boxes with X core fonts; without them it shows none.
  xfonts-base
  # The window tests run once more under a window manager, as at a desktop.
  openbox
  clang libfuzzer-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The Cg runtime lives in Debian's non-free component.
enable_non_free() {
  local f
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    f=/etc/apt/sources.list.d/debian.sources
    if ! grep -qE '^Components:.*non-free( |$)' "$f"; then
      $SUDO sed -i -E '/^Components:/{/non-free( |$)/!s/$/ contrib non-free/}' "$f"
    fi
  elif [ -f /etc/apt/sources.list ]; then
    f=/etc/apt/sources.list
    if ! grep -qE '^deb .* non-free( |$)' "$f"; then
      $SUDO sed -i -E '/^deb /{/non-free( |$)/!s/$/ contrib non-free/}' "$f"
    fi
  fi
}

enable_non_free
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches the Nuked OPL3 chip core for the WebAssembly build: Debian's adplug source package
# is downloaded with apt-get, and only src/nukedopl.c and src/nukedopl.h are taken out of its
# upstream tarball, into OUT/adplug/.  Nothing else of the package is unpacked.
#
# When the machine has no source lists, a private apt configuration under WORK adds deb-src
# entries for the Debian mirror the machine already uses; nothing in /etc is changed.
#
# usage: fetch-nukedopl.sh OUT WORK
set -euo pipefail

out=$1
work=$2
mkdir -p "$out/adplug" "$work"
out=$(cd "$out" && pwd)
work=$(cd "$work" && pwd)

if [ -s "$out/adplug/nukedopl.c" ] && [ -s "$out/adplug/nukedopl.h" ]; then
  exit 0
fi

download="$work/download"
rm -rf "$download"
mkdir -p "$download"

# The first Debian entry of the machine's own sources (deb822 or one-line form) for its
# release: the mirror's address and its keyring.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=""
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
for f in /etc/apt/sources.list.d/*.sources; do
  [ -r "$f" ] || continue
  uri=$(awk -v want="$codename" '
    /^[[:space:]]*$/ { if (uri != "" && ok) { print uri; exit } uri = ""; ok = 0; next }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == want) ok = 1 }
    END { if (uri != "" && ok) print uri }' "$f" | head -n 1)
  if [ -n "$uri" ]; then
    mirror=$uri
    break
  fi
done
if [ -z "$mirror" ] && [ -r /etc/apt/sources.list ]; then
  mirror=$(awk -v want="$codename" '$1 == "deb" {
      for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($(i + 1) == want) { print $i; exit } }
    }' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}

fetch_with() {
  (cd "$download" && apt-get "$@" source --download-only adplug) >"$work/apt.log" 2>&1
}

if ! fetch_with -qq; then
  # No deb-src on this machine: a private apt tree with the mirror's source index.
  apt="$work/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/etc/sources.list.d" \
    "$apt/etc/preferences.d" "$apt/etc/apt.conf.d"
  {
    echo "Types: deb-src"
    echo "URIs: $mirror"
    echo "Suites: $codename"
    echo "Components: main"
    echo "Signed-By: $keyring"
  } >"$apt/etc/sources.list.d/debian-src.sources"
  : >"$apt/etc/sources.list"
  opts=(-qq
    -o "Dir::Etc::sourcelist=$apt/etc/sources.list"
    -o "Dir::Etc::sourceparts=$apt/etc/sources.list.d"
    -o "Dir::Etc::preferencesparts=$apt/etc/preferences.d"
    -o "Dir::State::lists=$apt/lists"
    -o "Dir::Cache=$apt/cache"
    -o "Debug::NoLocking=1")
  if ! apt-get "${opts[@]}" update >"$work/apt-update.log" 2>&1; then
    echo "fetch-nukedopl: apt-get update of $mirror (deb-src) failed; see $work/apt-update.log" >&2
    exit 1
  fi
  if ! fetch_with "${opts[@]}"; then
    echo "fetch-nukedopl: apt-get source adplug failed; see $work/apt.log" >&2
    exit 1
  fi
fi

orig=$(find "$download" -maxdepth 1 -name 'adplug_*.orig.tar.*' | head -n 1)
if [ -z "$orig" ]; then
  echo "fetch-nukedopl: no upstream tarball among the downloaded files" >&2
  exit 1
fi
# Only the two members of the chip core leave the tarball.
tar --no-same-owner -xf "$orig" -C "$work" --wildcards --no-anchored --transform='s|.*/||' \
  '*/src/nukedopl.c' '*/src/nukedopl.h'
for f in nukedopl.c nukedopl.h; do
  if [ ! -s "$work/$f" ]; then
    echo "fetch-nukedopl: $f is not in $(basename "$orig")" >&2
    exit 1
  fi
  mv "$work/$f" "$out/adplug/$f"
done
rm -rf "$download"

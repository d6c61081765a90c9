#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed copy, as a user gets it from `cmake --install` or the Debian package.
# Usage: install_e2e.sh play|files|deb BUILD_DIR
#   play   install into a fresh prefix, run the installed qx-capture from another folder
#          without --data-dir, as a user who cannot write the installed files, and compare
#          its log with the build's own; a lone program with no data must say where it looked
#   files  the desktop entry, the AppStream metadata, the man pages and the icons validate
#   deb    cpack -G DEB: the package lists the programs and data and depends on SDL2
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
cleanup() {
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
fail() {
  echo "FAIL: $*"
  exit 1
}

install_prefix() {
  cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" ||
    fail "cmake --install: $(cat "$scratch/install.log")"
}

case $mode in
play)
  install_prefix
  prefix=$scratch/prefix
  for f in qx-ends.dat qx-ends.snd; do
    mode_bits=$(stat -c %a "$prefix/share/qx-ends/$f")
    [ "$mode_bits" = 644 ] || fail "$f installed with mode $mode_bits, expected 644"
  done
  (cd "$build/bin" && ./qx-capture --auto-keys --log "$scratch/build.jsonl" >/dev/null)

  # Somewhere else, as a user who may read the installed files but not write them.
  run=$scratch/elsewhere
  mkdir -m 777 "$run"
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    chmod -R a-w "$prefix"
  fi
  "${as_user[@]}" test ! -w "$prefix/share/qx-ends/qx-ends.snd" ||
    fail "the installed song is writable by the user who plays it"
  (cd "$run" && "${as_user[@]}" "$prefix/bin/qx-capture" --auto-keys --log "$run/installed.jsonl" \
    >"$run/stdout" 2>"$run/stderr") || fail "installed qx-capture failed: $(cat "$run/stderr")"
  if grep -q "not found" "$run/stderr"; then fail "data not found: $(cat "$run/stderr")"; fi
  if ! cmp -s "$scratch/build.jsonl" "$run/installed.jsonl" &&
    grep -q '"ev":"music","status":5' "$run/installed.jsonl"; then
    fail "the installed copy could not open the read-only song (status 5, access denied)"
  fi
  cmp "$scratch/build.jsonl" "$run/installed.jsonl" ||
    fail "the installed copy's log differs from the build's (first lines that differ:
$(diff "$scratch/build.jsonl" "$run/installed.jsonl" | head -4))"

  # A program with no data anywhere near it says where it looked, before the show starts.
  installed_data=$(strings "$prefix/bin/qx-capture" | grep -m1 '^/.*/share/qx-ends$' || true)
  if [ -z "$installed_data" ] || [ ! -e "$installed_data" ]; then
    mkdir "$scratch/lone" "$scratch/empty"
    cp "$build/bin/qx-capture" "$scratch/lone/"
    (cd "$scratch/empty" && "$scratch/lone/qx-capture" --until 100 >/dev/null 2>"$scratch/lone.err") ||
      true
    grep -q "qx-ends.dat not found" "$scratch/lone.err" || fail "no notice: $(cat "$scratch/lone.err")"
    for place in "$scratch/empty" "$scratch/lone"; do
      grep -qF "$place" "$scratch/lone.err" || fail "notice does not name $place: $(cat "$scratch/lone.err")"
    done
  fi
  echo "the installed copy plays from another folder, read-only, as the build does"
  ;;
files)
  install_prefix
  share=$scratch/prefix/share
  desktop-file-validate "$share/applications/org.qx_ends.qx_ends.desktop" ||
    fail "desktop-file-validate"
  appstreamcli validate --no-net "$share/metainfo/org.qx_ends.qx_ends.metainfo.xml" ||
    fail "appstreamcli validate"
  for size in 16 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/qx-ends.png
    file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
      fail "icon $icon: $(file "$icon")"
  done
  if [ -n "${QX_EXPECT_MAN:-}" ]; then
    for page in man6/qx-ends.6 man1/qx-capture.1 man1/qx-rad.1; do
      name=$(basename "$page" | sed 's/\.[0-9]$//')
      text=$(MANWIDTH=80 man -l "$share/man/$page" 2>"$scratch/man.err")
      [ ! -s "$scratch/man.err" ] || fail "man -l $page: $(cat "$scratch/man.err")"
      grep -q "^NAME" <<<"$text" && grep -q "^       $name - " <<<"$text" ||
        fail "man -l $page renders no NAME section: $(head -5 <<<"$text")"
      grep -q "^OPTIONS\|^COMMANDS" <<<"$text" || fail "man -l $page has no options"
    done
    # The window's keys, as the table the window reads them from lists them.
    controls=$build/tools/qx-window-controls
    if [ -x "$controls" ]; then
      text=$(MANWIDTH=200 man -l "$share/man/man6/qx-ends.6")
      while IFS=$'\t' read -r label _; do
        grep -q "^ *\(.*, \)\?$label\(,.*\)\?$" <<<"$text" || fail "man qx-ends lists no $label"
      done < <("$controls" list)
    fi
  fi
  echo "desktop entry, AppStream metadata, icons and man pages are valid"
  ;;
deb)
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" \
    >"$scratch/cpack.log" 2>&1) || fail "cpack: $(tail -20 "$scratch/cpack.log")"
  deb=$(ls "$scratch"/pkg/*.deb)
  contents=$(dpkg-deb -c "$deb")
  for path in ./usr/bin/qx-ends ./usr/bin/qx-capture ./usr/bin/qx-rad \
    ./usr/share/qx-ends/qx-ends.dat ./usr/share/qx-ends/qx-ends.snd \
    ./usr/share/applications/org.qx_ends.qx_ends.desktop ./usr/share/doc/qx-ends/copyright; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
  done
  grep -q '^-rw-r--r-- .* ./usr/share/qx-ends/qx-ends.dat$' <<<"$contents" ||
    fail "the picture is not installed read-only: $(grep qx-ends.dat <<<"$contents")"
  info=$(dpkg-deb -I "$deb")
  grep -q '^ Package: qx-ends$' <<<"$info" || fail "package name: $info"
  grep -q '^ Depends: .*libsdl2' <<<"$info" || fail "no SDL2 in Depends: $info"
  grep -q '^ Depends: .*libadplug' <<<"$info" || fail "no libadplug in Depends: $info"
  echo "$(basename "$deb"): $(grep '^ Depends:' <<<"$info")"
  ;;
*)
  echo "usage: install_e2e.sh play|files|deb BUILD_DIR"
  exit 64
  ;;
esac

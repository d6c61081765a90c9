#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The recorder built for node against the native one: the whole show with automatic keys,
# and its log, WAV and DRO must be the same bytes.  Then a run without the picture file,
# which must end the same way on both (run-time error 002, same exit code and log).
#
# usage: node_recorder.sh NATIVE_BUILD WEB_BUILD    (exit 77: skipped, no web build)
set -euo pipefail

if [ ! -f "$2/bin/qx-capture.js" ]; then
  echo "skipped: no web build in $2 (cmake --preset web && cmake --build --preset web)"
  exit 77
fi
native=$(cd "$1" && pwd)
web=$(cd "$2" && pwd)
node_js=(env NODE_PATH=/usr/share/nodejs node --no-experimental-fetch "$web/bin/qx-capture.js")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

cd "$native/bin"
./qx-capture --auto-keys --log "$work/native.jsonl" --wav "$work/native.wav" \
  --dro "$work/native.dro" 2>/dev/null
"${node_js[@]}" --auto-keys --log "$work/web.jsonl" --wav "$work/web.wav" \
  --dro "$work/web.dro" 2>/dev/null
for ext in jsonl wav dro; do
  if cmp -s "$work/native.$ext" "$work/web.$ext"; then
    echo "ok: whole show, $ext identical ($(stat -c %s "$work/web.$ext") bytes)"
  else
    echo "FAIL: whole show, $ext differs"
    cmp "$work/native.$ext" "$work/web.$ext" | head -n 1 || true
    fail=1
  fi
done
if ! grep -q '"ev":"music"' "$work/web.jsonl" || [ "$(stat -c %s "$work/web.wav")" -lt 1000000 ]; then
  echo "FAIL: the node recorder's run has no music"
  fail=1
fi

# No picture file: the same run-time error, exit code and events on both.
mkdir -p "$work/nopicture"
cp "$native/bin/qx-ends.snd" "$work/nopicture/"
set +e
./qx-capture --data-dir "$work/nopicture" --auto-keys --log "$work/native-np.jsonl" \
  >"$work/native-np.out" 2>/dev/null
native_code=$?
"${node_js[@]}" --data-dir "$work/nopicture" --auto-keys --log "$work/web-np.jsonl" \
  >"$work/web-np.out" 2>/dev/null
web_code=$?
set -e
if [ "$native_code" -eq 2 ] && [ "$web_code" -eq 2 ] &&
  cmp -s "$work/native-np.jsonl" "$work/web-np.jsonl"; then
  echo "ok: no picture file, exit code 2 and identical logs on both"
else
  echo "FAIL: no picture file: native exit $native_code, node exit $web_code"
  fail=1
fi

# A PNG snapshot cannot be written by the web build: a clear message naming the file, the
# other snapshot files written, and exit code 74 as for any output that cannot be written.
set +e
"${node_js[@]}" --auto-keys --until 1000 --snapshot "500:$work/snap" >/dev/null 2>"$work/snap.err"
snap_code=$?
set -e
if [ "$snap_code" -eq 74 ] && grep -q "screen.png: PNG files are not built into the web build" "$work/snap.err" &&
  [ -s "$work/snap/text.bin" ]; then
  echo "ok: a PNG snapshot reports that the web build has no PNG writer"
else
  echo "FAIL: PNG snapshot under node: exit $snap_code, $(head -c 200 "$work/snap.err")"
  fail=1
fi
exit $fail

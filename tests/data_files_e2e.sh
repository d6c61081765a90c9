#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The recorder with data files as a user may have them.
# 1. A FIFO with no writer as the picture: the show is not held at the open; it ends with
#    run-time error 005 (access denied) where the picture is loaded.
# 2. A song the user may read but not write plays: the recorder, run as a user who does not
#    own the data files (mode 0444), must write the same FM register log as with the build's
#    own files.  As root (who may write anything) the run drops to nobody with setpriv; when
#    that is not possible this part is skipped (exit 77).
# Usage: data_files_e2e.sh BIN_DIR
set -euo pipefail
bin=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"
mkdir "$scratch/data" "$scratch/out" "$scratch/fifo"
cp "$bin/qx-ends.dat" "$bin/qx-ends.snd" "$scratch/data/"
chmod 0444 "$scratch/data/"*
chmod 0777 "$scratch/out"

mkfifo "$scratch/fifo/qx-ends.dat"
cp "$bin/qx-ends.snd" "$scratch/fifo/"
status=0
timeout 60 "$bin/qx-capture" --data-dir "$scratch/fifo" --auto-keys >"$scratch/fifo.out" 2>&1 ||
  status=$?
if [ "$status" != 5 ] || ! grep -q '^Runtime error 005' "$scratch/fifo.out"; then
  echo "FAIL: a FIFO without a writer as the picture: exit $status"
  cat "$scratch/fifo.out"
  exit 1
fi
echo "a FIFO without a writer as the picture: run-time error 005"

as_reader=()
if [ "$(id -u)" = 0 ]; then
  as_reader=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! "${as_reader[@]}" true 2>/dev/null; then
    echo "cannot run as an unprivileged user here: skipped"
    exit 77
  fi
  if "${as_reader[@]}" sh -c ": >> '$scratch/data/qx-ends.snd'" 2>/dev/null; then
    echo "the unprivileged user can write the song: skipped"
    exit 77
  fi
fi

"$bin/qx-capture" --data-dir "$bin" --auto-keys --dro "$scratch/reference.dro" >/dev/null
(cd "$scratch/out" &&
  "${as_reader[@]}" "$bin/qx-capture" --data-dir "$scratch/data" --auto-keys \
    --dro "$scratch/out/readonly.dro" >/dev/null)
if ! cmp -s "$scratch/reference.dro" "$scratch/out/readonly.dro"; then
  echo "FAIL: the read-only song did not play as the build's own"
  exit 1
fi
echo "a song readable but not writable plays"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole show as the recorder takes it (automatic keys, log, WAV and DRO) must stay byte for
# byte what it was when these hashes were taken: any change to the show's text, timing,
# randomness or music shows up here.  Usage: recorder_golden.sh BIN_DIR
set -euo pipefail
bin=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$bin" && ./qx-capture --auto-keys --log "$scratch/show.jsonl" --wav "$scratch/show.wav" \
  --dro "$scratch/show.dro" >"$scratch/stdout" 2>"$scratch/stderr")

status=0
check() {
  local file=$1 want=$2 got
  got=$(sha256sum <"$scratch/$file" | cut -d' ' -f1)
  if [ "$got" != "$want" ]; then
    echo "$file: sha256 $got, expected $want"
    status=1
  fi
}
check show.jsonl 91d2b37eca7fb86e435267e3b3909dfe4457b6d20c499f63475505612a7a0f9f
check show.wav d4883df32b947c11a9bf347b1bfe2018c2fa3c2d4bcc73d80e0696e1cc82d679
check show.dro 3a486ffe155d5608b2a24214a7e15cab4dd4f3746551e1b46c7fd384f7b4e2db
if ((status == 0)); then echo "the whole show's log, WAV and DRO are as recorded"; fi
exit $status

#!/bin/bash
# SPDX-License-Identifier: MIT
# Live recording from the real window under Xvfb: Ctrl+Shift+F5 (the Ctrl+Alt+F5 that desktops
# keep) records video with sound and Ctrl+F6 the sound; the title says so; the files are
# complete after the keys stop them, and after a close that ends a recording still running.
# usage: window_recording_e2e.sh BUILD_DIR      (exit 77: skipped, no Xvfb/xdotool/ffprobe)
set -u
source "$(dirname "$0")/x_session.sh"
qx_session "$1"
for tool in Xvfb xdotool ffprobe; do command -v "$tool" >/dev/null || exit 77; done
qx_start_xvfb
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
cd "$work" || exit 1
qx_copy_data
fail() { echo "FAIL: $*"; cat "$work/err" 2>/dev/null; exit 1; }

"$build/bin/qx-ends" >/dev/null 2>"$work/err" &
app_pid=$!
qx_wait_window "$app_pid"
xdotool mousemove --window "$win" 20 20
sleep 0.5
xdotool key ctrl+shift+F5
sleep 0.3
xdotool key ctrl+F6
sleep 0.3
title=$(xdotool getwindowname "$win")
[[ "$title" == "qx-ends (recording video and sound)"* ]] || fail "title while recording: $title"
xdotool key braceright
sleep 3
xdotool key ctrl+F6 # the sound stops; the video goes on until the window closes
sleep 0.3
title=$(xdotool getwindowname "$win")
[[ "$title" == "qx-ends (recording video)"* ]] || fail "title with video only: $title"
sleep 1
kill -TERM "$app_pid"
wait "$app_pid"
app_pid=

[ -f qx-ends-001.mp4 ] || fail "no qx-ends-001.mp4"
[ -f qx-ends-001.wav ] || fail "no qx-ends-001.wav"
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 qx-ends-001.mp4 | tr '\n' ' ')
[ "$streams" = "video audio " ] || fail "streams: $streams"
video=$(ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 qx-ends-001.mp4)
sound=$(ffprobe -v error -show_entries format=duration -of csv=p=0 qx-ends-001.wav)
# The video ran for about 4.6 s of the show, the sound for about 3.6 s.
awk -v v="$video" -v s="$sound" 'BEGIN { exit !(v > 4 && v < 6 && s > 3 && s < 5) }' ||
    fail "durations: video $video s, sound $sound s"
echo "recorded video $video s and sound $sound s"

#!/bin/bash
# SPDX-License-Identifier: MIT
# The cost of the recorder's video outputs, whole show (--auto-keys), wall and CPU time:
#
#   1. .mp4 at 720x400, 70 frames a second, with sound, by qx-capture itself, beside the
#      same encode by Debian's ffmpeg command from the .y4m and .wav qx-capture writes
#      (libx264 veryfast CRF 18, AAC 192 kb/s), that pipeline's two steps added up;
#   2. --video x.y4m;
#   3. --frames DIR.
#
# CPU is user + system time of the process and its threads (from /usr/bin/time).  The
# files go to a scratch folder on the file system of $TMPDIR.
#
# usage: bench/video_cost.sh [BUILD_DIR]      (needs ffmpeg and /usr/bin/time)
set -u
build=${1:-$(dirname "$0")/../build}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# run NAME COMMAND...: prints NAME, wall and CPU seconds; keeps them in $wall and $cpu.
run() {
    local name=$1
    shift
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        echo "$name: failed: $(tail -1 "$work/err")"
        return 1
    }
    read -r wall user sys <"$work/time"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    printf "%-44s wall %6.2f s   CPU %6.2f s\n" "$name" "$wall" "$cpu"
}
capture=("$bin/qx-capture" --data-dir "$bin" --auto-keys --quiet)

echo "1. the whole show to .mp4 (720x400, 70 fps, sound)"
run "qx-capture --video show.mp4" "${capture[@]}" --video show.mp4
own_wall=$wall own_cpu=$cpu
run "  pipeline: qx-capture --video .y4m --wav" "${capture[@]}" --video show.y4m --wav show.wav
p_wall=$wall p_cpu=$cpu
run "  pipeline: ffmpeg -i .y4m -i .wav ... .mp4" \
    ffmpeg -v error -y -i show.y4m -i show.wav -c:v libx264 -preset veryfast -crf 18 \
    -c:a aac -b:a 192k ffmpeg.mp4
p_wall=$(awk -v a="$p_wall" -v b="$wall" 'BEGIN { print a + b }')
p_cpu=$(awk -v a="$p_cpu" -v b="$cpu" 'BEGIN { print a + b }')
printf "%-44s wall %6.2f s   CPU %6.2f s\n" "  pipeline, both steps" "$p_wall" "$p_cpu"
awk -v a="$own_cpu" -v b="$p_cpu" -v w="$own_wall" -v pw="$p_wall" \
    'BEGIN { printf "  qx-capture / pipeline: CPU %.2fx, wall %.2fx\n", a / b, w / pw }'
printf "  sizes: qx-capture %s, ffmpeg %s\n" "$(du -h show.mp4 | cut -f1)" "$(du -h ffmpeg.mp4 | cut -f1)"
rm -f show.y4m

echo "2. --video x.y4m"
run "qx-capture --video show.y4m" "${capture[@]}" --video show.y4m
rm -f show.y4m
echo "3. --frames DIR"
run "qx-capture --frames frames" "${capture[@]}" --frames frames
printf "  %s files, %s distinct pictures (the rest hard links), %s\n" "$(ls frames | wc -l)" \
    "$(find frames -type f -printf '%i\n' | sort -u | wc -l)" "$(du -sh frames | cut -f1)"

echo "4. the window's CPU (all its threads, Xvfb aside) over 8 s of the opening, not recording and recording"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    export DISPLAY=:$(head -1 "$work/display") SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
    mkdir -p "$work/win" && cp "$bin/qx-ends.dat" "$bin/qx-ends.snd" "$work/win/" && cd "$work/win"
    hz=$(getconf CLK_TCK)
    for mode in "not recording" "recording"; do
        "$bin/qx-ends" >/dev/null 2>&1 &
        pid=$!
        win=
        for _ in $(seq 200); do
            win=$(xdotool search --name '^qx-ends( |$)' 2>/dev/null | head -1)
            [ -n "$win" ] && break
            sleep 0.05
        done
        xdotool mousemove --window "$win" 20 20
        [ "$mode" = recording ] && xdotool key ctrl+shift+F5
        xdotool key braceright
        sleep 1
        t0=$(awk '{print $14 + $15}' "/proc/$pid/stat") w0=$(date +%s.%N)
        sleep 8
        t1=$(awk '{print $14 + $15}' "/proc/$pid/stat") w1=$(date +%s.%N)
        kill -TERM "$pid"
        wait "$pid" 2>/dev/null
        awk -v t=$((t1 - t0)) -v hz="$hz" -v a="$w0" -v b="$w1" -v m="$mode" \
            'BEGIN { printf "  %-14s %5.1f%% of a core\n", m, 100 * t / hz / (b - a) }'
    done
    ls qx-ends-*.mp4 >/dev/null 2>&1 || echo "  (no recording was made)"
else
    echo "  skipped: needs Xvfb and xdotool"
fi

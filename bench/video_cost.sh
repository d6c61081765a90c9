#!/bin/bash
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

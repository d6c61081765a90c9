#!/bin/bash
# SPDX-License-Identifier: MIT
# CPU cost of the window backend under a virtual X display (no GPU): SDL's software path.
#
#   1. the gate screen, which only blinks (the cursor and the blinking "WARNING!"), 20 s;
#   2. the factory animation with the FM music, 15 s of it;
#   3. the time from starting the program to its first presented frame, median of 10.
#
# CPU is the time the scheduler counted for each thread (/proc/PID/task/*/schedstat, in
# nanoseconds) over the wall time of the span, in percent of one core, for the window's
# thread, the show's and the sound device's; the X server's own time is given beside it (it
# copies the presented pictures to its frame buffer).  Sound goes to SDL's disk driver
# writing to /dev/null, which paces itself like a device: its thread wakes every 5 ms
# whatever it is given to play, so the audio thread has a floor of its own (about 0.4% of a
# core on a busy machine with a callback that only clears the buffer).
#
# usage: bench/window_cost.sh [BUILD_DIR]     (run from anywhere; needs Xvfb and xdotool)
set -u
build=${1:-$(dirname "$0")/../build}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$work/display")
cp "$bin"/qx-ends.dat "$bin"/qx-ends.snd "$work"/ 2>/dev/null
cd "$work" || exit 1
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

# CPU time in nanoseconds from the scheduler (/proc/.../schedstat), per thread kind:
# "window show audio" for qx-ends (its main thread, the show thread and the others, SDL's
# audio thread among them), or the sum over all threads.
threads() {
    local main=0 audio=0 rest=0 t n
    for t in /proc/$1/task/*; do
        n=$(awk '{print $1}' "$t/schedstat" 2>/dev/null) || continue
        if [ "${t##*/}" = "$1" ]; then main=$((main + n))
        elif grep -q '^SDLAudio' "$t/comm" 2>/dev/null; then audio=$((audio + n))
        else rest=$((rest + n)); fi
    done
    echo "$main $rest $audio"
}
now() { date +%s.%N; }
# cpu PID SECONDS: percent of a core that PID and Xvfb use over the next SECONDS.
cpu() {
    local w0 s0 a0 x0 t0 w1 s1 a1 x1 t1 xs
    read -r w0 s0 a0 < <(threads "$1"); xs=($(threads "$xvfb_pid")); x0=$((xs[0] + xs[1] + xs[2])); t0=$(now)
    sleep "$2"
    read -r w1 s1 a1 < <(threads "$1"); xs=($(threads "$xvfb_pid")); x1=$((xs[0] + xs[1] + xs[2])); t1=$(now)
    awk -v w=$((w1 - w0)) -v s=$((s1 - s0)) -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v t0="$t0" -v t1="$t1" \
        'BEGIN { d = (t1 - t0) * 1e7; printf "%.2f%% of a core: window thread %.2f%%, show thread %.2f%%, audio thread %.2f%%; X server %.2f%%; over %.1f s\n",
                 (w + s + a) / d, w / d, s / d, a / d, x / d, d / 1e7 }'
}
start() {
    "$bin/qx-ends" >/dev/null 2>"$work/err" &
    app_pid=$!
    for _ in $(seq 200); do
        win=$(xdotool search --name '^qx-ends( |$)' 2>/dev/null | head -1)
        [ -n "$win" ] && break
        sleep 0.05
    done
    xdotool mousemove --window "$win" 20 20 # keys go to the window under the pointer
}
stop() { kill -TERM "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=; }

# 1. The gate screen.
start
sleep 2
echo "gate screen (blinking only): $(cpu "$app_pid" 20)"
stop

# 2. The factory with music: the keys come when the recorder's automatic keys came.
"$bin/qx-capture" --auto-keys --log full.jsonl >/dev/null 2>&1
read -r factory credits keys < <(python3 -c 'import json
ev=[json.loads(l) for l in open("full.jsonl")]
scene={e["name"]:e["t"] for e in ev if e["ev"]=="scene"}
keys=[e["t"] for e in ev if e["ev"]=="key"][1:]
print(scene.get("factoryScene",-1), scene.get("creditsScreen",-1), ",".join("%.0f"%k for k in keys if k <= scene.get("factoryScene",0)))')
if [ "${factory%.*}" -gt 0 ]; then
    start
    sleep 1
    t_key=$(now)
    xdotool key braceright
    IFS=, read -ra wait_keys <<<"$keys"
    for k in "${wait_keys[@]}"; do
        # Each key a moment after the show began to wait for it.
        target=$(awk -v t="$t_key" -v k="$k" 'BEGIN { printf "%.3f", t + k / 1000 + 0.6 }')
        sleep "$(awk -v t="$target" -v n="$(now)" 'BEGIN { d = t - n; printf "%.3f", (d > 0 ? d : 0) }')"
        xdotool key space
    done
    begin=$(awk -v t="$t_key" -v f="$factory" 'BEGIN { printf "%.3f", t + f / 1000 + 3 }')
    sleep "$(awk -v t="$begin" -v n="$(now)" 'BEGIN { d = t - n; printf "%.3f", (d > 0 ? d : 0) }')"
    span=$(awk -v f="$factory" -v c="$credits" 'BEGIN { s = (c - f) / 1000 - 5; printf "%.0f", (s > 15 ? 15 : s) }')
    echo "factory animation with music: $(cpu "$app_pid" "$span")"
    import -window "$win" "$work/factory.png" && [ -n "${QX_BENCH_SHOT:-}" ] && cp "$work/factory.png" "$QX_BENCH_SHOT"
    stop
else
    echo "factory animation: not in this build"
fi

# 3. Start-up to the first presented frame.
times=()
for _ in $(seq 10); do
    t0=$(now)
    QX_WINDOW_TIMING=1 "$bin/qx-ends" >/dev/null 2>"$work/err" &
    app_pid=$!
    for _ in $(seq 200); do grep -q "first frame presented" "$work/err" && break; sleep 0.02; done
    t1=$(sed -n 's/.*first frame presented at //p' "$work/err")
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
    stop
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (v[5] + v[6]) / 2 }')
echo "first presented frame: median ${median} ms of 10 (${times[*]})"

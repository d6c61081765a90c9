#!/bin/bash
# SPDX-License-Identifier: MIT
# The window's own controls with the real program under a virtual X display:
#   - --fullscreen opens the window fullscreen;
#   - Ctrl+F5 saves the true 720x400 frame as qx-ends-001.png, then qx-ends-002.png, and
#     the show never sees the key;
#   - Pause stops the picture, the show clock and the sound: the screen stands still, the
#     sound device plays silence, and afterwards the speaker's clicks come at the spacing
#     the recorder logged, the pause added once;
#   - --volume 50, Ctrl+Alt+M and Ctrl+F12 set the level the sound device plays.
# Sound goes to SDL's disk driver, one file per run.
#
# usage: window_controls_e2e.sh BUILD_DIR      (exit 77: skipped, no Xvfb)
set -u
source "$(dirname "$0")/x_session.sh"
qx_session "${1:?usage: window_controls_e2e.sh BUILD_DIR}"
qx_start_xvfb
for tool in xdotool import compare python3; do
    command -v $tool >/dev/null || fail "$tool is needed (xdotool, x11-utils, imagemagick, python3)"
done
cd "$work" || exit 1
qx_lsan_quiet
qx_copy_data

# The gate screen from the recorder: the show waits there for its first key.
gate_ms=$(qx_gate_ms)
[ -n "$gate_ms" ] || fail "the recorder saw no key wait at the gate"
"$bin/qx-capture" --keys 'esc@60000' --snapshot "$(python3 -c "print($gate_ms+0.5)")":snap >/dev/null 2>&1
[ -f snap/text.bin ] || fail "no snapshot of the gate screen"
settle=$(python3 -c "print($gate_ms/1000+1.5)")

now() { date +%s.%N; }
start_show() { # name [options...]
    local name=$1
    shift
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" QX_WINDOW_DEBUG=1 \
        "$bin/qx-ends" "$@" >"$name.out" 2>"$name.err" &
    app_pid=$!
    started=$(now)
    qx_wait_window "$app_pid"
    sleep "$settle"
}
finish_show() { # name expected-code
    # How soon it ends is not what is tested here; a sanitizer build under load is slow.
    qx_wait_end "$app_pid" 15 || fail "$1: still running after 15 s"
    wait "$app_pid"
    local rc=$?
    app_pid=
    [ "$rc" = "$2" ] || fail "$1: exit code $rc, expected $2 ($(cat "$1.err"))"
}
sleep_until() { # seconds since `started`
    sleep "$(python3 -c "import time; print(max(0, $started + $1 - time.time()))")"
}

# 1. --fullscreen: the window opens with the fullscreen flag, as large as the screen (SDL's
#    flag and size, read back by the window's debug line: this display has no window
#    manager to act on the request).
start_show full --fullscreen
grep -q "window 1280x1024 fullscreen" full.err || fail "--fullscreen: $(grep window full.err)"
kill -TERM "$app_pid"
finish_show full 255
echo "ok: --fullscreen opens a fullscreen window"

# 2. Ctrl+F5 at the gate: the frame as the renderer draws it, at 720x400; the gate (which
#    ends on any key but "}") never sees the key.
"$bin/../tools/qx-screen-reference" snap frame fref || fail "no reference frame"
start_show shot
xdotool key ctrl+F5
for _ in $(seq 300); do [ -s qx-ends-001.png ] && break; sleep 0.05; done
[ -s qx-ends-001.png ] || fail "Ctrl+F5 wrote no qx-ends-001.png ($(cat shot.err))"
xdotool key ctrl+F5
for _ in $(seq 300); do [ -s qx-ends-002.png ] && break; sleep 0.05; done
[ -s qx-ends-002.png ] || fail "a second Ctrl+F5 wrote no qx-ends-002.png"
kill -0 "$app_pid" 2>/dev/null || fail "Ctrl+F5 reached the show: it ended at the gate"
matched=
for ref in fref*.png; do
    [ "$(compare -metric AE qx-ends-001.png "$ref" null: 2>&1)" = "0" ] && matched=$ref
done
[ -n "$matched" ] || fail "the screenshot is not the renderer's frame ($(identify qx-ends-001.png))"
xdotool key Escape
finish_show shot 0
echo "ok: Ctrl+F5 saves the renderer's 720x400 frame ($matched), numbered on"

# The speaker's clicks after "}" from the recorder, with the key where the real run has it.
key_ms=$(python3 -c "print(int($gate_ms+$settle*1000))")
"$bin/qx-capture" --keys "}@$key_ms" --until $((key_ms + 30000)) --log clicks.jsonl >/dev/null 2>&1

# 3. Pause during the typing: the screen stands still, then the show goes on.
start_show pause
xdotool type "}"
sleep_until "$(python3 -c "print($settle + 11)")"
xdotool key Pause
paused_at=$(now)
sleep 0.5
import -window "$win" p1.png || fail "no screenshot"
sleep 2.5
import -window "$win" p2.png || fail "no screenshot"
xdotool key Pause
resumed_at=$(now)
sleep 3
import -window "$win" p3.png || fail "no screenshot"
sleep 3
kill -TERM "$app_pid"
finish_show pause 255
[ "$(compare -metric AE p1.png p2.png null: 2>&1)" = "0" ] || fail "the picture moved during the pause"
[ "$(compare -metric AE p2.png p3.png null: 2>&1)" != "0" ] || fail "the picture did not go on after the pause"
python3 - pause.raw clicks.jsonl "$key_ms" "$(python3 -c "print($resumed_at - $paused_at)")" <<'PY' || fail "the sound across the pause"
import json, struct, sys
raw, log, key_ms, pause_s = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
on = [e["t"] for e in map(json.loads, open(log)) if e["ev"] == "speaker" and e["hz"]]
data = open(raw, "rb").read()
left = struct.unpack("<%dh" % (len(data) // 4 * 2), data[: len(data) // 4 * 4])[0::2]
pulses, run = [], 0
for i, s in enumerate(left):
    if abs(s) >= 3000: run += 1
    elif run: pulses.append(i - run); run = 0
n = len(pulses)
print("pause: %.2f s; %d pulses in the output, %d clicks logged" % (pause_s, n, len(on)))
if n < 8 or len(on) < n: sys.exit("too few pulses")
# Each gap between two pulses is the logged gap, except one: the gap the pause fell in,
# which is longer by the pause.
extra = [(pulses[k + 1] - pulses[k]) / 48.0 - (on[k + 1] - on[k]) for k in range(n - 1)]
long_gaps = [k for k, x in enumerate(extra) if abs(x) > 3]
if len(long_gaps) != 1: sys.exit("gaps off the log: %s" % [(k, round(extra[k])) for k in long_gaps])
k = long_gaps[0]
if not (0 < k < n - 2): sys.exit("the pause is not between clicks (gap %d of %d)" % (k, n - 1))
if abs(extra[k] - pause_s * 1000) > 250: sys.exit("the pause added %.0f ms, it lasted %.0f" % (extra[k], pause_s * 1000))
print("pause: clicks before and after keep the logged spacing; the pause added %.0f ms" % extra[k])
PY
echo "ok: Pause stops the picture, the show clock and the sound, and the show goes on"

# 4. The level: --volume 50, then muted, then unmuted and one step up (60).
start_show level --volume 50
xdotool type "}"
sleep_until "$(python3 -c "print($settle + 11)")"
xdotool key ctrl+alt+m
sleep 2.5
xdotool key ctrl+alt+m ctrl+F12
sleep 5
kill -TERM "$app_pid"
finish_show level 255
python3 - pause.raw level.raw <<'PY' || fail "the sound device's level"
import struct, sys
def read(path):
    data = open(path, "rb").read()
    return struct.unpack("<%dh" % (len(data) // 4 * 2), data[: len(data) // 4 * 4])[0::2]
def peaks(samples, threshold):
    out, run, top = [], 0, 0
    for i, s in enumerate(samples):
        if abs(s) >= threshold: run += 1; top = max(top, abs(s))
        elif run: out.append((i, top)); run, top = 0, 0
    return out
full = max(p for _, p in peaks(read(sys.argv[1]), 3000))
found = peaks(read(sys.argv[2]), full * 0.2)
levels = [round(p / full, 2) for _, p in found]
print("level: full %d; pulse levels %s" % (full, levels))
# The mute may fall inside a click and cut it short: a click just before or just after the
# silence (the longest gap) may be lower than its level, never higher.
if len(found) >= 2:
    gap = max(range(len(found) - 1), key=lambda k: found[k + 1][0] - found[k][0])
    for k in (gap, gap + 1):
        if found[k][1] / full < 0.48:
            found = found[:k] + found[k + 1:]
            break
half = [i for (i, p) in found if abs(p / full - 0.5) < 0.02]
six = [i for (i, p) in found if abs(p / full - 0.6) < 0.02]
if len(half) + len(six) != len(found): sys.exit("a pulse at neither 50% nor 60%")
if not half or not six or max(half) > min(six): sys.exit("not 50% first, then 60%")
if (min(six) - max(half)) / 48000 < 1.5: sys.exit("no silence while muted")
PY
echo "ok: --volume 50, Ctrl+Alt+M and Ctrl+F12 set the sound device's level"
echo "PASS"

#!/bin/bash
# SPDX-License-Identifier: MIT
# The real program as a person uses it, under a virtual X display: the window shows the
# gate screen exactly as the renderer draws it (scaled), Escape ends with 0, "}" passes the
# gate, Ctrl+C at the gate ends with 255, SIGTERM ends with 255, and the speaker's clicks
# reach the sound device (SDL's disk driver) as 2 ms pulses.
#
# usage: window_e2e.sh BUILD_DIR      (exit 77: skipped, no Xvfb)
set -u
source "$(dirname "$0")/x_session.sh"
qx_session "${1:?usage: window_e2e.sh BUILD_DIR}"
[ -n "${DISPLAY:-}" ] || qx_start_xvfb
for tool in xdotool import compare python3; do
    command -v $tool >/dev/null || fail "$tool is needed (xdotool, imagemagick, python3)"
done
cd "$work" || exit 1
qx_lsan_quiet
# The data files, where the build made them, so that the show can run past the gate.
qx_copy_data

# What the show does at the gate, from the recorder: the time the gate begins to wait and
# the screen then.
gate_ms=$(qx_gate_ms)
[ -n "$gate_ms" ] || fail "the recorder saw no key wait at the gate"
"$bin/qx-capture" --keys 'esc@60000' --snapshot "$(python3 -c "print($gate_ms+0.5)")":snap >/dev/null 2>&1
[ -f snap/text.bin ] || fail "no snapshot of the gate screen"
settle=$(python3 -c "print($gate_ms/1000+1.5)")

start_show() {
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$1.raw" "$bin/qx-ends" >"$1.out" 2>"$1.err" &
    app_pid=$!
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
    echo "ok: $1 (exit $rc)"
}

# 1. The gate screen, pixel for pixel, then Escape.
start_show escape
import -window "$win" shot.png || fail "no screenshot"
geometry=$(python3 -c 'import subprocess,re
o=subprocess.run(["xwininfo","-id","'"$win"'"],capture_output=True,text=True).stdout
print(re.search(r"Width: (\d+)",o)[1], re.search(r"Height: (\d+)",o)[1])')
"$bin/../tools/qx-screen-reference" snap $geometry ref || fail "no reference picture"
matched=
for ref in ref*.png; do
    diff=$(compare -metric AE shot.png "$ref" null: 2>&1)
    [ "$diff" = "0" ] && matched=$ref
done
[ -n "$matched" ] || fail "the window does not show the renderer's gate screen (differs in $(compare -metric AE shot.png ref-c1b1.png null: 2>&1) pixels)"
echo "ok: window shows the gate screen exactly ($matched, $geometry)"
xdotool key Escape
finish_show escape 0

# 2. "}" passes the gate: the window does what the recorder does with the same key.
start_show gate
xdotool type "}"
key_ms=$(python3 -c "print(int($gate_ms+$settle*1000))")
# Long enough for the first typed text with its key clicks.
run_ms=11000
"$bin/qx-capture" --keys "}@$key_ms" --until $((key_ms + run_ms)) --log passed.jsonl >/dev/null 2>recorder.err
recorder_rc=$?
sleep $((run_ms / 1000))
if grep -q "stopped at" recorder.err; then
    kill -0 "$app_pid" 2>/dev/null || fail "the show ended after \"}\" while the recorder's show runs on"
    echo "ok: \"}\" passes the gate (the show runs on)"
    kill -TERM "$app_pid"
    finish_show sigterm 255
else
    if grep -q "Runtime error" passed.out 2>/dev/null || "$bin/qx-capture" --keys "}@$key_ms" 2>/dev/null | grep -q "Runtime error"; then
        # After a run-time error the window keeps its last screen until a key.
        kill -0 "$app_pid" 2>/dev/null || fail "the window closed at once after a run-time error"
        grep -q "Runtime error" gate.out || fail "no run-time error message on standard output"
        xdotool key space
        echo "ok: the window kept the screen of the run-time error until a key"
    fi
    finish_show gate "$recorder_rc"
fi
# The speaker: the clicks the recorder logged in that time are 2 ms pulses in the device's
# output, spaced as the recorder's to 2 ms (the device runs at 48 kHz).
python3 - "$work/gate.raw" passed.jsonl "$key_ms" "$run_ms" <<'PY' || fail "speaker clicks"
import json, struct, sys
raw, log, key_ms, run_ms = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
# Leave out the last half second: the real run's key came at about, not exactly, key_ms.
on = [e["t"] for e in map(json.loads, open(log))
      if e["ev"] == "speaker" and e["hz"] and e["t"] < key_ms + run_ms - 500]
data = open(raw, "rb").read()
left = struct.unpack("<%dh" % (len(data) // 4 * 2), data[: len(data) // 4 * 4])[0::2]
pulses, run = [], 0
for i, s in enumerate(left):
    if abs(s) >= 3000: run += 1
    elif run: pulses.append((i - run, run)); run = 0
print("speaker: %d clicks logged, %d pulses in the output" % (len(on), len(pulses)))
if len(on) == 0: sys.exit(0)
ok = len(pulses) >= len(on)
for k in range(min(len(on), len(pulses))):
    start, length = pulses[k]
    if not 90 <= length <= 102: print("pulse %d is %d samples long" % (k, length)); ok = False
    want = (on[k] - on[0]) * 48.0
    got = start - pulses[0][0]
    if abs(got - want) > 96: print("pulse %d at %+.1f ms, expected %+.1f" % (k, got / 48, want / 48)); ok = False
sys.exit(0 if ok else 1)
PY

# 3. Ctrl+C at the gate: the break key, exit code 255.
start_show break
xdotool key ctrl+c
finish_show break 255

# 4. Without the picture file the show ends with a run-time error when it loads it; the
#    window keeps that last screen, the message written at the cursor, until a key.
#    The programs would find the data beside themselves, so copies run from a bare folder.
mkdir -p nodata lone/bin && cd nodata || exit 1
cp "$bin/qx-ends" "$bin/qx-capture" "$work/lone/bin/" && ln -s "$build/tools" "$work/lone/tools"
bin=$work/lone/bin
"$bin/qx-capture" --auto-keys --log error.jsonl --snapshot 999999999:end >/dev/null 2>&1
error_ms=$(python3 -c 'import json
for l in open("error.jsonl"):
    e=json.loads(l)
    if e["ev"]=="exit": print(e["t"])')
if [ -n "$error_ms" ] && [ -f end/text.bin ]; then
    start_show error
    xdotool key braceright
    sleep "$(python3 -c "print($error_ms/1000 + 2)")"
    kill -0 "$app_pid" 2>/dev/null || fail "the window closed at once after the run-time error"
    grep -q "^Runtime error 002 at " error.out || fail "no run-time error message on standard output"
    import -window "$win" error.png || fail "no screenshot"
    "$bin/../tools/qx-screen-reference" end $geometry eref || fail "no reference picture"
    matched=
    for ref in eref*.png; do [ "$(compare -metric AE error.png "$ref" null: 2>&1)" = "0" ] && matched=$ref; done
    [ -n "$matched" ] || fail "the window does not keep the screen of the run-time error"
    echo "ok: the window keeps the run-time error's screen ($matched)"
    xdotool key space
    finish_show error 2
fi
echo "PASS"

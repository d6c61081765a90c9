#!/bin/bash
# SPDX-License-Identifier: MIT
# The window's mode-13h pixels, as a person sees them under a virtual X display: the show is
# frozen with Pause at moments of the picture's reveal (in the middle of a colour fade, and
# at the key wait after it) and of the factory (its belts run by cycling colour registers),
# the window is captured, and the capture must be the recorder's picture at the show time the
# window paused at, scaled as the window scales it.  Most of these pictures differ from the
# one before only in the palette, so a window that misses a palette change fails here.
#
# usage: window_pixels_e2e.sh BUILD_DIR [software|opengl]      (exit 77: skipped, no Xvfb)
#   software  SDL's surface path, our own sharp scaling, in a 960x720 window
#   opengl    SDL's accelerated renderer (Mesa's software rasteriser under Xvfb) in a
#             1600x1200 window; see below for why that size
#
# The show's times: the window prints the show time of each pause (QX_WINDOW_DEBUG=1).  The
# keys that move the show on ("}" at the gate, space at the two waits before the factory) are
# each pressed together with the Pause key that ends a pause at that wait, so each comes at
# the show time the window printed, give or take the moment the show thread needs to wake
# up; the recorder gets them at exactly those times.  The picture a paused window keeps is
# the one the show had published by then, which can lag the clock by as much as the show
# thread lags its deadlines.  Both make the window's picture the recorder's at most
# `lagMs` before the printed time, never after; the capture must equal one of the
# recorder's pictures in that span.  The span is short next to the pauses of the moments
# chosen, and a lost palette change leaves colours that no picture in it has.
set -u
source "$(dirname "$0")/x_session.sh"
qx_session "${1:?usage: window_pixels_e2e.sh BUILD_DIR [software|opengl]}"
path=${2:-software}
case $path in
software)
    # Forced, so that a machine with a GPU tests the same path.
    driver=software
    width=960 height=720
    ;;
opengl)
    # SDL's renderer enlarges the picture by a whole factor on each axis with nearest
    # sampling (into a texture), then filters that linearly to the window.  At 1600x1200 the
    # factors are exactly 5 and 6 and the linear step is 1:1, samples at texel centres: the
    # picture is then exact, and our scaler's reference is exact with it.  At other sizes the
    # GPU's linear filter and ours round differently at the blended edges.
    driver=opengl
    width=1600 height=1200
    qx_screen=1920x1200x24
    ;;
*)
    echo "usage: window_pixels_e2e.sh BUILD_DIR [software|opengl]"
    exit 2
    ;;
esac
lagMs=${QX_PIXELS_LAG_MS:-40}
qx_start_xvfb
for tool in xdotool xwininfo import compare python3; do
    command -v $tool >/dev/null || fail "$tool is needed (xdotool, x11-utils, imagemagick, python3)"
done
cd "$work" || exit 1
qx_lsan_quiet
qx_copy_data
[ -f qx-ends.dat ] || fail "the build made no qx-ends.dat"

# The show's times after each key (ms), from the recorder with automatic keys: when the
# reveal and the factory begin, after the gate and after the last space.
read -r reveal_ms factory_ms < <("$bin/qx-capture" --auto-keys --log auto.jsonl >/dev/null 2>&1
    python3 -c 'import json
keys, scenes = [], {}
for l in open("auto.jsonl"):
    e = json.loads(l)
    if e["ev"] == "key": keys.append(e["t"])
    if e["ev"] == "scene": scenes.setdefault(e["name"], e["t"])
print(scenes["revealPicture"] - keys[0], scenes["factoryScene"] - keys[2])')
[ -n "${factory_ms:-}" ] || fail "the recorder's show has no reveal and factory"

cat >window.conf <<EOF
[window]
x = 0
y = 0
width = $width
height = $height
EOF
SDL_RENDER_DRIVER=$driver SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null QX_WINDOW_DEBUG=1 \
    "$bin/qx-ends" --config window.conf --scale sharp >show.out 2>show.err &
app_pid=$!
qx_wait_window "$app_pid"
geometry=$(xwininfo -id "$win" | python3 -c 'import re,sys
o=sys.stdin.read(); print(re.search(r"Width: (\d+)",o)[1], re.search(r"Height: (\d+)",o)[1])')
[ "$geometry" = "$width $height" ] || fail "the window is $geometry, not $width $height"

now() { python3 -c 'import time; print(time.time())'; }
pauses=0
# Pauses the show at about show time $1 ms, waits for the window's line with the exact time
# (paused_us), then captures the window into $2.png when given.
pause_at() {
    local wait
    wait=$(python3 -c "print(max(0, $resumed_at + ($1 - $resumed_show_ms) / 1000 - $(now)))")
    sleep "$wait"
    xdotool key Pause
    pauses=$((pauses + 1))
    for _ in $(seq 200); do
        [ "$(grep -c 'paused at show time' show.err)" -ge "$pauses" ] && break
        sleep 0.05
    done
    paused_us=$(grep 'paused at show time' show.err | sed -n "${pauses}p" | tr -dc 0-9)
    [ -n "$paused_us" ] || fail "no pause line from the window ($(cat show.err))"
    # The show thread publishes what it drew up to the pause, the window draws it in its
    # next frame.
    sleep 0.5
    [ -z "${2:-}" ] || capture "$2"
}
capture() {
    import -window "$win" "$1.png" || fail "no capture of the window"
    echo "$1 $paused_us" >>moments
}
# Ends the pause, with the key $1 in the same breath when given.
resume() {
    resumed_at=$(now)
    xdotool key --delay 0 Pause ${1:+"$1"}
    resumed_show_ms=$((paused_us / 1000))
}
ms() { python3 -c "print('%.3f' % ($1 / 1000))"; }
# The same a microsecond later: when a key ended the pause, the window's show took it after
# the time printed, and the recorder's snapshot at that time must show the wait before it.
after() { python3 -c "print('%.3f' % ($1 / 1000 + 0.001))"; }

: >moments
# The gate: the warning screen waits for its key from the start.
resumed_at=$(now) resumed_show_ms=0
pause_at 1500
gate_us=$paused_us
if [ "$driver" = opengl ]; then
    # Where SDL cannot make an OpenGL renderer the window falls back to its surface, which
    # is the other path; by now the renderer has loaded Mesa's driver if it has one.
    grep -qE '_dri\.so|libgallium' "/proc/$app_pid/maps" ||
        fail "the window has loaded no OpenGL driver: SDL's renderer did not start"
fi
resume braceright
# The glow in the middle of its fade to red; the picture is the same, only a colour register
# moves every 10 ms.
pause_at "$(python3 -c "print($gate_us / 1000 + $reveal_ms + 5300)")" fade
resume
# The key wait after the reveal: the whole picture in its own colours, set last.
pause_at "$(python3 -c "print($gate_us / 1000 + $reveal_ms + 20400)")" revealed
revealed_us=$paused_us
resume space
# The story's key wait (text).
pause_at "$(python3 -c "print($revealed_us / 1000 + 800)")"
story_us=$paused_us
resume space
# The factory: the belts cycle registers 1-3 and 5-8 every frame (40 ms), 12 frames a round,
# with next to no pixel changing at first.  Two moments six frames apart: a window stuck on
# old belt colours can match the show at one phase of the round, never at both.  Where a
# pause lands is known only afterwards: one that is within a frame and a half of a whole
# round from the first is passed over and the next one taken.  A pause lands late by about
# as much each time, and a steady step could come back to the same phase at every try (a
# late landing of 240 ms after a step of 240 ms is one whole round), so each try steps by
# another amount.
pause_at "$(python3 -c "print($story_us / 1000 + $factory_ms + 1500)")" belts1
belts1_us=$paused_us
for step in 240 340 150 430 290 190; do
    resume
    pause_at "$(python3 -c "print($paused_us / 1000 + $step)")"
    python3 -c "import sys; f = ($paused_us - $belts1_us) / 40000 % 12
sys.exit(0 if 1.5 < f < 10.5 else 1)" && break
done
capture belts2
kill -TERM "$app_pid"
qx_wait_end "$app_pid" 15 || fail "still running 15 s after SIGTERM"
app_pid=

# The recorder's pictures in each moment's span.
keys="}@$(after "$gate_us"),space@$(after "$revealed_us"),space@$(after "$story_us")"
python3 - "$bin/qx-capture" "$keys" "$lagMs" <<'PY' || fail "the recorder's snapshots"
import subprocess, sys
capture, keys, lag = sys.argv[1], sys.argv[2], float(sys.argv[3])
args, last = [], 0
for line in open("moments"):
    name, us = line.split()
    t = int(us) / 1000
    last = max(last, t)
    k = 0
    # Every quarter of a millisecond: the show's waits are whole milliseconds.
    while k * 0.25 <= lag:
        args += ["--snapshot", "%.3f:%s-%03d" % (t - k * 0.25, name, k)]
        k += 1
r = subprocess.run([capture, "--keys", keys, "--until", "%.3f" % (last + 100)] + args,
                   capture_output=True, text=True)
if r.returncode not in (0, 4) and "stopped at" not in r.stderr:
    sys.exit("qx-capture: %d %s" % (r.returncode, r.stderr))
PY

python3 - "$bin/../tools/qx-screen-reference" "$width" "$height" "$lagMs" <<'PY' || exit 1
import glob, hashlib, json, subprocess, sys
reference, width, height, lag = sys.argv[1:5]
failed = False
belts = {}
for line in open("moments"):
    name, us = line.split()
    seen, closest, matched = set(), None, None
    for snap in sorted(glob.glob(name + "-*")):
        # The same picture at another time is the same candidate.
        state = json.load(open(snap + "/state.json"))
        state = {k: state.get(k) for k in ("mode", "cursor", "cursor_shape")}
        data = b"".join(open("%s/%s" % (snap, f), "rb").read()
                        for f in ("vga.bin", "dac.bin", "text.bin"))
        digest = hashlib.sha256(data + json.dumps(state, sort_keys=True).encode()).digest()
        if digest in seen:
            continue
        seen.add(digest)
        subprocess.run([reference, snap, width, height, snap + "/ref", "sharp"], check=True)
        r = subprocess.run(["compare", "-metric", "AE", name + ".png", snap + "/ref.png",
                            "null:"], capture_output=True, text=True)
        try:
            differing = int(float(r.stderr.split()[0]))
        except (ValueError, IndexError):
            sys.exit("FAIL: %s: cannot compare: %s" % (name, r.stderr.strip()))
        if differing == 0:
            matched = snap
            break
        if closest is None or differing < closest[0]:
            closest = (differing, snap)
    at = "%s at %.3f ms" % (name, int(us) / 1000)
    if matched and name.startswith("belts"):
        belts[name] = open(matched + "/dac.bin", "rb").read()[3:27]  # registers 1-8
    if matched:
        print("ok: %s is the recorder's picture %s (%d told apart)" % (at, matched, len(seen)))
    else:
        print("FAIL: %s is none of the recorder's %d pictures of the last %s ms (the closest, "
              "%s, differs in %d pixels)" % (at, len(seen), lag, closest[1], closest[0]))
        failed = True
if len(belts) == 2 and len(set(belts.values())) == 1:
    print("FAIL: both factory moments caught the belts in the same colours; a window stuck on "
          "old colours could pass them")
    failed = True
sys.exit(1 if failed else 0)
PY
echo "PASS"

#!/bin/bash
# SPDX-License-Identifier: MIT
# The window can always be left, with the real program under virtual X displays:
#   - a show stuck on its data file (a FIFO named qx-ends.dat whose writer gives a little
#     and then nothing more, so a read waits for ever) ends with 255 within the grace after
#     the window is closed, and likewise after SIGTERM;
#   - the window destroyed by another client, our connection killed, or the X server gone:
#     exit 255 at once, with one line naming the display;
#   - a Wayland display that cannot be reached is not probed (no stray line from its library),
#     and ALSA's own diagnostics never reach standard error.
#
# usage: window_grace_e2e.sh BUILD_DIR      (exit 77: skipped, no Xvfb)
set -u
source "$(dirname "$0")/x_session.sh"
build=$(cd "${1:?usage: window_grace_e2e.sh BUILD_DIR}" && pwd) || exit 1
bin=$build/bin
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

qx_start_xvfb main
pids+=("$xvfb_pid")
for tool in xdotool python3; do
    command -v $tool >/dev/null || fail "$tool is needed (xdotool, python3)"
done
cd "$work" || exit 1
qx_lsan_quiet
# (The disk driver announces itself on standard error with lines that begin "CRITICAL".)
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

data() { # folder [picture|fifo]
    mkdir -p "$1"
    cp "$(find "$build" -name qx-ends.snd -print -quit)" "$1"/ 2>/dev/null
    case $2 in
    picture) cp "$(find "$build" -name qx-ends.dat -print -quit)" "$1"/ ;;
    fifo)
        # The writer opens the FIFO when the show does, gives it 1000 bytes, then holds it
        # open without writing more.
        mkfifo "$1/qx-ends.dat"
        (exec 4>"$1/qx-ends.dat" && head -c 1000 /dev/zero >&4 && exec sleep 600) &
        pids+=($!)
        ;;
    esac
}
now() { date +%s.%N; }
# start NAME: qx-ends in folder NAME; sets app (its pid) and win (its window).
start() {
    (cd "$1" && exec "$bin/qx-ends" >out 2>err) &
    app=$!
    pids+=("$app")
    qx_try_window "$app" || fail "$1: $why ($(cat "$1/err"))"
    sleep 1
}
# ends PID NAME CODE SECONDS: PID ends with CODE within SECONDS (the grace is 3 s and the
# release of the devices at most 1 s more; the rest is room for a sanitizer build under load).
ends() {
    local t0 rc
    t0=$(now)
    qx_wait_end "$1" "$4" || fail "$2: still running after $4 s ($(cat "$2/err"))"
    wait "$1"
    rc=$?
    [ "$rc" = "$3" ] || fail "$2: exit code $rc, expected $3 ($(cat "$2/err"))"
    took=$(python3 -c "print('%.1f' % ($(now) - $t0))")
}
# The close button: the window manager's WM_DELETE_WINDOW message, sent with Xlib.
close_window() {
    python3 - "$1" <<'PY'
import ctypes, sys
from ctypes import c_int, c_long, c_ulong, c_void_p, c_char_p
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = c_void_p, [c_char_p]
x.XInternAtom.restype, x.XInternAtom.argtypes = c_ulong, [c_void_p, c_char_p, c_int]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, c_void_p]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]
d = x.XOpenDisplay(None)
e = Event()
e.xclient.type, e.xclient.window, e.xclient.format = 33, int(sys.argv[1]), 32  # ClientMessage
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

# 0. No runtime folder, and a display that cannot be had: an X display named but not there
#    (SDL would go on to try Wayland), or a Wayland display with no folder to find it in.
#    No display, and no complaint from the Wayland library on the way (standard output is
#    no terminal here, so the program ends with 1).
for env in "DISPLAY=:99 WAYLAND_DISPLAY=" "DISPLAY= WAYLAND_DISPLAY=wayland-0"; do
    env -u XDG_RUNTIME_DIR $env "$bin/qx-ends" </dev/null >/dev/null 2>wayland.err
    rc=$?
    [ "$rc" = 1 ] || fail "$env: exit code $rc"
    grep -q XDG_RUNTIME_DIR wayland.err && fail "$env: the Wayland library spoke: $(cat wayland.err)"
done
echo "ok: no display and no stray Wayland line: $(grep -v '^CRITICAL' wayland.err)"

# 0b. The sound library's own complaints (ALSA's, with no sound card) stay off the
#     terminal; SDL's reason comes in qx-ends's one line.
data alsa picture
(cd alsa && SDL_AUDIODRIVER=alsa exec "$bin/qx-ends" >out 2>err) &
app=$!
pids+=("$app")
sleep 1.5
kill -TERM "$app"
ends "$app" alsa 255 5
grep -q "^ALSA lib" alsa/err && fail "ALSA's lines reached the terminal: $(head -3 alsa/err)"
echo "ok: no ALSA lines on standard error ($(grep -c . alsa/err) line(s) in all)"

# When the show opens the picture after "}" (the recorder, with no picture at all).
data nodata none
(cd nodata && "$bin/qx-capture" --auto-keys --log ../error.jsonl >/dev/null 2>&1)
open_ms=$(python3 -c 'import json
for l in open("error.jsonl"):
    e=json.loads(l)
    if e["ev"]=="exit": print(e["t"])')
[ -n "$open_ms" ] || fail "the recorder did not reach the picture"

# 1. Two shows that will wait on a FIFO for ever; each gets "}" (keys go to the window
#    under the pointer, the newest on top).
data closed fifo
start closed
closed_app=$app closed_win=$win
xdotool type "}"
closed_key=$(now)
data termed fifo
start termed
termed_app=$app
xdotool type "}"
termed_key=$(now)

# 2. While they run: the window destroyed by another client, and our connection killed.
data destroyed picture
start destroyed
xdotool windowclose "$win"
ends "$app" destroyed 255 5
grep -q "lost the connection to the X display $DISPLAY" destroyed/err || fail "destroyed: $(cat destroyed/err)"
[ "$(grep -vc '^CRITICAL' destroyed/err)" = 1 ] || fail "destroyed: more than one line: $(cat destroyed/err)"
echo "ok: the window destroyed from outside: exit 255 in ${took} s, one line"
data killed picture
start killed
xdotool windowkill "$win"
ends "$app" killed 255 5
grep -q "lost the connection to the X display $DISPLAY" killed/err || fail "killed: $(cat killed/err)"
echo "ok: the connection killed from outside: exit 255 in ${took} s"

# 3. The X server goes away under a running show.
main_display=$DISPLAY
qx_start_xvfb gone
pids+=("$xvfb_pid")
data gone picture
start gone
kill -TERM "$xvfb_pid"
ends "$app" gone 255 5
grep -q "lost the connection to the X display $DISPLAY" gone/err || fail "gone: $(cat gone/err)"
[ "$(grep -vc '^CRITICAL' gone/err)" = 1 ] || fail "gone: more than one line: $(cat gone/err)"
echo "ok: the X server gone: exit 255 in ${took} s, \"$(grep -v '^CRITICAL' gone/err)\""
export DISPLAY=$main_display

# 4. The stuck shows, once they wait on the FIFO: the close button, then SIGTERM.
sleep "$(python3 -c "import time; print(max(0, $closed_key + $open_ms / 1000 + 3 - time.time()))")"
kill -0 "$closed_app" 2>/dev/null || fail "closed: the show ended on its own ($(cat closed/err))"
close_window "$closed_win"
ends "$closed_app" closed 255 8
echo "ok: closed while waiting on its data file: exit 255 in ${took} s"
sleep "$(python3 -c "import time; print(max(0, $termed_key + $open_ms / 1000 + 3 - time.time()))")"
kill -0 "$termed_app" 2>/dev/null || fail "termed: the show ended on its own ($(cat termed/err))"
kill -TERM "$termed_app"
ends "$termed_app" termed 255 8
echo "ok: SIGTERM while waiting on its data file: exit 255 in ${took} s"
echo "PASS"

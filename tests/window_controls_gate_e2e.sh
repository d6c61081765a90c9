#!/bin/bash
# SPDX-License-Identifier: MIT
# The window's own keys never reach the show.  At the gate, where any key but "}" ends the
# show at once (exit 0), each row of the window's controls table is pressed in turn with
# xdotool: the show must still be at the gate after each, and the key must have done its
# work (the title, the window or the record folder changed).  What it changed is undone
# (a toggle pressed again, and the title is as before).  Then "}" goes to the show, which
# leaves the gate: a key pressed after it no longer ends the show.
#
# The rows come from the table itself (qx-window-controls list), so a key added there is
# tested here, and each is pressed as its label reads, so a label that names another key
# fails.  Two may do nothing that can be seen here: the X server keeps Ctrl+Alt+F5 (its
# switch to the fifth console), and with no window manager on this display the fullscreen
# request changes nothing; both are still pressed, undone and must not reach the show.
#
# usage: window_controls_gate_e2e.sh BUILD_DIR      (exit 77: skipped, no Xvfb/xdotool)
set -u
source "$(dirname "$0")/x_session.sh"
qx_session "${1:?usage: window_controls_gate_e2e.sh BUILD_DIR}"
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is not installed"
        exit 77
    }
done
qx_start_xvfb
cd "$work" || exit 1
qx_lsan_quiet
qx_copy_data
mkdir rec
fail() {
    echo "FAIL: $*"
    echo "--- the program's standard error:"
    cat "$work/err" 2>/dev/null
    exit 1
}

rows=$("$build/tools/qx-window-controls" list) || fail "qx-window-controls list"
[ -n "$rows" ] || fail "the controls table is empty"
gate_ms=$(qx_gate_ms)
[ -n "$gate_ms" ] || fail "the recorder saw no key wait at the gate"

# A label as xdotool presses it: "Ctrl+Alt+M" is ctrl+alt+m, "Alt+Enter" alt+Return.
xdotool_keys() {
    local IFS=+ parts out= p
    read -ra parts <<<"$1"
    for p in "${parts[@]}"; do
        case $p in
        Ctrl | Alt | Shift) out+="${p,,}+" ;;
        Enter) out+=Return ;;
        ?) out+=${p,,} ;;
        *) out+=$p ;;
        esac
    done
    echo "$out"
}
# What a key can change that can be seen from outside: the title, the window's place and
# size, the record folder.
seen() {
    xdotool getwindowname "$win"
    xdotool getwindowgeometry "$win" | tail -2
    ls rec
}
at_gate() { # what was just pressed
    sleep 0.5
    kill -0 "$app_pid" 2>/dev/null || {
        wait "$app_pid"
        local rc=$?
        app_pid=
        fail "$1 reached the show: it left the gate with exit code $rc"
    }
}

# --volume 50: both volume keys show in the title.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "$bin/qx-ends" --no-config --volume 50 --record-dir rec >/dev/null 2>err &
app_pid=$!
qx_wait_window "$app_pid"
xdotool mousemove --window "$win" 20 20
sleep "$(python3 -c "print($gate_ms / 1000 + 1.5)")"
at_gate "nothing yet"

while IFS=$'\t' read -r label action; do
    keys=$(xdotool_keys "$label")
    before=$(seen)
    xdotool key "$keys"
    at_gate "$label ($keys)"
    if [ "$(seen)" = "$before" ]; then
        case $label in
        Ctrl+Alt+F5) echo "note: $label did nothing: the X server keeps it" ;;
        Alt+Enter) echo "note: $label did nothing: no window manager acts on the request" ;;
        *) fail "$label ($keys) did nothing the test could see" ;;
        esac
    fi
    case $action in
    toggleFullscreen | togglePause | toggleMute | recordVideo | recordSound)
        xdotool key "$keys"
        at_gate "$label pressed again"
        [ "$(seen | head -3)" = "$(head -3 <<<"$before")" ] ||
            fail "$label pressed again did not undo it: $(seen | head -1)"
        ;;
    volumeDown | volumeUp | screenshot) ;; # nothing the gate would mind
    *) fail "$label: the test does not know how to undo $action" ;;
    esac
    echo "ok: $label ($action): the show is still at the gate"
done <<<"$rows"

# The show's own key: past the gate, Escape waits in the type-ahead instead of ending it.
xdotool key braceright
at_gate "}"
xdotool key Escape
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the show did not leave the gate on }"
kill -TERM "$app_pid"
qx_wait_end "$app_pid" 15 || fail "still running 15 s after SIGTERM"
wait "$app_pid"
rc=$?
app_pid=
[ "$rc" = 255 ] || fail "exit code $rc after SIGTERM, expected 255"
echo "PASS"

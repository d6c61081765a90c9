# SPDX-License-Identifier: MIT
# Shared by the window tests and benchmarks (sourced, not run): a scratch folder, a virtual
# X display of the script's own, and the clean-up of both and of the program under test.
#
#   qx_session BUILD_DIR   sets build, bin, work, xvfb_pid, app_pid; cleans up on exit
#                          (with QX_KEEP set, the scratch folder is kept and named)
#   qx_start_xvfb [NAME]   starts Xvfb on a free display, sets xvfb_pid and exports DISPLAY
#                          (exit 77 when Xvfb is not installed, a failure when it does not
#                          start); NAME tells apart the displays of a script that needs more
#                          (the screen is 1280x1024, or qx_screen=WxHxDEPTH when set)
#   qx_copy_data           copies the build's two data files into the current folder
#   qx_lsan_quiet          under AddressSanitizer, lets the system's D-Bus library keep its
#                          buffer to the end, as it may
#   qx_gate_ms             prints the show time in ms at which the gate begins to wait for
#                          its key (from the recorder, in the current folder)
#   qx_try_window [PID]    sets win to the show's window (of PID when given) and returns 0,
#                          or sets why and returns 1 when none appears within 30 s or PID
#                          ends first
#   qx_wait_window [PID]   the same, failing the test with why
#   qx_wait_end PID SECS   waits up to SECS seconds for PID to end; returns 1 if it has not

fail() {
    echo "FAIL: $*"
    exit 1
}

qx_session() {
    build=$(cd "$1" && pwd) || exit 1
    bin=$build/bin
    work=$(mktemp -d)
    xvfb_pid=
    app_pid=
    trap qx_session_end EXIT
}

qx_session_end() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${QX_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}

qx_start_xvfb() {
    if ! command -v Xvfb >/dev/null; then
        echo "SKIP: Xvfb is not installed"
        exit 77
    fi
    local file=$work/${1:-main}.display
    # -noreset: by default the server resets whenever its last client leaves, and a client
    # connecting at that moment can be dropped; with the tests' short-lived xdotool calls
    # that could now and then be the show's own connection.
    exec 3>"$file"
    Xvfb -displayfd 3 -screen 0 "${qx_screen:-1280x1024x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.05; done
    [ -s "$file" ] || fail "Xvfb did not start"
    DISPLAY=:$(head -1 "$file")
    export DISPLAY
}

qx_copy_data() {
    local f found
    for f in qx-ends.dat qx-ends.snd; do
        found=$(find "$build" -name "$f" -print -quit 2>/dev/null)
        [ -n "$found" ] && cp "$found" .
    done
}

qx_lsan_quiet() {
    printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$work/lsan.supp}
}

qx_gate_ms() {
    "$bin/qx-capture" --keys 'esc@60000' --log "$work/gate.jsonl" >/dev/null 2>&1
    python3 -c 'import json,sys
for l in open(sys.argv[1]):
    e=json.loads(l)
    if e["ev"]=="keywait": print(e["t"]); break' "$work/gate.jsonl"
}

qx_try_window() {
    # A window appears within a second on an idle machine; under a sanitizer with the other
    # tests running beside it, start-up can take many times that, so the wait is long and
    # costs nothing when the window comes.
    local deadline=$((SECONDS + 30))
    win=
    while ((SECONDS < deadline)); do
        if [ -n "${1:-}" ]; then
            win=$(xdotool search --all --pid "$1" --name '^qx-ends( |$)' 2>/dev/null | head -1)
            [ -n "$win" ] && return 0
            kill -0 "$1" 2>/dev/null || {
                why="the program ended before its window appeared"
                return 1
            }
        else
            win=$(xdotool search --name '^qx-ends( |$)' 2>/dev/null | head -1)
            [ -n "$win" ] && return 0
        fi
        sleep 0.05
    done
    why="no window appeared within 30 s"
    return 1
}

qx_wait_window() {
    qx_try_window "$@" || fail "$why"
}

qx_wait_end() {
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
    return 0
}

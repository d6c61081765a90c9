# Shared by the window tests and benchmarks (sourced, not run): a scratch folder, a virtual
# X display of the script's own, and the clean-up of both and of the program under test.
#
#   qx_session BUILD_DIR   sets build, bin, work, xvfb_pid, app_pid; cleans up on exit
#   qx_start_xvfb          starts Xvfb on a free display and exports DISPLAY (exit 77
#                          when Xvfb is not installed, a failure when it does not start)
#   qx_copy_data           copies the build's two data files into the current folder
#   qx_wait_window [PID]   sets win to the show's window (of PID when given), or fails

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
    rm -rf "$work"
}

qx_start_xvfb() {
    if ! command -v Xvfb >/dev/null; then
        echo "SKIP: Xvfb is not installed"
        exit 77
    fi
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    DISPLAY=:$(head -1 "$work/display")
    export DISPLAY
}

qx_copy_data() {
    local f found
    for f in qx-ends.dat qx-ends.snd; do
        found=$(find "$build" -name "$f" -print -quit 2>/dev/null)
        [ -n "$found" ] && cp "$found" .
    done
}

qx_wait_window() {
    win=
    for _ in $(seq 200); do
        if [ -n "${1:-}" ]; then
            win=$(xdotool search --all --pid "$1" --name '^qx-ends( |$)' 2>/dev/null | head -1)
        else
            win=$(xdotool search --name '^qx-ends( |$)' 2>/dev/null | head -1)
        fi
        [ -n "$win" ] && return 0
        sleep 0.05
    done
    fail "no window appeared"
}

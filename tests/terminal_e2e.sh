#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qx-ends in a terminal, run as a person would: a shell in a detached 100x40 tmux window,
# keys sent to it, the pane read back.  Checks the starting screen and the warning; the
# gate's Escape (exit 0) and Ctrl+C (exit 255); SIGTERM, SIGINT and SIGHUP (exit 255); a
# crash signal; a terminal made too small and large again, and Ctrl+C while too small; the
# colour sequences for each kind of terminal (from the raw output) and the refusal of one
# that cannot place the cursor; and that every way out gives the terminal back: the same
# `stty -a` as before and the shell's prompt on the main screen.
# Once the opening scenes are in the program, "}" must bring the noise flashes and then the
# memory count; until then it leads to the run-time error of the missing picture file.
#
# Usage: terminal_e2e.sh path/to/qx-ends
set -u

bin=$(realpath "$1")
socket="qx-e2e-$$"
work=$(mktemp -d)
prompt='qx-e2e$'

t() { tmux -L "$socket" "$@"; }
pane() { t capture-pane -p -t qx; }
cleanup() {
  t kill-server 2>/dev/null
  rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work"; }
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "---- pane ----"
  pane
  echo "--------------"
  exit 1
}

# wait_for TEXT SECONDS: until the pane shows TEXT.
wait_for() {
  local end=$((SECONDS + $2))
  while ((SECONDS < end)); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

# wait_for_pattern REGEX SECONDS: until the pane shows a line matching REGEX.
wait_for_pattern() {
  local end=$((SECONDS + $2))
  while ((SECONDS < end)); do
    pane | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

# Non-blank characters on the pane (the noise flashes fill the page).
ink() { pane | tr -d ' \n' | wc -m; }

has_text() { grep -qaF -- "$1" "$bin"; }

# A shell of our own, without the user's start-up files, in the show's directory.
t -u new-session -d -s qx -x 100 -y 40 -c "$work" \
  "env -i PATH=\"$PATH\" HOME=\"$work\" TERM=xterm-256color LANG=C.UTF-8 PS1='$prompt ' bash --norc --noprofile -i"
wait_for "$prompt" 10 || fail "the shell did not start"
t send-keys -t qx "stty -a > stty.before" Enter
sleep 0.3

# start_show [VAR=VALUE...]: clears the pane and runs the show (with those variables set);
# its exit code is printed after it.
start_show() {
  t send-keys -t qx "clear; $* '$bin'; echo \"EXIT=\$?\"" Enter
  wait_for 'C:\QX>qx-ends' 10 || fail "the starting screen did not appear"
}

# expect_end CODE WHAT: the show ended with CODE (a regular expression), and the terminal
# is as it was.
expect_end() {
  wait_for_pattern "^EXIT=($1)\$" 10 || fail "$2: no exit code $1"
  local last
  last=$(pane | grep -v '^[[:space:]]*$' | tail -n 1)
  [[ "$last" == "$prompt"* ]] || fail "$2: the shell's prompt is not back (last line: '$last')"
  pane | grep -qF 'C:\QX>qx-ends' && fail "$2: the show's screen is still on the pane"
  t send-keys -t qx "clear; stty -a > stty.after" Enter
  sleep 0.3
  cmp -s "$work/stty.before" "$work/stty.after" || {
    diff "$work/stty.before" "$work/stty.after"
    fail "$2: the terminal modes were not restored"
  }
  echo "ok: $2"
}

# 1. The starting screen and the warning; Escape at the gate ends the show with 0.
start_show
if has_text "press } to continue"; then
  wait_for "press } to continue; otherwise press any other key to quit." 5 ||
    fail "the warning text is not on the screen"
  # "WARNING!" blinks: it is there in the blink's on half.
  wait_for "WARNING! This loader contains routines" 5 || fail "the warning's first row is missing"
fi
t send-keys -t qx Escape
expect_end 0 "Escape at the gate"

# 2. Ctrl+C at the gate is the break key: exit 255.
start_show
sleep 0.3
t send-keys -t qx C-c
expect_end 255 "Ctrl+C at the gate"

# show_pid: the show's process, the child of the pane's shell.
show_pid() {
  local shell_pid pid
  shell_pid=$(t display-message -p -t qx '#{pane_pid}')
  pid=$(ps -o pid= --ppid "$shell_pid" | tr -d ' ' | head -n 1)
  [ -n "$pid" ] || fail "cannot find the show's process"
  echo "$pid"
}

# 3. SIGTERM, SIGINT and SIGHUP halt the show: exit 255, terminal restored.
for sig in TERM INT HUP; do
  start_show
  kill "-$sig" "$(show_pid)"
  expect_end 255 "SIG$sig"
done

# 4. A crash gives the terminal back too.  The shell reports the signal as 128 + 11; in a
#    sanitizer build the sanitizer's report comes first and sets its own code.
start_show
kill -SEGV "$(show_pid)"
expect_end '139|66|1' "a crash signal"

# 5. Too small a terminal gets a message instead of the screen; back at full size the
#    screen is redrawn and the show goes on.
start_show
t resize-window -t qx -x 70 -y 20
wait_for "at least 80x25" 5 || fail "no message in a 70x20 terminal"
pane | grep -qF 'C:\QX>qx-ends' && fail "the screen is drawn in a terminal too small for it"
t resize-window -t qx -x 100 -y 40
wait_for 'C:\QX>qx-ends' 5 || fail "the screen did not come back after the resize"
t send-keys -t qx Escape
expect_end 0 "a resize to too small and back"

# 5b. While the terminal is too small the show is held, but the break key still ends it:
#     exit 255, and the terminal restored once it has its size again.
start_show
t resize-window -t qx -x 40 -y 10
wait_for "80x25" 5 || fail "no message in a 40x10 terminal"
t send-keys -t qx C-c
wait_for_pattern '^EXIT=255$' 10 || fail "Ctrl+C in a 40x10 terminal did not end the show"
t resize-window -t qx -x 100 -y 40
sleep 0.5
expect_end 255 "Ctrl+C in a 40x10 terminal"

# 5c. Colours as the terminal can show them, read from the raw bytes the program writes:
#     24-bit, xterm's 256, the 16 ANSI colours, none at all; and no screen for a terminal
#     that cannot place the cursor.
sgr_params() { grep -aoE $'\x1b\\[[0-9;]*m' "$1" | tr -d $'\x1b[m' | tr ';' '\n' | sort -u; }
colour_run() { # NAME VAR=VALUE...: the show at the gate, then Escape; raw output in raw.NAME
  local name=$1
  shift
  t pipe-pane -t qx -o "cat > '$work/raw.$name'"
  start_show "$@"
  sleep 0.5
  t send-keys -t qx Escape
  expect_end 0 "colours: $name"
  t pipe-pane -t qx
}
colour_run direct TERM=xterm-direct
grep -qa '38;2;' "$work/raw.direct" || fail "xterm-direct: no 24-bit colour"
grep -qa '38;5;' "$work/raw.direct" && fail "xterm-direct: 256-colour sequences"
colour_run 256 TERM=xterm-256color COLORTERM=
grep -qa '38;5;' "$work/raw.256" || fail "xterm-256color: no 256-colour sequences"
grep -qa '38;2;' "$work/raw.256" && fail "xterm-256color: 24-bit colour"
colour_run truecolor TERM=xterm-256color COLORTERM=truecolor
grep -qa '38;2;' "$work/raw.truecolor" || fail "COLORTERM=truecolor: no 24-bit colour"
colour_run 16 TERM=xterm
sgr_params "$work/raw.16" | grep -qxE '3[0-7]|9[0-7]' || fail "xterm: no ANSI colours"
grep -qaE '38;[25];' "$work/raw.16" && fail "xterm: more than the 16 ANSI colours"
colour_run none NO_COLOR=1 TERM=xterm-256color COLORTERM=truecolor
bad=$(sgr_params "$work/raw.none" | grep -vxE '|0|4|24' | tr '\n' ' ')
[ -z "$bad" ] || fail "NO_COLOR: colour sequences written: $bad"

t pipe-pane -t qx -o "cat > '$work/raw.dumb'"
t send-keys -t qx "clear; TERM=dumb '$bin'; echo \"EXIT=\$?\"" Enter
wait_for_pattern '^EXIT=1$' 10 || fail "TERM=dumb: no exit code 1"
t pipe-pane -t qx
pane | grep -qF "TERM=dumb) cannot place the cursor" || fail "TERM=dumb: no message"
[ "$(pane | grep -c 'qx-ends:')" = 1 ] || fail "TERM=dumb: not a one-line message"
grep -qaE $'\x1b\\[\\?1049h|\x1b\\[[0-9]+;[0-9]+H' "$work/raw.dumb" &&
  fail "TERM=dumb: the screen was drawn"
echo "ok: colour levels direct, 256, truecolor, 16, none and dumb"

# 6. "}" starts the show.
start_show
sleep 0.3
if has_text "00064 KB OK"; then
  t send-keys -t qx '}'
  noise=0
  end=$((SECONDS + 5))
  while ((SECONDS < end)); do
    if (($(ink) > 1000)); then
      noise=1
      break
    fi
    sleep 0.02
  done
  ((noise)) || fail "no noise flashes after }"
  wait_for "00064 KB OK" 5 || fail "no memory count after the noise"
  echo "ok: } gives the noise and then the memory count"
  t send-keys -t qx C-c
  expect_end 255 "Ctrl+C during the show"
else
  # Without the opening scenes the show soon reaches the picture file, which is not in the
  # show's directory: the run-time error stays on the page until a key, then the program
  # ends with the error number and the message is on the main screen too.
  t send-keys -t qx '}'
  wait_for "Runtime error 002 at " 60 || fail "no run-time error for the missing picture"
  sleep 0.5
  pane | grep -qF 'C:\QX>qx-ends' || fail "the page with the message did not stay"
  pane | grep -qF 'EXIT=' && fail "the program ended without waiting for a key"
  t send-keys -t qx x
  wait_for_pattern '^EXIT=2$' 10 || fail "no exit code 2 after the run-time error"
  pane | grep -qF "Runtime error 002 at " || fail "the message is not on the main screen"
  expect_end 2 "a run-time error"
fi

echo "terminal end-to-end: all passed"

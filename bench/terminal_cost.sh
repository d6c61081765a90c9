#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the terminal backend costs: bytes written to the terminal per second and CPU time
# per second of show.  qx-ends runs on a pseudo-terminal of the given size (default 100x40)
# whose other side this script reads and counts; CPU is the process's user + system time
# from /proc over the same span of wall time.
#
#   terminal_cost.sh path/to/qx-ends [seconds] [columns] [rows] [show-seconds]
#
# The show's data files are taken from $QX_DATA_DIR, or else from beside the program.
# The terminal is TERM=$QX_TERM (default xterm-256color) with COLORTERM=$QX_COLORTERM
# (default truecolor, so 24-bit colour; set it empty for xterm's 256 colours, or use
# QX_TERM=xterm for the 16 ANSI colours and NO_COLOR=1 for none).
#
# Measured: the gate for `seconds` (a text screen that only blinks: the cursor and the
# warning's blinking "WARNING!"); then the show after "}" in slices of 15 s, a space sent
# after each slice so that the key waits of the reveal, the story and the credits pass, up
# to `show-seconds` (default 300) or the show's end; then the whole show's average.
set -eu
bin=$(realpath "$1")
seconds=${2:-10}
columns=${3:-100}
rows=${4:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The show's data files, when the build has made them, so that the running span is the show.
for f in qx-ends.dat qx-ends.snd; do
  src=${QX_DATA_DIR:-$(dirname "$bin")}/$f
  [ -f "$src" ] && cp "$src" .
done

exec python3 - "$bin" "$seconds" "$columns" "$rows" "${5:-300}" <<'PY'
import fcntl, os, pty, select, signal, struct, sys, termios, time

binary, seconds, columns, rows = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
show_seconds = float(sys.argv[5])
pid, master = pty.fork()
if pid == 0:
    os.environ["TERM"] = os.environ.get("QX_TERM", "xterm-256color")
    os.environ["COLORTERM"] = os.environ.get("QX_COLORTERM", "truecolor")
    os.execv(binary, [binary])
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
os.kill(pid, signal.SIGWINCH)
tick = os.sysconf("SC_CLK_TCK")

def thread_ticks():
    """CPU ticks of each thread, oldest first: the terminal's main thread, the sound or
    timer thread, the show thread (and any the sound library adds)."""
    ticks = []
    try:
        for tid in sorted(int(t) for t in os.listdir(f"/proc/{pid}/task")):
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if fields[0] == "Z":
                return None
            ticks.append(int(fields[11]) + int(fields[12]))
    except OSError:
        return None
    return ticks

def cpu_seconds():
    t = thread_ticks()
    return None if t is None else [v / tick for v in t]

def pump(duration):
    """Reads the terminal's output for `duration` seconds; returns the byte count."""
    total, end = 0, time.monotonic() + duration
    while (left := end - time.monotonic()) > 0:
        ready, _, _ = select.select([master], [], [], left)
        if ready:
            try:
                total += len(os.read(master, 65536))
            except OSError:
                break
    return total

names = ["main", "timer/sound", "show"]

def measure(name, duration):
    """One span: bytes per second and CPU share; None if the show ended during it."""
    cpu0, t0 = cpu_seconds(), time.monotonic()
    count = pump(duration)
    cpu1, t1 = cpu_seconds(), time.monotonic()
    wall = t1 - t0
    if cpu0 is None or cpu1 is None or len(cpu1) < len(cpu0) or wall < 0.9 * duration:
        print(f"{name}: the show ended during this span")
        return None
    per = [b - (cpu0[i] if i < len(cpu0) else 0) for i, b in enumerate(cpu1)]
    parts = ", ".join(f"{names[i] if i < len(names) else 'other'} {100 * v / wall:.2f}%"
                      for i, v in enumerate(per))
    print(f"{name}: {count / wall:8.0f} bytes/s written, CPU {100 * sum(per) / wall:5.2f}% "
          f"of a core ({parts}; {columns}x{rows}, {wall:.1f} s)")
    return count, sum(per), wall, per[0]

pump(1.5)                        # the first full frame and the warning
measure("gate, text screen blinking only", seconds)
os.write(master, b"}")
total = [0, 0.0, 0.0, 0.0]
while total[2] < show_seconds:
    span = measure(f"show {total[2]:5.0f} s +15 s", 15)
    if span is None:
        break
    total = [a + b for a, b in zip(total, span)]
    try:
        os.write(master, b" ")
    except OSError:
        break
if total[2] > 0:
    print(f"whole show so far: {total[0] / total[2]:8.0f} bytes/s written, "
          f"CPU {100 * total[1] / total[2]:5.2f}% of a core, of which the terminal's main "
          f"thread {100 * total[3] / total[2]:.2f}%, over {total[2]:.0f} s")
try:
    os.write(master, b"\x03")    # the break key ends it
except OSError:
    pass
pump(1.0)
done, status = os.waitpid(pid, os.WNOHANG)
if done == 0:
    # In the picture scenes the break key waits for the next key read; a halt does not.
    os.kill(pid, signal.SIGTERM)
    pump(1.0)
    _, status = os.waitpid(pid, 0)
print(f"exit code {os.waitstatus_to_exitcode(status)}")
PY

#!/usr/bin/env bash
# What the terminal backend costs: bytes written to the terminal per second and CPU time
# per second of show.  qx-ends runs on a pseudo-terminal of the given size (default 100x40)
# whose other side this script reads and counts; CPU is the process's user + system time
# from /proc over the same span of wall time.
#
#   terminal_cost.sh path/to/qx-ends [seconds] [columns] [rows]
#
# The show's data files are taken from $QX_DATA_DIR, or else from beside the program.
#
# Two spans are measured: the gate (a text screen that only blinks: the cursor and, once the
# warning is in, its blinking "WARNING!"), and the running show after "}" (as far as it gets
# in the time given; the show's own pauses dominate it).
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

exec python3 - "$bin" "$seconds" "$columns" "$rows" <<'PY'
import fcntl, os, pty, select, signal, struct, sys, termios, time

binary, seconds, columns, rows = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
pid, master = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm-256color"
    os.execv(binary, [binary])
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
os.kill(pid, signal.SIGWINCH)
tick = os.sysconf("SC_CLK_TCK")

def cpu_seconds():
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    if fields[0] == "Z":  # ended: its times are no longer counted here
        return None
    return (int(fields[11]) + int(fields[12])) / tick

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

def measure(name):
    cpu0, t0 = cpu_seconds(), time.monotonic()
    count = pump(seconds)
    cpu1, t1 = cpu_seconds(), time.monotonic()
    wall = t1 - t0
    if cpu0 is None or cpu1 is None:
        print(f"{name}: the show ended before the span was over")
        return
    print(f"{name}: {count / wall:8.0f} bytes/s written, CPU {100 * (cpu1 - cpu0) / wall:5.2f}% "
          f"of a core ({columns}x{rows}, {wall:.1f} s)")

pump(1.5)                        # the first full frame and the warning
measure("gate, text screen blinking only")
os.write(master, b"}")
measure("show running after }")
try:
    os.write(master, b"\x03")    # the break key ends it
except OSError:
    pass
pump(1.0)
if os.waitpid(pid, os.WNOHANG) == (0, 0):
    # In the picture scenes the break key waits for the next key read; a halt does not.
    os.kill(pid, signal.SIGTERM)
    pump(1.0)
_, status = os.waitpid(pid, 0)
print(f"exit code {os.waitstatus_to_exitcode(status)}")
PY

#!/bin/bash
# SPDX-License-Identifier: MIT
# Cost of the web page in headless Chromium (no GPU: software drawing), beside the native
# window's in the same run:
#
#   1. the sizes of what the page loads, raw and gzipped (gzip -9), and of the node recorder;
#   2. CPU during the factory animation with the FM music, 15 s of it: every process of the
#      browser (its main, renderer, audio and utility processes), user + system time from
#      /proc/PID/stat over the wall time, in percent of one core; then the native window's
#      figure from bench/window_cost.sh (under Xvfb, the same span of the show);
#   3. the time per animation frame over that span: the show's own work (the wasm between
#      its yields), the sound's rendering and the picture's upload, divided by the frames the
#      page was given, and the longest frame;
#   4. the time from the start of the page's navigation to its first picture, median of 5
#      fresh loads.
#
# usage: bench/web_cost.sh [NATIVE_BUILD] [WEB_BUILD]   (needs both builds, chromium,
#        chromium-driver and python3-selenium; Xvfb and xdotool for the window's figure)
set -u
here=$(cd "$(dirname "$0")" && pwd)
native=$(cd "${1:-$here/../build}" && pwd)
web=$(cd "${2:-$here/../build-web}" && pwd)

echo "== sizes (raw, gzip -9)"
for f in "$web/web/qx-ends.wasm" "$web/web/qx-ends.js" "$web/web/qx-ends-page.js" \
    "$web/web/audio-worklet.js" "$web/web/index.html" "$web/bin/qx-capture.wasm" \
    "$web/bin/qx-capture.js"; do
    printf '%-18s %8d bytes  %8d gzipped\n' "$(basename "$f")" "$(stat -c %s "$f")" \
        "$(gzip -9c "$f" | wc -c)"
done

echo "== the page in headless Chromium"
QX_TESTS_WEB="$here/../tests/web" /usr/bin/python3 - "$native" "$web" <<'PY'
import os, statistics, subprocess, sys, time
sys.path.insert(0, os.environ["QX_TESTS_WEB"])
import browser_test as bt

native, web = sys.argv[1:3]
hz = os.sysconf("SC_CLK_TCK")


def descendants(root):
    children = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(pid))
            except OSError:
                pass
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        for c in children.get(p, []):
            out.append(c)
            todo.append(c)
    return out


def ticks(pids):
    total = {}
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total[p] = int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total


# The automatic keys' timeline of the recorder: when the factory and the credits begin.
log = os.path.join(native, "bin", "bench-web.jsonl")
subprocess.run([os.path.join(native, "bin", "qx-capture"), "--auto-keys", "--log", log],
               cwd=os.path.join(native, "bin"), capture_output=True, check=True)
import json
scenes = {}
with open(log) as f:
    for line in f:
        e = json.loads(line)
        if e["ev"] == "scene":
            scenes[e["name"]] = e["t"]
os.remove(log)
factory_ms = scenes["factoryScene"]

with bt.serve(os.path.join(web, "web")) as url, bt.browser() as driver:
    driver.get(url)
    bt.wait_for(driver, "the gate", lambda s: s["waiting"], 30)
    bt.press(driver, "}")
    while True:
        s = bt.wait_for(driver, "a key wait or the factory",
                        lambda s: s["waiting"] or s["clockMs"] > factory_ms + 3000, 120)
        if s["clockMs"] > factory_ms + 3000:
            break
        time.sleep(0.3)
        bt.press(driver, " ")
        time.sleep(0.3)
    root = driver.service.process.pid
    pids = descendants(root)
    before = ticks(pids)
    page0 = driver.execute_script("return [window.qxPage.show().showWorkMs, window.qxPage.soundWorkMs,"
                                  " window.qxPage.animationFrames, window.qxPage.frameWorkMs.length]")
    t0 = time.monotonic()
    time.sleep(15)
    t1 = time.monotonic()
    after = ticks(pids)
    page1 = driver.execute_script("return [window.qxPage.show().showWorkMs, window.qxPage.soundWorkMs,"
                                  " window.qxPage.animationFrames, window.qxPage.frameWorkMs]")
    where = driver.execute_script("return window.qxPage.show().clockMs")
    used = sum(after[p] - before.get(p, 0) for p in after) / hz
    wall = t1 - t0
    print(f"factory animation with music: {100 * used / wall:.2f}% of a core, all browser "
          f"processes ({len(after)}), over {wall:.1f} s (show time {where:.0f} ms at the end)")
    frames = page1[2] - page0[2]
    work = (page1[0] - page0[0]) + (page1[1] - page0[1])
    recent = page1[3][-frames:] if frames > 0 else []
    print(f"time per frame: {work / max(frames, 1):.3f} ms of the show's and the sound's work, "
          f"plus {statistics.mean(recent) if recent else 0:.3f} ms drawing and posting per "
          f"animation frame (longest {max(recent) if recent else 0:.3f} ms); {frames} frames, "
          f"{frames / wall:.1f} per second")

loads = []
for _ in range(5):
    with bt.serve(os.path.join(web, "web")) as url, bt.browser() as driver:
        driver.get(url)
        end = time.monotonic() + 30
        first = None
        while first is None and time.monotonic() < end:
            first = driver.execute_script("return window.qxPage && window.qxPage.firstPictureMs")
            time.sleep(0.05)
        loads.append(first)
print(f"page load to first picture: median {statistics.median(loads):.1f} ms of 5 "
      f"({', '.join(f'{v:.1f}' for v in loads)})")
PY

echo "== the native window (bench/window_cost.sh)"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    "$here/window_cost.sh" "$native" | grep -E "factory|first presented"
else
    echo "no Xvfb or xdotool: the window's figures are left out"
fi

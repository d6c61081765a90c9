#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page in headless Chromium, driven by WebDriver like a person would: it opens the served
page, presses "}" and later the keys the show waits for, and reads the canvas's own 720x400
pixels at the gate, in the picture and in the credits.  Each one must equal, pixel for pixel,
the renderer's picture of the native recorder's snapshot at the show time the page reports,
with the recorder given the keys at the times the page's show saw them.  The audio worklet
must have received the FM card's samples, with a loud stretch once the music runs, and the
show must end with exit code 0 after the credits' key.

Then the bad cases: a page without its picture file ends with run-time error 002 as on the
PC, a browser without AudioWorklet says so and runs silent, and one without WebAssembly says
that it cannot play the show.

usage: browser_test.py NATIVE_BUILD WEB_BUILD    (exit 77: skipped, no web build)
"""
import base64
import contextlib
import functools
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

# Without a web build there is nothing to test (and WebDriver need not be installed).
if __name__ == "__main__" and not os.path.isfile(os.path.join(sys.argv[2], "web", "qx-ends.js")):
    print(f"skipped: no web build in {sys.argv[2]} (cmake --preset web, then build it)")
    sys.exit(77)

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains

WIDTH, HEIGHT = 720, 400
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/index.html"
    finally:
        server.shutdown()
        server.server_close()


@contextlib.contextmanager
def browser(extra_args=(), before_load=None):
    profile = tempfile.mkdtemp(prefix="qx-web-profile-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--window-size=1024,720", *extra_args]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    for a in args:
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        if before_load:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def show(driver):
    return driver.execute_script("return window.qxPage && window.qxPage.started ? "
                                 "window.qxPage.show() : null")


def wait_for(driver, what, predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        s = show(driver)
        if s is not None and predicate(s):
            return s
        time.sleep(0.05)
    raise TimeoutError(f"timed out waiting for {what}: {show(driver)}")


def grab(driver, name):
    """The show's state and the canvas's pixels, read in one turn of the page."""
    s, pixels = driver.execute_script("return [window.qxPage.show(), window.qxPage.pixels()]")
    return {"name": name, "state": s, "rgba": base64.b64decode(pixels)}


def press(driver, key):
    ActionChains(driver).send_keys(key).perform()


def snapshot_ms(state):
    """The recorder's snapshot time for the picture on the canvas; the picture the show left
    at its end is taken after the run (any time past the end)."""
    at = state["drawnSnapshotAtMs"]
    return ms_text(at) if at >= 0 else "100000000"


def ms_text(value):
    return f"{round(value * 1e6) / 1e6:.6f}"


def key_list(keys):
    names = {32: "space", 13: "enter", 27: "esc"}
    items = []
    for k in keys:
        name = "break" if k["break"] else names.get(k["code"], chr(k["code"]))
        items.append(f"{name}@{ms_text(k['ms'])}")
    return ",".join(items)


def compare(native, grabs, keys, work):
    """Runs the native recorder with the page's keys and compares each grab with it."""
    args = [os.path.join(native, "bin", "qx-capture"), "--keys", key_list(keys),
            "--log", os.path.join(work, "replay.jsonl")]
    for g in grabs:
        g["dir"] = os.path.join(work, g["name"])
        args += ["--snapshot", f"{snapshot_ms(g['state'])}:{g['dir']}"]
    run = subprocess.run(args, cwd=os.path.join(native, "bin"), capture_output=True, text=True)
    check(run.returncode == 0, f"the recorder replays the page's keys to exit 0 ({run.returncode})")
    reference = os.path.join(native, "tools", "qx-web-reference")
    for g in grabs:
        out = os.path.join(work, g["name"] + ".rgb")
        subprocess.run([reference, g["dir"], ms_text(g["state"]["drawnAtMs"]), out], check=True)
        with open(out, "rb") as f:
            want = f.read()
        rgba = g["rgba"]
        got = bytes(b for i, b in enumerate(rgba) if i % 4 != 3)
        differ = sum(1 for i in range(0, len(want), 3) if want[i:i + 3] != got[i:i + 3])
        opaque = all(rgba[i] == 255 for i in range(3, len(rgba), 4))
        s = g["state"]
        check(len(got) == len(want) and differ == 0 and opaque,
              f"{g['name']}: canvas equals the recorder's picture at show time "
              f"{snapshot_ms(s)} ms, blink phase of {ms_text(s['drawnAtMs'])} ms "
              f"(mode {s['mode']:#x}, {differ} of {WIDTH * HEIGHT} pixels differ)")


def whole_show(native, web, work):
    with serve(os.path.join(web, "web")) as url, browser() as driver:
        driver.get(url)
        title = driver.title
        check(title == "qx-ends", f"the page's title is {title!r}")
        hint = driver.execute_script("return document.getElementById('hint').textContent")
        check("}" in hint, f"a key hint before the show starts: {hint!r}")
        grabs = []
        s = wait_for(driver, "the gate", lambda s: s["waiting"] and s["drawnAtMs"] >= 0, 30)
        time.sleep(0.3)
        grabs.append(grab(driver, "gate"))
        layout = driver.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "const bar = document.getElementById('bar').getBoundingClientRect();"
            "return [r.width, r.height, bar.top >= r.bottom - 0.5,"
            " document.documentElement.scrollHeight <= innerHeight,"
            " getComputedStyle(document.getElementById('screen')).imageRendering];")
        check(abs(layout[0] / layout[1] - 4 / 3) < 0.01 and layout[2] and layout[3],
              f"the picture is shown at 4:3, nothing over it, no scrolling ({layout})")
        # After the page's own handler: whether it kept each key from the browser.
        driver.execute_script("window.addEventListener('keydown', (e) => {"
                              " (window.qxKeysSeen = window.qxKeysSeen || [])"
                              ".push([e.key, e.defaultPrevented]); });")
        press(driver, "}")
        time.sleep(0.2)
        hint = driver.execute_script("return document.getElementById('hint').textContent")
        check(hint == "", "the hint is gone once the show runs")
        wait_for(driver, "the memory count", lambda s: s["clockMs"] > 2000, 10)
        grabs.append(grab(driver, "memory-count"))
        wait_for(driver, "the picture", lambda s: s["mode"] == 0x13 and s["clockMs"] > 65000, 90)
        grabs.append(grab(driver, "reveal"))
        s = wait_for(driver, "the key wait after the picture", lambda s: s["waiting"], 40)
        time.sleep(0.2)
        grabs.append(grab(driver, "picture"))
        worklet = driver.execute_script("return [window.qxPage.worklet, window.qxPage.sound]")
        press(driver, " ")
        wait_for(driver, "the story's key wait", lambda s: s["waiting"] and s["mode"] == 3, 20)
        grabs.append(grab(driver, "story"))
        press(driver, " ")
        wait_for(driver, "the factory", lambda s: s["mode"] == 0x13 and not s["waiting"], 20)
        time.sleep(5)
        grabs.append(grab(driver, "factory"))
        wait_for(driver, "the credits", lambda s: s["mode"] == 3 and s["clockMs"] > 105000, 60)
        grabs.append(grab(driver, "credits"))
        s = wait_for(driver, "the credits' key wait", lambda s: s["waiting"], 30)
        time.sleep(0.3)
        grabs.append(grab(driver, "credits-end"))
        press(driver, " ")
        end = time.monotonic() + 10
        code = None
        while time.monotonic() < end and code is None:
            code = driver.execute_script("return window.qxPage.exitCode")
            time.sleep(0.05)
        check(code == 0, f"the show ends with exit code 0 after the credits' key ({code})")
        final = show(driver)
        seen = driver.execute_script("return window.qxKeysSeen")
        check(seen == [["}", True], [" ", True], [" ", True], [" ", True]],
              f"the page keeps the show's keys from the browser (no scrolling on space): {seen}")
        keys = final["keys"] if final else []
        audio = driver.execute_script("return [window.qxPage.worklet, window.qxPage.postedFrames,"
                                      " window.qxPage.sound, window.qxPage.frames]")

    w, sound = worklet
    check(sound == "running" and w is not None, f"the audio context runs ({sound})")
    if w:
        # By the end of the picture the music has played about 20 s: 40% of those frames and
        # more must be well above silence (the reveal's music never pauses that long).
        music_frames = (75150 - 55205) / 1000 * 49716
        check(w["received"] > 70 * 49716 and w["loudFrames"] > 0.4 * music_frames and
              w["peak"] > 0.05 and w["underruns"] < 50,
              f"the worklet received the show's sound: {w['received']} frames, "
              f"{w['loudFrames']} loud, peak {w['peak']:.3f}, {w['underruns']} underruns, "
              f"{w['dropped']} dropped")
    check(final is not None and final["exitCode"] == 0, "the page reports the exit code")
    compare(native, grabs, keys, work)
    print(f"info: {audio[3]} canvas updates, {audio[1]} frames of sound posted")


def missing_picture(native, web, work):
    site = os.path.join(work, "site-without-picture")
    shutil.copytree(os.path.join(web, "web"), site)
    os.remove(os.path.join(site, "qx-ends.dat"))
    with serve(site) as url, browser() as driver:
        driver.get(url)
        wait_for(driver, "the gate", lambda s: s["waiting"], 30)
        press(driver, "}")
        end = time.monotonic() + 90
        code = None
        while time.monotonic() < end and code is None:
            code = driver.execute_script("return window.qxPage.exitCode")
            time.sleep(0.2)
        text = driver.execute_script(
            "const d = window.qxPage.pixels(); return document.getElementById('status').textContent")
        g = grab(driver, "no-picture")
    check(code == 2, f"without qx-ends.dat the show ends with exit code 2 ({code})")
    check("exit code 2" in text, f"the page says how it ended: {text!r}")
    # The screen shows the run-time error: compare with the recorder's last picture.
    compare_last(native, g, os.path.join(work, "np"))


def compare_last(native, g, work):
    os.makedirs(work, exist_ok=True)
    data = os.path.join(work, "data")
    os.makedirs(data, exist_ok=True)
    shutil.copy(os.path.join(native, "bin", "qx-ends.snd"), data)
    keys = g["state"]["keys"]
    args = [os.path.join(native, "bin", "qx-capture"), "--data-dir", data, "--keys", key_list(keys),
            "--snapshot", f"{snapshot_ms(g['state'])}:{work}/snap"]
    run = subprocess.run(args, capture_output=True, text=True)
    check(run.returncode == 2 and "Runtime error 002" in run.stdout,
          f"the recorder without the picture file: exit {run.returncode}")
    out = os.path.join(work, "ref.rgb")
    subprocess.run([os.path.join(native, "tools", "qx-web-reference"), f"{work}/snap",
                    ms_text(g["state"]["drawnAtMs"]), out], check=True)
    with open(out, "rb") as f:
        want = f.read()
    got = bytes(b for i, b in enumerate(g["rgba"]) if i % 4 != 3)
    check(want == got, "the page shows the run-time error as the recorder does")


def no_audio_worklet(web):
    with serve(os.path.join(web, "web")) as url, \
            browser(before_load="delete window.AudioWorkletNode;") as driver:
        driver.get(url)
        s = wait_for(driver, "the gate", lambda s: s["waiting"] and s["drawnAtMs"] >= 0, 30)
        text = driver.execute_script("return document.getElementById('status').textContent")
        sound = driver.execute_script("return window.qxPage.sound")
    check(sound == "none" and "No sound" in text and "AudioWorklet" in text,
          f"without AudioWorklet the page says so and runs silent: {text!r}")


def no_webassembly(web):
    with serve(os.path.join(web, "web")) as url, \
            browser(before_load="delete window.WebAssembly;") as driver:
        driver.get(url)
        time.sleep(1)
        text = driver.execute_script("return document.getElementById('status').textContent")
        started = driver.execute_script("return window.qxPage && window.qxPage.started")
    check("cannot run WebAssembly" in text and not started,
          f"without WebAssembly the page says that the show cannot play: {text!r}")


def main():
    native, web = (os.path.abspath(p) for p in sys.argv[1:3])
    work = tempfile.mkdtemp(prefix="qx-web-test-")
    try:
        start = time.monotonic()
        no_webassembly(web)
        no_audio_worklet(web)
        whole_show(native, web, work)
        missing_picture(native, web, work)
        print(f"info: the browser tests took {time.monotonic() - start:.0f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The task pane's demo page driven as a user drives it, at 96 and 120 DPI:
the real pointer (xdotool) makes a group header hot, the screen shows the
raised button frame and OCR reads the group captions; the wheel (X wheel
buttons, which Wine hands on as wheel input) scrolls the pane by 32 pixels a
notch; the controls inside the options panel sit on the group body's colour.
The same page under the two own-drawn colour schemes is kept as screenshots
with the panel's colours checked. The page reports its state to a file
(KORVANTA_DEMO_TASKPANE_REPORT), which the test waits on."""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

build = os.environ["KORVANTA_BUILD"]
wine_run = os.environ["KORVANTA_WINE_RUN"]
tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
demo = os.path.join(build, "tests", "controls_demo.exe")
shots = os.path.join(build, "screenshots")
os.makedirs(shots, exist_ok=True)
TITLE = "Korvanta controls - taskpane"
# The captions above the fold (the details group is below it).
CAPTIONS = ["病毒扫描", "扫描选项", "实时防护"]
# On the gradient headers of the own-drawn schemes OCR reads the captions
# too unevenly: there it reads the links and the panel.
SCHEME_WORDS = ["全面扫描", "快速扫描", "仅扫描程序文件"]
# Body colours of the own-drawn schemes (RGB).
BODIES = {"Metallic": "f0f1f5", "HomeStead": "f6f6ec"}


def win_path(p):
    return "Z:" + p.replace("/", "\\")


def display(env):
    """The Xvfb display wine-run keeps for the prefix (it may be a moment
    between one display's record and the next)."""
    state = env.get("WINEPREFIX", os.path.join(build, "wineprefix")) + ".state"
    deadline = time.monotonic() + 30
    while True:
        try:
            with open(os.path.join(state, "xvfb")) as f:
                return f.read().split()[0]
        except (FileNotFoundError, IndexError):
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.2)


def read_state(report):
    """The page's last state line as a dict, or {} when none yet."""
    try:
        with open(report) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return {}
    return dict(w.split("=", 1) for w in lines[-1].split()) if lines else {}


def wait_state(report, what, test, timeout=60):
    deadline = time.monotonic() + timeout
    state = {}
    while time.monotonic() < deadline:
        state = read_state(report)
        if state and test(state):
            return state
        time.sleep(0.1)
    sys.exit(f"the page did not reach {what} within {timeout}s; last state: {state}")


def xdo(env, *args):
    subprocess.run(["xdotool", *args], env=dict(env, DISPLAY=display(env)), check=True)


def pixels(env, points):
    """The screen's colours (rrggbb) at screen points "x,y"."""
    x_env = dict(env, DISPLAY=display(env))
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "screen.png")
        subprocess.run(["import", "-window", "root", png], env=x_env, check=True)
        out = []
        for p in points:
            x, y = p.split(",")
            txt = subprocess.run(["convert", png, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                                 capture_output=True, text=True, check=True).stdout
            # "# ImageMagick pixel enumeration: ..." then "0,0: (r,g,b)  #RRGGBB  ..."
            out.append(txt.splitlines()[1].split("#")[1][:6].lower())
        return out


def ocr_reads(png, words):
    if not shutil.which("tesseract"):
        print("OCR skipped: no tesseract")
        return True
    # Bold captions on coloured bands read at different scales: a word read
    # at any of them counts. The reads run side by side, one thread each.
    def read(n, scale, extra):
        big = f"{png[:-4]}-big{n}.png"
        subprocess.run(["convert", png, "-colorspace", "Gray", "-resize", scale, *extra, big],
                       check=True)
        try:
            return subprocess.run(["tesseract", big, "-", "-l", "chi_sim+eng"],
                                  capture_output=True, text=True,
                                  env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
        finally:
            os.remove(big)
    reads = (("300%", []), ("400%", []), ("500%", []), ("400%", ["-threshold", "60%"]))
    with concurrent.futures.ThreadPoolExecutor(len(reads)) as pool:
        text = "".join(pool.map(read, range(len(reads)), *zip(*reads)))
    missing = [w for w in words if w not in text.replace(" ", "")]
    if missing:
        print(f"OCR does not read {missing} on {png}:\n{text}")
    return not missing


def screenshot(env, name, words):
    """Keeps a screenshot of the page that OCR reads (a fresh one once more)."""
    for _ in range(2):
        run = subprocess.run([os.path.join(tools, "screenshot"), "--build", build, "--timeout",
                              "90", "--min-colours", "4", TITLE, name], env=env,
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"no screenshot {name}: {run.stdout}{run.stderr}")
        path = run.stdout.strip().splitlines()[-1]
        print("kept", path)
        if ocr_reads(path, words):
            return path
    sys.exit(f"OCR does not read the captions on {name}")


class Page:
    """The demo page, shown until the test is done with it."""

    def __init__(self, env, scheme=""):
        self.tmp = tempfile.mkdtemp()
        self.report = os.path.join(self.tmp, "state.txt")
        self.done = os.path.join(self.tmp, "done")
        self.env = dict(env, KORVANTA_DEMO_TASKPANE_REPORT=win_path(self.report),
                        KORVANTA_DEMO_TASKPANE=scheme)
        self.proc = subprocess.Popen([wine_run, demo, "taskpane", "--until", win_path(self.done)],
                                     env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def close(self):
        open(self.done, "w").close()
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)


def screen_shows(env, points, test, timeout=20):
    """Screen colours at the points, taken again until test(colours) holds
    (Wine puts a window's drawing on the display a moment later)."""
    deadline = time.monotonic() + timeout
    while True:
        got = pixels(env, points)
        if test(got) or time.monotonic() >= deadline:
            return got
        time.sleep(0.2)


def check_panel(env, state, body, text_keeps):
    names = ["option", "check", "label", "note"] + (["text"] if text_keeps else [])
    own = names[:4]

    def right(colours):
        c = dict(zip(names, colours))
        return all(c[n] == body for n in own) and (not text_keeps or c["text"] != body)

    got = dict(zip(names, screen_shows(env, [state[n] for n in names], right)))
    for n in own:
        assert got[n] == body, f"the panel's {n} is on {got[n]}, not the body's {body}: {got}"
    if text_keeps:
        assert got["text"] != body, f"the text box took the body colour: {got}"
    print("panel controls on the body colour", body, got)


def classic(env, suffix):
    page = Page(env)
    try:
        state = wait_state(page.report, "a shown panel", lambda s: s.get("panel") == "1")
        assert state["scheme"] == "Classic", state
        check_panel(env, state, state["window"], text_keeps=False)

        # The real pointer on the first group's header: hot, the frame raised.
        xdo(env, "mousemove", "--sync", *state["header"].split(","))
        state = wait_state(page.report, "a hot header", lambda s: s["hot"] == "scan")
        (frame,) = screen_shows(env, [state["frame"]], lambda c: c[0] == state["raised"])
        assert frame == state["raised"], f"the hot button's frame is {frame}, not {state['raised']}"
        screenshot(env, "controls-demo-taskpane-hot" + suffix, CAPTIONS)

        # The wheel over the pane: a notch down, another, one back up.
        assert state["bar"] == "1", f"the page's pane should overflow: {state}"
        xdo(env, "mousemove", "--sync", *state["wheel"].split(","))
        for button, offset in (("5", "32"), ("5", "64"), ("4", "32")):
            xdo(env, "click", button)
            wait_state(page.report, f"offset {offset}", lambda s: s["offset"] == offset)
        print("wheel notches scroll 32, 64, back to 32")
        xdo(env, "mousemove", "--sync", "700", "590")  # off the page
    finally:
        page.close()


def scheme(env, name, suffix):
    page = Page(env, name)
    try:
        state = wait_state(page.report, f"{name} drawn",
                           lambda s: s.get("panel") == "1" and s.get("scheme") == name)
        check_panel(env, state, BODIES[name], text_keeps=True)
        screenshot(env, f"controls-demo-taskpane-{name.lower()}{suffix}", SCHEME_WORDS)
    finally:
        page.close()


def both(env, suffix):
    classic(env, suffix)
    for name in BODIES:
        scheme(env, name, suffix)


both(dict(os.environ), "")
env120 = dict(os.environ)
env120["WINEPREFIX"] = subprocess.run([os.path.join(tools, "wine-dpi120"), build],
                                      capture_output=True, text=True, check=True).stdout.strip()
try:
    both(env120, "-120dpi")
finally:
    subprocess.run([wine_run, "--release"], env=env120, capture_output=True)
print("task pane demo page: hot header, wheel and panel colours at 96 and 120 DPI")

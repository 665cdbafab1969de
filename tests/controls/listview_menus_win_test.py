#!/usr/bin/env python3
"""The list view's remembered widths as Python's configparser reads the
settings file (code page 936) the controls test program leaves, and
screenshots of the list's popup and of the column-title dialog from the
controls demo at 96 and 120 DPI, read by OCR where tesseract is installed."""
import concurrent.futures
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import time

build = os.environ["KORVANTA_BUILD"]
wine_run = os.environ["KORVANTA_WINE_RUN"]
tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")

# 1. Widths written when a list goes.
with tempfile.TemporaryDirectory() as out:
    env = dict(os.environ, KORVANTA_LISTVIEW_DUMP=out)
    run = subprocess.run([wine_run, os.path.join(build, "tests", "controls_tests.exe"),
                          "--gtest_filter=ListViewWidths.LoadedOnceSavedWhenTheListGoes"],
                         env=env, capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        sys.exit("the widths test failed")
    ini = configparser.ConfigParser()
    ini.optionxform = str  # keys keep their case
    with open(os.path.join(out, "Korvanta.cfg"), encoding="cp936") as f:
        ini.read_file(f)
    got = {k: v for k, v in ini["Korvanta"].items() if k.startswith("lvTest.Columns.")}
    want = {"lvTest.Columns.0.Width": "100", "lvTest.Columns.1.Width": "55",
            "lvTest.Columns.2.Width": "77"}
    assert got == want, got
print("configparser reads the widths:", got)

# 2. Screenshots of the popup and the dialog.
demo = os.path.join(build, "tests", "controls_demo.exe")
shots = os.path.join(build, "screenshots")
os.makedirs(shots, exist_ok=True)


def win_path(p):
    return "Z:" + p.replace("/", "\\")


def ocr_reads(png, words):
    if not shutil.which("tesseract"):
        print("OCR skipped: no tesseract")
        return True
    # Both scales read side by side, one thread each.
    def read(scale):
        big = f"{png[:-4]}-big{scale[:-1]}.png"
        subprocess.run(["convert", png, "-colorspace", "Gray", "-resize", scale, big], check=True)
        try:
            return subprocess.run(["tesseract", big, "-", "-l", "chi_sim+eng"],
                                  capture_output=True, text=True,
                                  env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
        finally:
            os.remove(big)
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        text = "".join(pool.map(read, ("300%", "400%")))
    missing = [w for w in words if w not in text.replace(" ", "")]
    if missing:
        print(f"OCR does not read {missing} on {png}:\n{text}")
    return not missing


def shoot(what, title, name, words, env):
    done = os.path.join(shots, f"listview-done.{os.getpid()}")
    if os.path.exists(done):
        os.remove(done)
    demo_env = dict(env, KORVANTA_DEMO_LISTVIEW=what)
    proc = subprocess.Popen([wine_run, demo, "listview", "--until", win_path(done)], env=demo_env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ok = False
    try:
        # The window is painted before the popup or dialog has opened over it:
        # pictures are taken again until OCR reads the words, or the time is up.
        deadline = time.monotonic() + 120
        while not ok and time.monotonic() < deadline:
            png = subprocess.run([os.path.join(tools, "screenshot"), "--build", build,
                                  "--timeout", "90", "--min-colours", "4", title, name],
                                 env=env, capture_output=True, text=True)
            if png.returncode != 0:
                print(png.stdout, png.stderr)
                break
            path = png.stdout.strip().splitlines()[-1]
            print("kept", path)
            ok = ocr_reads(path, words)
    finally:
        open(done, "w").close()
        proc.wait()
        os.remove(done)
    if not ok:
        sys.exit(f"no good screenshot of {name}")


def shoot_both(suffix, env):
    # The popup opens over the page, so the page's picture holds it.
    shoot("popup", "Korvanta controls - listview", "listview-popup" + suffix,
          ["选择全部项目", "扫描所选文件"], env)
    shoot("names", "列表自定义标题", "listview-names" + suffix, ["新标题", "单击要修改的标题行", "扫描进度"], env)


shoot_both("", dict(os.environ))
# 120 DPI in the prefix of its own (tools/wine-dpi120 makes it once).
prefix120 = subprocess.run([os.path.join(tools, "wine-dpi120"), build], check=True,
                           capture_output=True, text=True).stdout.strip()
env120 = dict(os.environ, WINEPREFIX=prefix120)
try:
    shoot_both("-120dpi", env120)
finally:
    subprocess.run([wine_run, "--release"], env=env120, capture_output=True)
print("popup and dialog screenshots kept")

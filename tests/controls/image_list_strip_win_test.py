#!/usr/bin/env python3
"""The picture strip of plixImageList as python3-PIL reads it: the controls
test program writes the strips of its three fixture icons (red, green, blue)
as BMP files; each 16-pixel place must be PIL's own 16x16 image of that icon
laid on the strip's ground, and places outside the range the ground alone."""
import os
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:  # Debian's interpreter carries python3-PIL
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)

build = os.environ["KORVANTA_BUILD"]
wine_run = os.environ["KORVANTA_WINE_RUN"]
fixtures = os.path.join(os.environ["KORVANTA_FIXTURES"], "controls", "image_list")


def icon16(name, ground):
    ico = Image.open(os.path.join(fixtures, name))
    im = ico.ico.getimage((16, 16)).convert("RGBA")
    base = Image.new("RGBA", (16, 16), ground + (255,))
    return Image.alpha_composite(base, im).convert("RGB")


def check(strip, places, ground):
    assert strip.size == (48, 16), strip.size
    for i, name in enumerate(places):
        cell = strip.crop((16 * i, 0, 16 * i + 16, 16))
        want = icon16(name, ground) if name else Image.new("RGB", (16, 16), ground)
        bad = [(x, y, cell.getpixel((x, y)), want.getpixel((x, y)))
               for y in range(16) for x in range(16)
               if cell.getpixel((x, y)) != want.getpixel((x, y))]
        assert not bad, f"place {i}: {bad[:4]}"


with tempfile.TemporaryDirectory() as out:
    env = dict(os.environ, KORVANTA_STRIP_DUMP=out)
    run = subprocess.run([wine_run, os.path.join(build, "tests", "controls_tests.exe"),
                          "--gtest_filter=ImageListStrip.*"], env=env,
                         capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        sys.exit("the strip test failed")
    check(Image.open(os.path.join(out, "strip.bmp")).convert("RGB"),
          ["red.ico", "green.ico", "blue.ico"], (255, 255, 255))
    check(Image.open(os.path.join(out, "part.bmp")).convert("RGB"),
          [None, "green.ico", "blue.ico"], (0, 0, 0))
print("strips match PIL's icons")

#!/usr/bin/env bash
# Checks of the animated picture control that need the host: the remote load
# against a local HTTP server (python3 -m http.server on 127.0.0.1) serving
# the control's GIF fixtures, and the current frame as a picture decoded by
# PIL, which must equal ImageMagick's composition at the frame's place
# (mirrored when the control is).
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
dir=${KORVANTA_FIXTURES:?}/controls/anigif_control
[ -f "$dir/dispose.gif" ] || bash "$(dirname "$0")/fixtures/anigif_control_gifs.sh" "$KORVANTA_FIXTURES/controls"
export_dir=$(mktemp -d)
# The server binds before it names its port; reading that line waits for it.
coproc SERVER { exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dir" 2>/dev/null; }
trap 'kill $SERVER_PID 2>/dev/null || true; rm -rf "$export_dir"' EXIT
read -r line <&"${SERVER[0]}" || { echo "the server did not start"; exit 1; }
port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' <<<"$line")
[ -n "$port" ] || { echo "no port in: $line"; exit 1; }
out=$(KORVANTA_ANIGIF_SERVER="http://127.0.0.1:$port/" KORVANTA_ANIGIF_EXPORT="$export_dir" \
  "$wine_run" "$build/tests/controls_tests.exe" \
  --gtest_filter='AniGifRemote.*:AniGifControl.AnimatedGif*' 2>&1) || true
echo "$out"
grep -q '\[  PASSED  \] 2 tests' <<<"$out" && ! grep -q SKIPPED <<<"$out"

# Debian's interpreter: it carries python3-PIL.
/usr/bin/python3 - "$export_dir" "$dir" <<'PY'
import sys
from PIL import Image
export, fixtures = sys.argv[1], sys.argv[2]
co = open(f"{fixtures}/dispose.co.1.rgb", "rb").read()
def co_pixel(x, y, mirror):
    if mirror: x = 23 - x
    i = 3 * (y * 24 + x)
    return tuple(co[i:i + 3])
for mirror in (0, 1):
    im = Image.open(f"{export}/frame2-mirror{mirror}.gif")
    assert im.size == (10, 8), im.size
    transparent = im.info.get("transparency")
    left = 12 if mirror else 2  # frame 2 lies at (2, 2), mirrored at 24 - 10 - 2
    rgb = im.convert("RGB")
    opaque = 0
    for y in range(8):
        for x in range(10):
            if im.getpixel((x, y)) == transparent:
                continue
            opaque += 1
            want = co_pixel(left + x, 2 + y, mirror)  # the canvas flipped as the control is
            got = rgb.getpixel((x, y))
            assert got == want, (mirror, x, y, got, want)
    assert opaque == 60, opaque
    print(f"mirror {mirror}: PIL reads the frame, {opaque} opaque pixels as composed")
PY

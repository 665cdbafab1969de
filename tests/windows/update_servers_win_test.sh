#!/usr/bin/env bash
# The update servers page and its server options dialog from the outside:
# the settings file the page and the dialog leave is read back by Python's
# configparser (code page 936); the dialog opened from the demo page is shown
# at 96 and 120 DPI and OCR (tesseract, chi_sim) reads its banner on a
# screenshot.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
demo=$build/tests/controls_demo.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# Step 1 reads a file, not pictures: the 96-DPI half alone runs it (the
# 120-DPI half ran it again in the shared prefix, on its display, beside the
# tests that held it).
if half 96; then
  # 1. The file: built-in servers, one added through the dialog, the switches.
  KORVANTA_UPDATE_SERVERS_OUT=$(win_path "$work/Korvanta.cfg") "$wine_run" \
    "$build/tests/windows_tests.exe" --gtest_filter='UpdateServersFile.*' --gtest_brief=1 \
    </dev/null >"$work/gtest.log" 2>&1 || { cat "$work/gtest.log"; exit 1; }
  python3 - "$work/Korvanta.cfg" <<'PY'
import configparser, sys
cfg = configparser.ConfigParser(interpolation=None)
cfg.optionxform = str
with open(sys.argv[1], encoding="gbk") as f:
    cfg.read_file(f)
u = cfg["DavazezUpdate"]
expected = {
    "UpdateServerCount": "3",
    "UpdateServer1Title": "澄岚工坊更新服务器#2(双线)",
    "UpdateServer1InUse": "0",
    "UpdateServer2Title": "澄岚工坊更新服务器#1(电信)",
    "UpdateServer3Title": "公司内网",
    "UpdateServer3Name": "n.example",
    "UpdateServer3Port": "8080",
    "UpdateServer3Default": "0",
    "UpdateServer3InfoFile": "/KorvantaUpdateInfo.zip",
}
wrong = {k: (u.get(k), v) for k, v in expected.items() if u.get(k) != v}
assert not wrong, f"update section differs (read, expected): {wrong}"
assert u.get("UpdateServer3Password", "") not in ("", "pw"), "the password is not enciphered"
k = cfg["Korvanta"]
assert k.get("UpdateAllowUpdateTestVersions") == "0", dict(k)
assert k.get("UpdateFinishOvewriteNextReboot") == "1", dict(k)
print("settings file read back: 3 servers, switches saved")
PY
fi

# 2. The dialog on the screen.
. "$(dirname "$0")/ocr_words.sh"

# The demo makes the ready file once the dialog has painted, so the picture
# is never of a half-drawn dialog on a busy machine.
shoot_dialog() { # suffix
  local done_file=$work/done ready=$work/ready png ok=1 attempt
  for attempt in 1 2; do
    rm -f "$done_file" "$ready"
    KORVANTA_DEMO_UPDATE_OPTIONS=1 KORVANTA_DEMO_UPDATE_OPTIONS_READY=$(win_path "$ready") \
      "$wine_run" "$demo" update_servers \
      --until "$(win_path "$done_file")" </dev/null >"$work/demo.log" 2>&1 &
    local pid=$!
    local waited=0
    while [ ! -e "$ready" ] && kill -0 $pid 2>/dev/null && [ $waited -lt 900 ]; do
      sleep 0.1; waited=$((waited + 1))
    done
    png=
    [ -e "$ready" ] &&
      png=$("$tools/screenshot" --build "$build" --timeout 30 --min-colours 4 \
            "澄岚工坊－卫犀(Korvanta)" "update-options$1" </dev/null) || png=
    touch "$done_file"
    wait $pid || true
    [ -n "$png" ] || continue
    echo "kept $png ($(identify -format '%wx%h' "$png"))"
    if read_words "$png" "智能更新选项 请根据您的实际情况"; then ok=0; break; fi
  done
  return $ok
}
if half 96; then
  shoot_dialog ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX=$build/wineprefix-dpi120
trap '"$wine_run" --release >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$tools/wine-dpi120" "$build" >/dev/null
shoot_dialog "-120dpi"

#!/usr/bin/env bash
# tools/screenshot against a real window: this build's controls test program
# shows its helper window (three coloured bands) under Wine, the tool finds it
# on the Xvfb display, crops to it and keeps a PNG with several colours.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
work=$build/screenshots
mkdir -p "$work"
done_file=$work/helper-done.$$
rm -f "$done_file" "$work/controls-helper.png"
title="Korvanta screenshot $$"

win_path() { printf 'Z:%s' "${1//\//\\}"; }
KORVANTA_HELPER_TITLE=$title KORVANTA_HELPER_UNTIL_FILE=$(win_path "$done_file") \
  "$wine_run" "$build/tests/controls_tests.exe" --gtest_also_run_disabled_tests \
  --gtest_filter=ControlsHelper.DISABLED_ShowWindowUntilClosed >"$work/helper.log" 2>&1 &
helper=$!
finish() { touch "$done_file"; wait "$helper" || true; rm -f "$done_file"; }
trap finish EXIT

png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 3 "$title" controls-helper)
[ -s "$png" ] || { echo "no picture kept"; exit 1; }
size=$(identify -format '%wx%h' "$png")
echo "kept $png ($size, $(identify -format '%k' "$png") colours)"
# The helper asks for a 360x240 window: the crop is the window, not the screen.
w=${size%x*}
h=${size#*x}
[ "$w" -ge 300 ] && [ "$w" -le 400 ] && [ "$h" -ge 200 ] && [ "$h" -le 280 ] ||
  { echo "crop $size is not the helper window"; exit 1; }

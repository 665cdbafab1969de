#!/usr/bin/env bash
# The page check of the windows tests (PageCheck.*) at 96 DPI in the shared
# prefix and at 120 DPI in a prefix of its own; the pictures each run keeps
# (build/<kind>/screenshots/windows-*.bmp) are turned into PNG files beside
# them, for the developer to look at.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe

"$wine_run" "$tests" --gtest_brief=1 --gtest_filter='PageCheck.*'

export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --stop >/dev/null 2>&1 || true' EXIT
"$wine_run" "$tests" --gtest_brief=1 --gtest_filter='PageCheck.*'

for bmp in "$build"/screenshots/windows-*.bmp; do
  convert "$bmp" "${bmp%.bmp}.png"
  echo "kept ${bmp%.bmp}.png ($(identify -format '%wx%h, %k colours' "${bmp%.bmp}.png"))"
done

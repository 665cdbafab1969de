#!/usr/bin/env bash
# The page check of the windows tests (PageCheck.*) at 96 DPI in the shared
# prefix and at 120 DPI in a prefix of its own (the test program's own run
# leaves them to this script); the pictures each run keeps
# (build/<kind>/screenshots/windows-*.bmp) are turned into PNG files beside
# them, one per processor, for the developer to look at.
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

printf '%s\0' "$build"/screenshots/windows-*.bmp |
  xargs -0 -n 1 -P "$(getconf _NPROCESSORS_ONLN)" bash -c 'png=${0%.bmp}.png
    convert "$0" "$png" &&
      echo "kept $png ($(identify -format "%wx%h, %k colours" "$png"))"'

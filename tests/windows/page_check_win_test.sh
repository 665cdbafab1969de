#!/usr/bin/env bash
# The page check of the windows tests (PageCheck.*) at 96 DPI in the shared
# prefix and at 120 DPI in a prefix of its own (the test program's own run
# leaves them to this script); the pictures each run keeps
# (build/<kind>/screenshots/windows-*.bmp) are turned into PNG files beside
# them, one per processor, for the developer to look at.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe

if half 96; then
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter='PageCheck.*'
fi

shots=("$build"/screenshots/windows-*.bmp)
if half 120; then
  export WINEPREFIX
  WINEPREFIX=$("$tools/wine-dpi120" "$build")
  trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter='PageCheck.*'
  shots=("$build"/screenshots/windows-*.bmp)
fi

# Each half turns its own pictures into PNG files (the other may be writing its own).
own=()
for bmp in "${shots[@]}"; do
  [[ $bmp == *120dpi* ]] && { half 120 && own+=("$bmp"); continue; }
  half 96 && own+=("$bmp")
done
[ ${#own[@]} = 0 ] && exit 0
printf '%s\0' "${own[@]}" |
  xargs -0 -n 1 -P "$(getconf _NPROCESSORS_ONLN)" bash -c 'png=${0%.bmp}.png
    convert "$0" "$png" &&
      echo "kept $png ($(identify -format "%wx%h, %k colours" "$png"))"'

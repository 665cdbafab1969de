#!/usr/bin/env bash
# The real program's closing, recovery questions and donation dialog at 96
# DPI in the shared prefix, the exit question and the donation dialog at 120
# DPI in a prefix of its own: the tests read their pictures back by OCR and keep them (build/<kind>/screenshots/
# main_exit_question*.png, donate_dialog*.png, windows-donate*.bmp).
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe
# Only this script runs the tests that start the program: all of them at 96
# DPI (the donation dialog's in-process test runs in the test program's own
# run there), those with pictures at 120 DPI.
export KORVANTA_PROGRAM_TESTS=1
"$wine_run" "$tests" --gtest_brief=1 --gtest_filter='MainShutdownProgram.*'

export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --stop >/dev/null 2>&1 || true' EXIT
"$wine_run" "$tests" --gtest_brief=1 \
  --gtest_filter='DonateDialogTest.*:MainShutdownProgram.CloseKey*:MainShutdownProgram.Donation*' 

for png in "$build"/screenshots/main_exit_question*.png "$build"/screenshots/donate_dialog*.png; do
  [[ -f $png ]] && echo "kept $png ($(identify -format '%wx%h' "$png"))"
done

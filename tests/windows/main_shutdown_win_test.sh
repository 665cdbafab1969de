#!/usr/bin/env bash
# The exit question of the real program and the donation dialog at 96 DPI in
# the shared prefix and at 120 DPI in a prefix of its own: the tests read
# their pictures back by OCR and keep them (build/<kind>/screenshots/
# main_exit_question*.png, donate_dialog*.png, windows-donate*.bmp).
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe
filter='DonateDialogTest.*:MainShutdownProgram.CloseKey*:MainShutdownProgram.Donation*'

"$wine_run" "$tests" --gtest_brief=1 --gtest_filter="$filter"

export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --stop >/dev/null 2>&1 || true' EXIT
"$wine_run" "$tests" --gtest_brief=1 --gtest_filter="$filter"

for png in "$build"/screenshots/main_exit_question*.png "$build"/screenshots/donate_dialog*.png; do
  [[ -f $png ]] && echo "kept $png ($(identify -format '%wx%h' "$png"))"
done

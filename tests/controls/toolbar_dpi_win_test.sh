#!/usr/bin/env bash
# The toolbar's tests once more at 120 DPI (a Wine prefix of its own): the
# buttons, their icons and texts fit inside the toolbar and every row of it
# is painted at the larger size too.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
"$wine_run" "$build/tests/controls_tests.exe" --gtest_brief=1 --gtest_filter='Toolbar.*'

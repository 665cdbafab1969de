#!/usr/bin/env bash
# The real program's closing, recovery questions, donation dialog and the
# updates that close it (update_program_win_test.cpp) at 96 DPI in the shared
# prefix, the exit question and the donation dialog at 120
# DPI in a prefix of its own: the tests keep their pictures and this script
# reads them back by OCR (build/<kind>/screenshots/
# main_exit_question*.png, donate_dialog*.png, windows-donate*.bmp).
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe
# Only this script runs the tests that start the program: all of them at 96
# DPI (the donation dialog's in-process test runs in the test program's own
# run there), those with pictures at 120 DPI.
export KORVANTA_PROGRAM_TESTS=1
status=0
if half 96; then
  rm -f "$build"/screenshots/main_exit_question.png "$build"/screenshots/donate_dialog.png
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter='MainShutdownProgram.*' || status=1
fi

if half 120; then
  export WINEPREFIX
  WINEPREFIX=$("$tools/wine-dpi120" "$build")
  trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
  rm -f "$build"/screenshots/main_exit_question-120dpi.png "$build"/screenshots/donate_dialog-120dpi.png
  "$wine_run" "$tests" --gtest_brief=1 \
    --gtest_filter='DonateDialogTest.*:MainShutdownProgram.CloseKey*:MainShutdownProgram.Donation*' || status=1
fi

# What tesseract reads in a picture, enlarged three and four times (both
# read side by side, one thread each, and put together in this order).
read_text() {
  local op tmp
  tmp=$(mktemp -d)
  for op in 300 400; do
    convert "$1" -resize "$op%" -colorspace Gray -normalize - |
      tesseract stdin stdout -l chi_sim --psm 6 2>/dev/null | tr -d ' \n' >"$tmp/$op" &
  done
  wait
  for op in 300 400; do
    cat "$tmp/$op"
    printf '|'
  done
  rm -rf "$tmp"
}

# The words of each kept picture must be read whole.
check() { # png words...
  local png=$1 text w missing=
  shift
  if [[ ! -f $png ]]; then
    echo "FAIL: $png not kept"
    return 1
  fi
  text=$(read_text "$png")
  for w in "$@"; do [[ $text == *"$w"* ]] || missing+="$w "; done
  if [[ -n $missing ]]; then
    echo "FAIL: $missing not read in $png; read: $text"
    return 1
  fi
  echo "kept $png ($(identify -format '%wx%h' "$png")): $*"
}

shots=$build/screenshots
suffixes=()
half 96 && suffixes+=("")
half 120 && suffixes+=(-120dpi)
for suffix in "${suffixes[@]}"; do
  check "$shots/main_exit_question$suffix.png" "自动退出" "实时保护" || status=1
  check "$shots/donate_dialog$suffix.png" "非常感谢" "下次启动" "免费软件" || status=1
done
exit $status

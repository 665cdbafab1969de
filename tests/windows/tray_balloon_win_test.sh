#!/usr/bin/env bash
# The main window's tray balloons as the shell under Wine draws them, at 96
# DPI in the shared prefix and at 120 DPI in a prefix of its own:
# TrayBalloon.* shows each balloon and names its place on the screen; its
# picture is taken from the display (build/<kind>/screenshots/
# tray-balloon-N[-120dpi].png) and read back with tesseract. The title must
# read whole, its closing bracket included, and the text's words must read in
# the text's own line: the shell clipped the widest line a few pixels short,
# which cut the text's "中" or the title's ")".
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe
shots=$build/screenshots
mkdir -p "$shots"
win_path() { printf 'Z:%s' "${1//\//\\}"; }
. "$(dirname "$0")/ocr_words.sh"

# The words of each balloon's text line.
declare -A words=([1]="实时保护 启用中" [2]="实时保护启动了")

# The title's raw reads (punctuation kept) at x3 and x4.
title_text() { # png
  local op
  for op in 300% 400%; do
    convert "$1" -colorspace Gray -resize "$op" - |
      OMP_THREAD_LIMIT=1 tesseract stdin stdout -l chi_sim+eng --psm 7 2>/dev/null | tr -d ' \n'
    printf '|'
  done
}

run_at() { # suffix
  local suffix=$1 work status=0 n rect display png w h title
  work=$(mktemp -d "$shots/balloons.XXXXXX")
  KORVANTA_BALLOON_PICTURES=$work "$wine_run" "$tests" --gtest_brief=1 \
    --gtest_filter='TrayBalloon.*' >"$work/test.log" 2>&1 &
  local test=$!
  for n in 1 2; do
    # The test names the balloon's place once the shell shows it.
    while [ ! -s "$work/balloon-$n.rect" ] && kill -0 "$test" 2>/dev/null; do sleep 0.2; done
    [ -s "$work/balloon-$n.rect" ] || { echo "balloon $n$suffix was not shown"; status=1; break; }
    rect=$(tr -d '\r\n' <"$work/balloon-$n.rect")
    read -r display _ <"${WINEPREFIX:-$build/wineprefix}.state/xvfb"
    png=$shots/tray-balloon-$n$suffix.png
    # The balloon fades in: taken until it is whole (its text reads), five times at most.
    local try ok=1
    for try in 1 2 3 4 5; do
      DISPLAY=$display import -window root -crop "$rect" +repage "$png"
      w=$(identify -format %w "$png")
      h=$(identify -format %h "$png")
      convert "$png" -crop "${w}x$((h * 36 / 100))+0+$((h * 62 / 100))" +repage "$work/text.png"
      convert "$png" -crop "${w}x$((h * 34 / 100))+0+$((h * 25 / 100))" +repage "$work/title.png"
      title=$(title_text "$work/title.png")
      if [[ $title == *"Korvanta)"* ]] && read_words "$work/text.png" "${words[$n]}" >/dev/null; then
        ok=0
        break
      fi
    done
    touch "$work/balloon-$n.taken"
    if [ $ok = 0 ]; then
      echo "kept $png (${w}x$h): the title and \"${words[$n]}\" read whole"
    else
      echo "FAIL: balloon $n$suffix ($png) is cut: title read \"$title\""
      read_words "$work/text.png" "${words[$n]}" || true
      status=1
    fi
  done
  wait "$test" || { cat "$work/test.log"; status=1; }
  rm -rf "$work"
  return $status
}

status=0
if half 96; then
  run_at "" || status=1
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
run_at "-120dpi" || status=1
exit $status

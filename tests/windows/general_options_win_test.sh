#!/usr/bin/env bash
# The general options page from the outside: the shortcuts its OK makes are
# read by lnkinfo (target the test program, description the program's), the
# Explorer verb by Wine's reg, and both are gone after OK with the boxes
# cleared; the page check runs at 96 and 120 DPI and OCR (ocr_words.sh)
# reads words on its pictures.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
tests=$build/tests/windows_tests.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win_path() { printf 'Z:%s' "${1//\//\\}"; }
source "$here/ocr_words.sh"
filter=GeneralOptionsPageTest.TickedShellPlacesAreMadeAndUntickedRemoved

verb() { # type key: prints the verb's default value, fails when absent
  "$wine_run" reg query "HKCR\\$1\\shell\\Korvanta" /ve 2>/dev/null | iconv -f gbk -t utf-8 |
    sed -n 's/.*REG_SZ[[:space:]]*//p' | tr -d '\r'
}

# Steps 1 and 2 read files and keys, not pictures: the 96-DPI half alone
# runs them (the 120-DPI half ran them again in the shared prefix, clicking
# on its display beside the tests that held it).
if half 96; then
  # 1. OK with every place ticked, the places left for the outside readers.
  KORVANTA_GENOPT_KEEP=1 KORVANTA_GENOPT_OUT=$(win_path "$work/links.txt") \
    "$wine_run" "$tests" --gtest_brief=1 --gtest_filter="$filter" </dev/null >"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  mapfile -t links < <(tr -d '\r' <"$work/links.txt")
  [ "${#links[@]}" = 3 ] || { echo "expected three link paths"; exit 1; }
  for i in 0 1 2; do
    unix=$(WINEPREFIX=${WINEPREFIX:-$build/wineprefix} winepath -u "${links[$i]}" 2>/dev/null)
    links[$i]=$unix
    info=$(lnkinfo "$unix")
    grep -qi 'Local path.*\\windows_tests\.exe$' <<<"$info" || { echo "$unix:"; echo "$info"; exit 1; }
    grep -q 'Description.*澄岚工坊－卫犀(Korvanta)' <<<"$info" || { echo "$info"; exit 1; }
    args=$(sed -n 's/^[[:space:]]*Command line arguments[[:space:]]*: //p' <<<"$info")
    [ "$i" = 2 ] && want=/AutoStart || want=
    [ "$args" = "$want" ] || { echo "$unix: arguments '$args', expected '$want'"; exit 1; }
  done
  for key in txtfile folder directory; do
    [ "$(verb $key)" = "用卫犀(Korvanta)扫描" ] || { echo "no verb under $key"; exit 1; }
  done
  echo "lnkinfo reads the three links, reg the Explorer verb"

  # 2. The same test in full: the boxes cleared, OK removes them again.
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter="$filter" </dev/null >"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  for link in "${links[@]}"; do [ ! -e "$link" ] || { echo "$link is still there"; exit 1; }; done
  for key in txtfile folder directory; do
    [ -z "$(verb $key)" ] || { echo "the verb under $key is still there"; exit 1; }
  done
  echo "the links and the verb are gone"
fi

# 3. The page check at both densities, its pictures read by OCR.
check() { # suffix
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter=PageCheck.GeneralOptionsPage </dev/null
  local shot=$build/screenshots/windows-general-options$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "自动保存未处理威胁结果 显示通知 系统日志最大数 更新提示间隔 隔离保存目录"
}
if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
check "-120dpi"

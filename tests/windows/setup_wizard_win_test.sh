#!/usr/bin/env bash
# The set-up wizard's three steps on the screen at 96 and 120 DPI: its page
# check keeps a picture of each, and OCR (ocr_words.sh) reads words the user
# sees on them.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
tests=$build/tests/windows_tests.exe
source "$here/ocr_words.sh"

check() { # suffix
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter=SetupWizardTest.PageCheckOfTheThreeSteps \
    </dev/null
  local step words shot
  for step in 1:"请配置基本信息 日程计划 自动扫描内存" 2:"请配置实时保护 扫描级别 直接删除" \
              3:"请配置系统扫描 完成 询问用户"; do
    shot=$build/screenshots/windows-setup-wizard-${step%%:*}$1
    convert "$shot.bmp" "$shot.png"
    read_words "$shot.png" "${step#*:}"
  done
}

check ""
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --stop >/dev/null 2>&1 || true' EXIT
check "-120dpi"

#!/usr/bin/env bash
# The target picker over extra drives: a Wine prefix of its own gets two more
# drive letters (dosdevices links to temp folders holding deep folders), and
# a targets text naming a deep folder on each, given to a fresh tree, ticks
# both and reads back whole. The prefix and the folders go afterwards.
set -euo pipefail
root=${KORVANTA_SOURCE:?}
build=${KORVANTA_BUILD:?}
name=windows_targets
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
own=$("$root/tools/wine-own-prefix" --name "$name" --copy tests/windows_tests.exe --make "$build")
drives=$(mktemp -d)
cleanup() {
  rm -f "$own/dosdevices/q:" "$own/dosdevices/r:"
  WINEPREFIX=$own "$WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX=$own "$WINESERVER" -w >/dev/null 2>&1 || true
  "$root/tools/wine-own-prefix" --name "$name" --remove "$build" ||
    "$root/tools/wine-own-prefix" --name "$name" --remove "$build"
  rm -rf "$drives"
}
trap cleanup EXIT
mkdir -p "$drives/q/扫描/深层/a" "$drives/q/other" "$drives/r/m/n/b" "$drives/r/m/z"
ln -s "$drives/q" "$own/dosdevices/q:"
ln -s "$drives/r" "$own/dosdevices/r:"
export WINEPREFIX=$own
if [ -z "${DISPLAY:-}" ] && [ -s "$build/wineprefix.state/xvfb" ]; then
  read -r display pid <"$build/wineprefix.state/xvfb"
  kill -0 "$pid" 2>/dev/null && export DISPLAY=$display
fi
cd "$own/drive_c"
KORVANTA_TARGET_FOLDERS='Q:\扫描\深层\a\|R:\m\n\b\' "$root/tools/wine-run" \
  'C:\korvanta\tests\windows_tests.exe' --gtest_filter='ScanTargetTree.*' --gtest_brief=1

#!/usr/bin/env bash
# The options page from the outside: the settings file its scan-level save
# leaves is read back by Python's configparser (code page 936); the page
# checks of the options page (protection settings, and the scan and update
# servers pages it hosts) run at 96 and 120 DPI, and OCR (ocr_words.sh) reads
# words on the pictures of the protection and update servers pages.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# Steps 1 and 2 are the 96-DPI half's: the 120-DPI half ran them again in the
# shared prefix, on its display, beside the tests that held it (its own
# page checks run in its prefix below).
if half 96; then
  # 1. The file of the scan-level save: level 3 with its stored keys, its
  # preset for the rest, and the real-time level 4.
  KORVANTA_OPTIONS_OUT=$(win_path "$work/Korvanta.cfg") "$wine_run" "$tests" --gtest_brief=1 \
    --gtest_filter='OptionsPageTest.SavingAScanLevelStoresAndAppliesThatLevel' \
    </dev/null >"$work/gtest.log" 2>&1 || { cat "$work/gtest.log"; exit 1; }
  python3 - "$work/Korvanta.cfg" <<'PY'
import configparser, sys
cfg = configparser.ConfigParser(interpolation=None)
cfg.optionxform = str
with open(sys.argv[1], encoding="gbk") as f:
    cfg.read_file(f)
k = cfg["Korvanta"]
expected = {
    "SystemScanStrategyLevel": "3",
    "SystemScan.3.ScanStrategyLevel": "3",
    "SystemScan.3.Recursive": "0",
    "SystemScan.3.ProvocativeHeuristic": "77",
    "SystemScan.3.IncludeMailbox": "1",
    "SystemScan.3.MaxPackageDepth": "8",
    "SystemScan.3.PackageLargestFileSize": "300",
    "RealtimeShieldStrategyLevel": "4",
    "RealtimeShield.4.PackagePassword": "1",
    "RealtimeShield.4.ProvocativeHeuristic": "42",
}
wrong = {n: (k.get(n), v) for n, v in expected.items() if k.get(n) != v}
assert not wrong, f"keys differ (read, expected): {wrong}"
fields = """ScanStrategyLevel Recursive CleanRelated CleanInfected IdentifyFileFormat
ScanPEResources ScanPEStreams ScanNTFSStreams ScanHiddenObject UseDavazezDetect SelfExtractExe
PackagePassword ProvocativeHeuristic IncludeEML IncludeMailbox IncludeHTMLScript IncludeCHM
IncludeMSI IncludeISO IncludeShortcut IgnoreCorruptedFile IgnorePackedFile IdentifyUnknownPackedPE
AddCorruptedFileToExclude MaxPackageDepth PackageLargestFileSize MD5LargestFileSize FoundAction
FailedAction ThreatUnifiedTypes""".split()
missing = [f for f in fields if "SystemScan.3." + f not in k]
assert not missing, f"level 3 lacks {missing}"
assert not any(n.startswith("SystemScan.2.") for n in k), "level 2 was written"
print("settings file read back: level 3 stored with its own keys, real-time level 4")
PY

  # 2. The page checks at both densities.
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter='OptionsPageCheck.*' </dev/null
fi
. "$(dirname "$0")/ocr_words.sh"

# 3. The pictures the page checks kept at each density, read by OCR.
check_density() { # suffix
  local bmp png
  # The scan pages' pictures are kept too; their words are read by
  # scan_settings_win_test.sh on the pages alone.
  for page in protection:"保护文件系统 保护自动运行 保护进程 最小化后" \
              update-servers:"自动判断速度最快的服务器 允许下载测试版"; do
    bmp=$build/screenshots/windows-options-${page%%:*}$1.bmp
    png=${bmp%.bmp}.png
    convert "$bmp" "$png"
    echo "kept $png ($(identify -format '%wx%h, %k colours' "$png"))"
    read_words "$png" "${page#*:}"
  done
}
if half 96; then
  check_density ""
fi

half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$wine_run" "$tests" --gtest_brief=1 --gtest_filter='OptionsPageCheck.*' </dev/null
check_density "-120dpi"

#!/usr/bin/env bash
# The options page from the outside: the settings file its scan-level save
# leaves is read back by Python's configparser (code page 936); the page
# checks of the options page run at 96 and 120 DPI; the page shown by the
# demo host (protection settings, and the update servers page it hosts) is
# screenshot at both densities and OCR (tesseract, chi_sim) reads its words.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe
demo=$build/tests/controls_demo.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win_path() { printf 'Z:%s' "${1//\//\\}"; }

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
level3 = [n for n in k if n.startswith("SystemScan.3.")]
assert len(level3) == 30, f"level 3 has {len(level3)} keys: {level3}"
assert not any(n.startswith("SystemScan.2.") for n in k), "level 2 was written"
print("settings file read back: level 3 stored with its own keys, real-time level 4")
PY

# 2. The page checks at both densities.
"$wine_run" "$tests" --gtest_brief=1 --gtest_filter='OptionsPageCheck.*' </dev/null
read_words() { # png words
  if ! command -v tesseract >/dev/null; then echo "OCR skipped: no tesseract"; return 0; fi
  local big=${1%.png}-big.png text= word scale missing
  for scale in 300 400; do
    convert "$1" -colorspace Gray -resize "$scale%" "$big"
    text+=$(OMP_THREAD_LIMIT=1 tesseract "$big" - -l chi_sim+eng 2>/dev/null)
    missing=
    for word in $2; do grep -q "$word" <<<"$text" || missing+=" $word"; done
    [ -z "$missing" ] && break
  done
  rm -f "$big"
  [ -z "$missing" ] || { echo "OCR does not read$missing on $1:"; echo "$text"; return 1; }
  echo "OCR reads on $(basename "$1"): $2"
}

# 3. The demo host's options page on the screen; a picture whose words do
# not read is taken and read once more.
shoot() { # suffix category words
  local done_file=$work/done png attempt name=options${2:+-$2}$1
  for attempt in 1 2; do
    rm -f "$done_file"
    KORVANTA_DEMO_OPTIONS=$2 "$wine_run" "$demo" options --until "$(win_path "$done_file")" \
      </dev/null >"$work/demo.log" 2>&1 &
    local pid=$!
    png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
          "Korvanta controls - options" "$name" </dev/null) || png=
    touch "$done_file"
    wait $pid || true
    [ -n "$png" ] || continue
    echo "kept $png ($(identify -format '%wx%h' "$png"))"
    read_words "$png" "$3" && return 0
  done
  return 1
}
check_density() { # suffix
  shoot "$1" "" "选项设置 保护项目 启发式防御 确定"
  shoot "$1" frmUpdateServers "选项设置 保存 添加 重置"
}
check_density ""

export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --stop >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$wine_run" "$tests" --gtest_brief=1 --gtest_filter='OptionsPageCheck.*' </dev/null
check_density "-120dpi"

for bmp in "$build"/screenshots/windows-options-*.bmp; do
  convert "$bmp" "${bmp%.bmp}.png"
  echo "kept ${bmp%.bmp}.png ($(identify -format '%wx%h, %k colours' "${bmp%.bmp}.png"))"
done

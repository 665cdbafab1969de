#!/usr/bin/env bash
# The tray icon's demo page under Wine: with no X tray on the display, Wine
# shows its own tray window ("Wine System Tray"); the page's icon (a blue
# square with a white centre, drawn by the page) must be seen in it.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
work=$build/screenshots
mkdir -p "$work"
done_file=$work/tray-done.$$
win_path() { printf 'Z:%s' "${1//\//\\}"; }
rm -f "$done_file"
"$wine_run" "$build/tests/controls_demo.exe" tray_icon --until "$(win_path "$done_file")" \
  >"$work/tray-demo.log" 2>&1 &
demo=$!
finish() { touch "$done_file"; wait "$demo" || true; rm -f "$done_file"; }
trap finish EXIT

"$tools/screenshot" --build "$build" --timeout 90 "Korvanta controls - tray_icon" \
  controls-tray-page >/dev/null
# The icon goes into the tray window as the page is built; the window may
# show before the icon is painted: a few looks at most.
for attempt in 1 2 3 4 5; do
  png=$("$tools/screenshot" --build "$build" --timeout 30 --min-colours 2 "Wine System Tray" \
        controls-tray-window)
  if convert "$png" -format %c histogram:info:- | grep -qi '#1040C0'; then
    echo "the tray window shows the page's icon ($png)"
    exit 0
  fi
done
echo "no icon of the page in the tray window ($png):"
convert "$png" -format %c histogram:info:-
exit 1

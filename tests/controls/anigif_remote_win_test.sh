#!/usr/bin/env bash
# The animated picture control's remote load against a local HTTP server
# (python3 -m http.server on 127.0.0.1) serving the control's GIF fixtures.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
dir=${KORVANTA_FIXTURES:?}/controls/anigif_control
[ -f "$dir/dispose.gif" ] || bash "$(dirname "$0")/fixtures/anigif_control_gifs.sh" "$KORVANTA_FIXTURES/controls"
# The server binds before it names its port; reading that line waits for it.
coproc SERVER { exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dir" 2>/dev/null; }
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
read -r line <&"${SERVER[0]}" || { echo "the server did not start"; exit 1; }
port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' <<<"$line")
[ -n "$port" ] || { echo "no port in: $line"; exit 1; }
out=$(KORVANTA_ANIGIF_SERVER="http://127.0.0.1:$port/" \
  "$wine_run" "$build/tests/controls_tests.exe" --gtest_filter='AniGifRemote.*' 2>&1) || true
echo "$out"
grep -q '\[  PASSED  \] 1 test' <<<"$out" && ! grep -q SKIPPED <<<"$out"

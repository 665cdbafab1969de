#!/usr/bin/env bash
# A threat file another process holds, quarantined: the copy is made, the
# deletion is handed to Windows (MoveFileEx delay-until-reboot), it shows in
# "PendingFileRenameOperations" (wine reg), and a fresh Wine server start
# deletes it; the ".quax" then unscrambles to the original bytes. Runs in a
# Wine prefix of its own, so the restart touches nothing else; it schedules
# only its own file.
set -euo pipefail
root=${KORVANTA_SOURCE:?}
build=${KORVANTA_BUILD:?}
name=actions_restart
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
own=$("$root/tools/wine-own-prefix" --name "$name" --copy tests/actions_tests.exe \
  --copy tests/inspection_helper/proc_helper.exe --make "$build")
cleanup() {
  # Wine's start-up programs of the new server may still be writing into the
  # prefix: end that server first, then remove the prefix.
  WINEPREFIX=$own "$WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX=$own "$WINESERVER" -w >/dev/null 2>&1 || true
  "$root/tools/wine-own-prefix" --name "$name" --remove "$build" ||
    "$root/tools/wine-own-prefix" --name "$name" --remove "$build"
}
trap cleanup EXIT
export WINEPREFIX=$own
# The display of the shared prefix's runs serves this one too.
if [ -z "${DISPLAY:-}" ] && [ -s "$build/wineprefix.state/xvfb" ]; then
  read -r display pid <"$build/wineprefix.state/xvfb"
  kill -0 "$pid" 2>/dev/null && export DISPLAY=$display
fi
cd "$own/drive_c"
dir=$own/drive_c/korvanta/restart
mkdir -p "$dir"
head -c 2048001 /dev/urandom >"$dir/evil.exe"
cp "$dir/evil.exe" "$own/drive_c/korvanta/original.bin"

KORVANTA_RESTART_DIR='C:\korvanta\restart' "$root/tools/wine-run" \
  'C:\korvanta\tests\actions_tests.exe' --gtest_filter='RestartQuarantine.*' --gtest_brief=1

fail=0
renames=$("$root/tools/wine-run" reg query \
  'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations)
if ! grep -qiF 'korvanta\restart\evil.exe' <<<"$renames"; then
  echo "not scheduled: $renames"; fail=1
fi
"$WINESERVER" -w
[ -f "$dir/evil.exe" ] || { echo "deleted before the restart"; fail=1; }
# A new server: Wine's start-up work carries out the scheduled operations.
"$root/tools/wine-run" cmd /c exit
"$WINESERVER" -w
[ ! -e "$dir/evil.exe" ] || { echo "still there after the restart"; fail=1; }
python3 - "$dir/Quarantine/RESTART-1.quax" "$own/drive_c/korvanta/original.bin" <<'PY' || fail=1
import sys
quax, original = (open(p, "rb").read() for p in sys.argv[1:3])
block = 1024000
back = b"".join(quax[i:i + block][::-1] for i in range(0, len(quax), block))
sys.exit(0 if back == original else "the quarantine file does not unscramble to the original")
PY
exit $fail

#!/usr/bin/env bash
# A threat file another process holds, quarantined: the copy is made, the
# deletion is handed to Windows (MoveFileEx delay-until-reboot), it shows in
# "PendingFileRenameOperations" (wine reg), and a fresh Wine server start
# deletes it; the ".quax" then unscrambles to the original bytes. Files the
# user keeps after all (restored after such a quarantine, trusted after a
# scheduled deletion whether the program's list held it or not, restored
# after the behaviour defence's forced deletion) leave that list and survive
# the restart byte for byte; a file still on the program's list does not.
# A restore takes back the deletion whatever spelling of the path holds it
# (an 8.3 name among them). A file the user makes again where a listed file
# stood is never deleted: one made before the next start (that start takes
# back its deletion), one made after the restart (the start forgets an entry
# whose restart has been), through a second restart.
# Runs in a Wine prefix of its own, so the restarts touch nothing else; it
# schedules only its own files.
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
head -c 300007 /dev/urandom >"$dir/killed.exe"
cp "$dir/killed.exe" "$own/drive_c/korvanta/killed.bin"

fail=0
# A phase's failure is told and the script goes on: the files tell the rest.
tests() {
  KORVANTA_RESTART_DIR='C:\korvanta\restart' "$root/tools/wine-run" \
    'C:\korvanta\tests\actions_tests.exe' --gtest_filter="$1" --gtest_brief=1 || fail=1
}
# One server for the runs of one Windows session: a new server is a restart
# (Wine's start-up work carries out the scheduled operations), so it stays
# until the script ends it.
"$WINESERVER" -p
# The program's first run and its exit.
tests 'RestartQuarantine.*:RestartList.TwoFilesAreListedAtTheFirstExit'
# The user deletes one listed threat and puts a program of that name there;
# then the program's next start and exit, before the restart.
rm -f "$dir/swapped.exe"
printf 'MZ the user'"'"'s own program' >"$dir/swapped.exe"
tests 'RestartList.TheNextStartKeepsOnlyTheListedFile'

renames=$("$root/tools/wine-run" reg query \
  'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations)
for f in evil listed again; do
  if ! grep -qiF "korvanta\\restart\\$f.exe" <<<"$renames"; then
    echo "$f.exe not scheduled: $renames"; fail=1
  fi
done
for f in restored trusted unlisted killed spelled swapped; do
  if grep -qiF "korvanta\\restart\\$f.exe" <<<"$renames"; then
    echo "$f.exe still scheduled: $renames"; fail=1
  fi
done
"$WINESERVER" -k
"$WINESERVER" -w
[ -f "$dir/evil.exe" ] || { echo "deleted before the restart"; fail=1; }
# A new server: Wine's start-up work carries out the scheduled operations.
"$root/tools/wine-run" cmd /c exit
"$WINESERVER" -w
[ ! -e "$dir/evil.exe" ] || { echo "still there after the restart"; fail=1; }
[ ! -e "$dir/listed.exe" ] || { echo "listed.exe still there after the restart"; fail=1; }
[ "$(cat "$dir/restored.exe" 2>/dev/null)" = "MZ restored by the user" ] ||
  { echo "the restored file was lost at the restart"; fail=1; }
[ "$(cat "$dir/trusted.exe" 2>/dev/null)" = "MZ trusted by the user" ] ||
  { echo "the trusted file was lost at the restart"; fail=1; }
[ "$(cat "$dir/unlisted.exe" 2>/dev/null)" = "MZ trusted, scheduled elsewhere" ] ||
  { echo "the trusted file scheduled elsewhere was lost at the restart"; fail=1; }
cmp -s "$dir/killed.exe" "$own/drive_c/korvanta/killed.bin" ||
  { echo "the file restored after the forced deletion was lost or changed at the restart"; fail=1; }
[ "$(cat "$dir/Long Folder Name/spelled.exe" 2>/dev/null)" = "MZ restored under another spelling" ] ||
  { echo "the file restored under another spelling was lost at the restart"; fail=1; }
[ "$(cat "$dir/swapped.exe" 2>/dev/null)" = "MZ the user's own program" ] ||
  { echo "the file made again before the next start was lost at the restart"; fail=1; }
[ ! -e "$dir/again.exe" ] || { echo "again.exe still there after the restart"; fail=1; }

# After the restart the user makes a new file where again.exe stood; the
# program starts and ends again, and a second restart leaves the file alone.
printf 'MZ made again by the user' >"$dir/again.exe"
"$WINESERVER" -p
tests 'RestartList.TheStartAfterTheRestartForgetsWhatItDeleted'
"$WINESERVER" -k
"$WINESERVER" -w
"$root/tools/wine-run" cmd /c exit
"$WINESERVER" -w
[ "$(cat "$dir/again.exe" 2>/dev/null)" = "MZ made again by the user" ] ||
  { echo "the file made again after the restart was lost at the second restart"; fail=1; }
[ "$(cat "$dir/swapped.exe" 2>/dev/null)" = "MZ the user's own program" ] ||
  { echo "the file made again before the next start was lost at the second restart"; fail=1; }
python3 - "$dir/Quarantine/RESTART-1.quax" "$own/drive_c/korvanta/original.bin" <<'PY' || fail=1
import sys
quax, original = (open(p, "rb").read() for p in sys.argv[1:3])
block = 1024000
back = b"".join(quax[i:i + block][::-1] for i in range(0, len(quax), block))
sys.exit(0 if back == original else "the quarantine file does not unscramble to the original")
PY
exit $fail

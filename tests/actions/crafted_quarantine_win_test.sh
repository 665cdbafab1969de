#!/usr/bin/env bash
# A quarantine list written by this script (Python struct, the stores'
# record layout), not by the program: records whose copy is a user's
# document, whose identifier climbs folders, whose stream name climbs three
# folders out of its restore target, and one honest record. The test program
# restores and deletes each as the quarantine page does; afterwards the
# document is unchanged, nothing was written above the target, and only the
# honest record's file came back.
set -euo pipefail
exe=$KORVANTA_BUILD/tests/actions_tests.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/KorvantaConfig" "$work/Quarantine" "$work/user/a/b/c"
printf "the user's document" >"$work/user/report.doc"
cp "$work/user/report.doc" "$work/report.orig"

python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
win = "Z:" + work.replace("/", "\\")
def text(s):
    b = s.encode("gbk")
    return struct.pack("<H", len(b)) + b
def record(guid, source, copy, name, stream=""):
    return (text(guid) + text(source) + text(copy) + struct.pack("<d", 46000.5) + text(name) +
            text("") + struct.pack("<iii", 0, 6, 0) + text(source) +
            struct.pack("<iiiii", 0, 2, 20, 0, 0) + text("user") + text("PC") +
            struct.pack("<ddd", 0, 0, 0) + text("") + text(stream))
q = win + "\\Quarantine\\"
honest, streamed = "6A5B4C3D-2E1F-4A0B-9C8D-7E6F5A4B3C2D", "1B2C3D4E-5F60-4718-893A-ABCDEF012345"
for guid, content in ((honest, b"honest content"), (streamed, b"evil payload")):
    open(f"{work}/Quarantine/{guid}.quax", "wb").write(content[::-1])  # one reversed block
records = [
    record("0A0B0C0D-0E0F-4011-8213-141516171819", win + "\\user\\copied.doc",
           win + "\\user\\report.doc", "Copy.Is.A.User.File"),
    record("..\\..\\user\\report", win + "\\user\\elsewhere.doc", win + "\\user\\report.doc",
           "Identifier.Climbs"),
    record(streamed, win + "\\user\\a\\b\\c\\target.txt", q + streamed + ".quax",
           "Stream.Climbs", ":..\\..\\..\\evil.txt"),
    record(honest, win + "\\restored\\good.txt", q + honest + ".quax", "Honest.Record"),
]
body = (text("Korvanta Quarantine DB") + text("3.1") + text("2026-12-15 10:00:00") +
        struct.pack("<HIi", 1, len(records), 0) + b"".join(records) +
        struct.pack("<i", len(records)))
open(f"{work}/KorvantaConfig/KorvantaQuarantinesEx.dat", "wb").write(body)
PY

fail=0
KORVANTA_CRAFTED_DIR=$work "$KORVANTA_WINE_RUN" "$exe" \
  --gtest_filter=CraftedQuarantineList.* --gtest_brief=1 >"$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail=1; }
cmp -s "$work/user/report.doc" "$work/report.orig" ||
  { echo "the user's document was changed or removed"; fail=1; }
for f in copied.doc elsewhere.doc; do
  [ ! -e "$work/user/$f" ] || { echo "a refused record was restored to $f"; fail=1; }
done
stray=$(find "$work" -iname '*evil*' -print)
[ -z "$stray" ] || { echo "written outside the restore target: $stray"; fail=1; }
[ ! -e "$work/user/a/b/c/target.txt" ] || { echo "the refused stream's target was made"; fail=1; }
[ "$(cat "$work/restored/good.txt" 2>/dev/null)" = "honest content" ] ||
  { echo "the honest record was not restored"; fail=1; }
exit $fail

#!/usr/bin/env bash
# Writes an uncompressed AVI clip from PNG frames with ffmpeg, the way the
# system's animation control can show it: ffmpeg keeps raw frames top-down (a
# negative height), so the rows are written flipped and the height's sign is
# turned, giving the classic bottom-up clip. Checks that ffmpeg reads the first
# frame back unchanged.
#   avi_from_frames.sh FRAME_PATTERN FIRST_FRAME_PNG OUT.avi   (10 frames a second)
set -euo pipefail
pattern=$1 first=$2 out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -y -framerate 10 -i "$pattern" -vf vflip -c:v rawvideo -pix_fmt bgr24 \
  "$work/clip.avi"
python3 - "$work/clip.avi" "$out" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.index(b'strf') + 8 + 8  # the BITMAPINFOHEADER's biHeight
struct.pack_into('<i', data, at, abs(struct.unpack_from('<i', data, at)[0]))
open(sys.argv[2], 'wb').write(data)
PY
ffmpeg -loglevel error -y -i "$out" -frames:v 1 "$work/back.png"
diff=$(compare -metric AE "$first" "$work/back.png" null: 2>&1 || true)
[ "$diff" = 0 ] || { echo "avi_from_frames: the first frame reads back with $diff pixels changed"; exit 1; }

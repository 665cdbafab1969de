#!/usr/bin/env bash
# The behaviour-defence window on the display, at 96 and at 120 DPI:
# controls_demo's "provocative_defence" page opens it (captioned with the
# program title) with two held program files; OCR reads the banner and the
# detail text.
set -euo pipefail
source "$(dirname "$0")/demo_window_ocr.sh"
# The banner and the danger lines are read on their own too: on the whole
# window the banner's large bold title and the level beside its box now and
# then read as noise.
ocr_crops() { # png
  crop_part "$1" 0 0 60 12
  crop_part "$1" 0 42 100 12
}
demo_window_check provocative_defence provocative-defence "澄岚工坊－卫犀(Korvanta)" \
  "启发式防御 注意：发现可疑行为！ 危险级别 删除"

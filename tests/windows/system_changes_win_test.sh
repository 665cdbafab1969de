#!/usr/bin/env bash
# The system-changes window on the display, at 96 and at 120 DPI:
# controls_demo's "system_changes" page opens it (captioned with the program
# title) with three changes listed; OCR reads the banner and the location.
set -euo pipefail
source "$(dirname "$0")/demo_window_ocr.sh"
demo_window_check system_changes system-changes "澄岚工坊－卫犀(Korvanta)" \
  "实时保护 注意：发现系统修改！ 注册表(自动启动) 文件(自动启动)"

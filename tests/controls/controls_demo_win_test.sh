#!/usr/bin/env bash
# controls_demo under Wine: it names its pages, reports the screen's twips per
# pixel, and shows its page list and every page on the display, each kept as a
# screenshot that is not blank. The same again at 120 DPI in a second Wine
# prefix of its own (Wine's LogPixels setting), so the shared prefix of the
# other test programs keeps 96 DPI.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
demo=$build/tests/controls_demo.exe
work=$build/screenshots
mkdir -p "$work"
win_path() { printf 'Z:%s' "${1//\//\\}"; }
# Words OCR (tesseract, chi_sim) must read on a page's screenshot (grey,
# scaled x3 and x4; a word read at either scale counts):
# what the user sees, not only "not blank". One line per page that has them.
declare -A ocr_words=(
  [test]="计时器 保留的绘图 图片框"
  [timed_message_box]="无倒计时 自动退出"
  [tray_icon]="托盘图标 气球提示"
  [common_dialogs]="打开文件 字体"
  [rich_edit]="扫描报告 木马 可编辑"
  [flat_border]="扫描路径 扫描方式 开始扫描"
  [busy_wait]="Korvanta 正在加载病毒库"
  [avi_animation]="扫描动画 来自程序资源"
  [anigif]="动画图片控件 当前帧"
  [header_banner]="实时防护已开启 发现系统设置被修改 扫描设置"
  [function_header]="病毒扫描 实时防护 系统设置"
  [imageList]="图像条 系统图像列表 小图标与大图标"
  [fileInfo]="未知 没有这个文件 Korvanta"
  [tbCommands]="工具栏事件"
  [tabItems]="扫描设置 高级选项 当前页"
  [listview]="文件名称 扫描进度 事件记录"
  [folder_tree]="扫描目标 当前路径 内存中的程序"
  [collapsible_frame]="产品推荐 面板内容"
  [slider]="扫描级别 水平滑块"
  [hyperlink_label]="支持与帮助链接 使用手册"
  [threat_action]="扫描到威胁时的动作 询问用户 直接删除 隔离 忽略"
  [scan_level]="滑块移动设置扫描级别 扫描级别 高级 启发式扫描"
  [finish_actions]="完成后 仅显示报告"
  [taskpane]="病毒扫描 实时防护 详细信息"
  [scan_targets]="扫描目标 内存区 确定 取消"
)

pages=$("$wine_run" "$demo" --list | tr -d '\r')
echo "pages: $(echo $pages)"
grep -qx test <<<"$pages" || { echo "the test page is not listed"; exit 1; }

# Shows one page (or the list, for "pages") until its screenshot is taken.
shoot() { # suffix page-or-empty expected-title
  local suffix=$1 page=$2 title=$3 done_file=$work/demo-done.$$ png
  rm -f "$done_file"
  "$wine_run" "$demo" ${page:+"$page"} --until "$(win_path "$done_file")" >"$work/demo.log" 2>&1 &
  local pid=$! attempt ok=1
  # The display is shared with the other test programs, whose windows may
  # cover the page for a moment: the page is taken again, a few times at most,
  # until its words read.
  for attempt in 1 2 3; do
    png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 "$title" \
          "controls-demo-${page:-pages}$suffix") || break
    echo "kept $png ($(identify -format '%wx%h, %k colours' "$png"))"
    if read_words "$png" "${ocr_words[${page:-pages}]:-}"; then ok=0; break; fi
  done
  touch "$done_file"
  wait $pid || true
  rm -f "$done_file"
  return $ok
}

read_words() { # png words
  [ -n "$2" ] || return 0
  if ! command -v tesseract >/dev/null; then echo "OCR skipped: no tesseract"; return 0; fi
  local big=${1%.png}-big.png text= word scale
  for scale in 300 400; do
    convert "$1" -colorspace Gray -resize "$scale%" "$big"
    # One thread: OpenMP threads spinning on a busy machine slow it a hundredfold.
    text+=$(OMP_THREAD_LIMIT=1 tesseract "$big" - -l chi_sim+eng 2>/dev/null)
  done
  rm -f "$big"
  for word in $2; do
    grep -q "$word" <<<"$text" || { echo "OCR does not read \"$word\" on $1:"; echo "$text"; return 1; }
  done
  echo "OCR reads: $2"
}

check_density() { # expected-twips suffix
  local twips
  twips=$("$wine_run" "$demo" --twips | tr -d '\r')
  [ "$twips" = "$1 $1" ] || { echo "twips per pixel $twips, expected $1 $1"; exit 1; }
  echo "twips per pixel: $twips"
  shoot "$2" "" "Korvanta controls - pages"
  for page in $pages; do shoot "$2" "$page" "Korvanta controls - $page"; done
}

check_density 15 ""

# 120 DPI: a prefix of its own beside the shared one, made once per build.
export WINEPREFIX=$build/wineprefix-dpi120
trap '"$wine_run" --stop >/dev/null 2>&1 || true' EXIT
"$tools/wine-dpi120" "$build" >/dev/null
check_density 12 "-120dpi"

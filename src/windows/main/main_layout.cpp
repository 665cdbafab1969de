/*
 * Computes where the main window's controls go and what its caption says, from plain values and
 * without touching a window. ArrangeControls works from the window's size inwards: header, task
 * pane, the page host beside the pane, then the wait panel inside that host. A control whose size
 * would come out negative gets no rectangle.
 */
#include "windows/main/main_layout.h"

#include <cmath>

namespace frmKorvantaLayout {
namespace {

// A move with a negative size fails and leaves the control where it was.
std::optional<Rect> Place(float left, float top, float width, float height) {
  // Only the size is tested: zero passes, and so does a negative left or top.
  if (width < 0 || height < 0) return std::nullopt;
  return Rect{left, top, width, height};
}

}  // namespace

Layout ArrangeControls(float width, float height, bool oem, const KeptSizes& kept) {
  Layout layout;
  layout.hdrMain = Place(40, 40, width - 100, 705);
  const Rect pane{0, 785, 1815, height - 785};
  layout.exbFunctions = Place(pane.left, pane.top, pane.width, pane.height);
  const float host_left = pane.left + pane.width + 40;
  const float host_top = pane.top + 60;
  // With a window 10000 by 7000 the host starts at 1855, 845 and measures 8085 by 6115, which
  // leaves 60 free at the right and 40 below.
  layout.picPerspective = Place(host_left, host_top, width - host_left - 60, height - pane.top - 100);
  const float branding = oem ? 1400.0f : 0.0f;
  const float help_left = std::round(width - branding - 1100 - kept.help_width);
  layout.ibHelp = Place(help_left, 120, kept.help_width, kept.help_height);
  layout.ibSettings =
      Place(help_left - kept.settings_width - 100, 120, kept.settings_width, kept.settings_height);
  // Without a host rectangle there is nothing to centre in, so stWait is not set here.
  if (layout.picPerspective) {
    const Rect& host = *layout.picPerspective;
    // Centred in the page host, whose inner origin is its own top left.
    layout.stWait = Place((host.width - kept.wait_width) / 2, (host.height - kept.wait_height) / 2,
                          kept.wait_width, kept.wait_height);
  }
  return layout;
}

std::wstring CaptionText(const CaptionFacts& f) {
  std::wstring caption;
  if (f.safe_startup || f.safe_mode)
    caption = f.safe_start_file + L" " + f.version + L"  (安全原因随机改变程序名)";
  else
    caption = f.app_title + L" " + f.version;
  if (f.safe_mode) caption += L" (安全模式)";
  if (f.debug_mode) {
    caption += L" (调试模式)";
    // One of these two modes is always named in debug mode; the marks after it add up
    // independently.
    caption += f.signature_caches_open ? L" (缓冲模式)" : L" (提速模式)";
    if (f.clean_cache_open) caption += L" (vEzoruz)";
    if (f.user_threats) caption += L" (用户数据)";
    if (f.force_ph_only) caption += L" (PHO)";
    if (f.force_no_cache) caption += L" (NOC)";
  }
  if (f.oem) caption += L" " + f.oem_name;
  return caption;
}

std::wstring ExitQuestionText() {
  return L"您真的要退出澄岚工坊－卫犀(Korvanta)吗？如果是，您将失去实时保护功能！\r\n"
         L"按“是”退出，按“否”继续。\r\n\r\n将于 \\t 秒后自动退出。";
}

}  // namespace frmKorvantaLayout

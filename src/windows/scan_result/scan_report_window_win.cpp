/*
 * Builds the scan report window, fills it and handles its clicks. OpenScanReportWindow gives the
 * single instance, whose Load creates two pages in the same place, of which ShowPage shows one.
 * The pending-restart mark and Fill must come before UpdateState, which reads that mark and takes
 * the remaining count back from the box Fill wrote. Both window procedures find the object through
 * the window's user data, so that link has to be cut before the object goes.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/edit/rich_edit.h"
#include "controls/edit/select_all.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "controls/tabs/tab_control.h"
#include "foundation/error_log.h"
#include "foundation/prec_timer.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/scan_result/defend_actions.h"
#include "windows/scan_result/scan_report_text.h"
#include "windows/scan_result/scan_report_window.h"
#include "windows/scan_result/scan_result.h"

using list_dialogs::MakeChild;

namespace {

constexpr wchar_t kClass[] = L"frmScanReport";
constexpr wchar_t kPageClass[] = L"KorvantaScanReportPage";
constexpr float kBannerHeight = 735;
constexpr int kDoActionId = 1001, kReportUnknownId = 1002;
constexpr float kTabLeft = 60, kTabTop = 840;
constexpr float kBoxWidth = 2200, kBoxHeight = 300, kLabelWidth = 1560;
// The grid stands this far right of its table places, so the left labels
// keep their whole text at 120 DPI; the suggestion is as much narrower.
constexpr float kGridShift = 300;

// Page 1: the label and the box's place (twips inside the page).
struct BoxSpec {
  const wchar_t* label;
  const wchar_t* name;
  float left, top;
};
// The order must match the Box enum: Load stores the window made from entry i in boxes_[i], and
// Fill addresses it by enum value.
constexpr BoxSpec kBoxes[frmScanReport::kBoxCount] = {
    {L"扫描文件数(&F)：", L"txtScannedFiles", 1320, 0},
    {L"开始时间(&S)：", L"txtStartTime", 5520, 0},
    {L"耗时(&E)：", L"txtEllapsedTime", 1320, 480},
    {L"可执行文件(&X)：", L"txtPEFiles", 5520, 480},
    {L"压缩文件(&A)：", L"txtArchiveFiles", 1320, 960},
    {L"多媒体文件(&U)：", L"txtMediaFiles", 5520, 960},
    {L"图片文件(&P)：", L"txtPictureFiles", 1320, 1440},
    {L"邮件文件(&M)：", L"txtMailFiles", 5520, 1440},
    {L"识别威胁数(&T)：", L"txtThreatFiles", 1320, 1920},
    {L"其它文件(&O)：", L"txtDataFiles", 5520, 1920},
    {L"清理个数(&N)：", L"txtCleanedFiles", 1320, 2400},
    {L"未处理个数(&I)：", L"txtRemainFiles", 5520, 2400},
    {L"建议(&G)：", L"txtSuggestion", 1320, 3000},
};

frmScanReport* g_report = nullptr;

// 8565 - 120 = 8445 twips wide; the height below is 5820 - 840 - 640 = 4340, which leaves the
// strip under the tabs for the buttons.
float TabWidth() { return frmScanReport::kWidth - 120; }
float TabHeight() { return frmScanReport::kHeight - kTabTop - 640; }

}  // namespace

struct frmScanReport::Parts {
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucTabControl tabItems;
  controls::cRichEdit detail;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  controls::OwnedFont font;
  // Keeps the TabClick subscription alive as long as the parts. As shared_ptr<void> it needs no
  // type name here and still runs the right destructor.
  std::vector<std::shared_ptr<void>> links;
  // The body runs before the members are destroyed, so the borders go ahead of the links and the
  // font, which reverse member order would destroy first.
  ~Parts() { borders.clear(); }
};

frmScanReport* ScanReportWindow() { return g_report; }

frmScanReport& OpenScanReportWindow(HWND owner) {
  // The destructor sets g_report to null, so the next line makes a new report. A report whose
  // window could not be created is replaced here in the same way.
  if (g_report && !g_report->hwnd()) delete g_report;  // its window went with its owner
  if (!g_report) g_report = new frmScanReport(owner);
  return *g_report;
}

frmScanReport::frmScanReport(HWND owner) {
  // The page class has to exist before Load creates the two pages. On failure the object is left
  // without a window or parts, so Detail() and UpdateState need a report that opened.
  if (!list_dialogs::RegisterFormClass(kPageClass, PageProc)) return;
  if (!list_dialogs::OpenDialog(form_, parts_, kClass, FormProc, list_dialogs::kFixedDialog,
                                list_dialogs::kFixedDialogEx, kWidth, kHeight, owner, this))
    return;
  Load();
}

void frmScanReport::Load() {
  Parts& p = *parts_;
  try {
    const std::wstring title = basDefender::GetAppTitle();
    list_dialogs::SetCaption(form_, title);
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, kWidth, kBannerHeight, title, L"系统扫描报告");
    p.tabItems.Create(p.host, L"tabItems", kTabLeft, kTabTop, TabWidth(), TabHeight());
    p.tabItems.SetCoolTabs(1);
    // The two pages lie on the tab strip, one rectangle for both.
    const float left = kTabLeft + 100, top = kTabTop + 420;
    // The pages come out 8245 wide and 3860 high. Starting at 1260 they end at 5120, above the
    // buttons at 5280.
    const float width = TabWidth() - 200, height = TabHeight() - 480;
    basic_ = MakeChild(form_, kPageClass, L"", WS_CLIPCHILDREN, left, top, width, height, p.font,
                       L"picBasic", 0, WS_EX_CONTROLPARENT);
    description_ = MakeChild(form_, kPageClass, L"", WS_CLIPCHILDREN, left, top, width, height,
                             p.font, L"picDescription", 0, WS_EX_CONTROLPARENT);
    // Set only after creation, so messages sent while a page is being created find no object;
    // PageProc has to cope with null.
    SetWindowLongPtrW(basic_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(description_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    for (int32_t i = 0; i < kBoxCount; ++i) {
      const BoxSpec& b = kBoxes[i];
      // Right-aligned against its box, never left of the page.
      const float box_left = b.left + kGridShift;
      // In the left column the box starts at 1320 + 300 = 1620, which puts the label at exactly 0
      // with a width of 1560. In the right column the box starts at 5820 and the label at 4200.
      const float label_left = std::max(0.0f, box_left - kLabelWidth - 60);
      MakeChild(basic_, L"Static", b.label, SS_RIGHT, label_left, b.top + 40,
                box_left - 60 - label_left, 255, p.font, std::wstring(b.name) + L"Label");
      // This box is 6855 - 300 = 6555 wide, so it ends at 8175 inside the 8245 of the page; its
      // bottom, 3000 + 755 = 3755, stays within 3860.
      const bool many = i == kSuggestion;
      // The suggestion wraps at the box's width (a multi-line box that
      // scrolls sideways keeps a long sentence on one cut line) and its
      // scroll bar reaches the lines below.
      boxes_[static_cast<size_t>(i)] = MakeChild(
          basic_, L"Edit", L"",
          ES_READONLY | WS_TABSTOP |
              (many ? (ES_MULTILINE | WS_VSCROLL | ES_AUTOVSCROLL) : ES_AUTOHSCROLL),
          box_left, b.top, many ? 6855 - kGridShift : kBoxWidth, many ? 755 : kBoxHeight, p.font,
          b.name);
      basHelper::AddSelectAllOnCtrlA(boxes_[static_cast<size_t>(i)]);
    }
    // The detail text: button face, 10 MB of characters, read-only, so no
    // undo (kept, one report of 10,000 rows would take Wine minutes to show).
    p.detail.Init(description_);
    p.detail.SetBackColor(0x8000000F);
    p.detail.SetMaxLength(10485760);
    p.detail.SetUndoLimit(0);
    p.detail.SetViewMode(1);
    p.detail.SetBorderStyle(0);
    p.detail.SetReadOnly(true);
    RECT page{};
    GetClientRect(description_, &page);
    // Client pixels, not twips: this leaves 2 at the left, right and bottom and 1 at the top.
    p.detail.Move(2, 1, page.right - 4, page.bottom - 3);
    report_unknown_ = MakeChild(form_, L"Button", L"上报未知威胁(&K)", BS_PUSHBUTTON | WS_TABSTOP,
                                3480, 5280, 1575, 415, p.font, L"cmdReportUnknown",
                                kReportUnknownId);
    do_action_ = MakeChild(form_, L"Button", scan_report::kRestartCaption,
                           BS_DEFPUSHBUTTON | WS_TABSTOP, 5160, 5280, 1555, 415, p.font,
                           L"cmdDoAction", kDoActionId);
    cancel_ = MakeChild(form_, L"Button", L"关闭(&C)", BS_PUSHBUTTON | WS_TABSTOP, 6840, 5280,
                        1555, 415, p.font, L"cmdCancel", IDCANCEL);
    // Both buttons stay hidden until UpdateState knows the counts.
    ShowWindow(report_unknown_, SW_HIDE);
    ShowWindow(do_action_, SW_HIDE);
    basHelper::ApplyFlatBorders(form_, p.borders, true);
    controls::cBorderEx::ThinBorder(p.detail.hwnd(), true);
    p.tabItems.AddTab(L"概述");
    p.tabItems.AddTab(L"详细");
    // Subscribed after the tabs are added, so adding them cannot reach ShowPage through this
    // handler; the call below sets the first page explicitly. The handler holds this, and its
    // subscription goes with parts_.
    auto c = p.tabItems.TabClick.Subscribe([this](int32_t tab) { ShowPage(tab); });
    p.links.push_back(std::make_shared<decltype(c)>(std::move(c)));
    ShowPage(1);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.Report.GenShow)");
  }
}

// The editor is destroyed while its parent window still stands, then the form, then the parts its
// controls used. Detail may already have been destroyed by Unload or WM_DESTROY, so its Destroy
// must tolerate being repeated.
frmScanReport::~frmScanReport() {
  if (g_report == this) g_report = nullptr;
  if (parts_) parts_->detail.Destroy();
  list_dialogs::DestroyForm(form_);
  delete parts_;
}

controls::cRichEdit& frmScanReport::Detail() { return parts_->detail; }

void frmScanReport::ShowPage(int32_t tab) {
  if (tab != 1 && tab != 2) return;
  front_ = tab;
  HWND show = tab == 1 ? basic_ : description_;
  HWND hide = tab == 1 ? description_ : basic_;
  ShowWindow(hide, SW_HIDE);
  // Both pages cover the same rectangle, so the shown one is also raised to the top. The zeros are
  // ignored because of the no-move and no-size flags.
  SetWindowPos(show, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  // ShowPage is called by a tab click as well as from code. The comparison selects the tab only
  // when it differs, which keeps a click from selecting its own tab again.
  if (parts_ && parts_->tabItems.SelectedTab() != tab) parts_->tabItems.SelectTab(tab, true);
}

// Threats, cleaned and remaining come from their own fields, not from v.total, so the caller has
// to set them besides the statistics.
void frmScanReport::Fill(const ScanReportValues& v) {
  auto put = [&](Box box, const std::wstring& text) {
    SetWindowTextW(boxes_[static_cast<size_t>(box)], text.c_str());
  };
  auto number = [&](Box box, int32_t n) { put(box, std::to_wstring(n)); };
  number(kScannedFiles, v.total.lngTotalFiles);
  put(kStartTime, v.start_time);
  put(kEllapsedTime, cPrecTimer::FormatDateTime(v.elapsed_ms));
  number(kPEFiles, v.total.lngTotalPEFileCount);
  number(kArchiveFiles, v.total.lngTotalArchiveFileCount);
  number(kMediaFiles, v.total.lngTotalMediaFileCount);
  number(kPictureFiles, v.total.lngTotalPicutureFileCount);
  number(kMailFiles, v.total.lngTotalMailFileCount);
  number(kThreatFiles, v.threat_rows);
  number(kDataFiles, v.total.lngTotalDataFileCount);
  number(kCleanedFiles, v.cleaned);
  number(kRemainFiles, v.remaining);
  put(kSuggestion, v.suggestion);
}

void frmScanReport::UpdateState(const std::wstring& strDetail, int32_t lngUnknownCount) {
  // 32 characters are ample for a 32-bit number. An empty box reads as 0, so without a Fill before
  // it the remaining count draws no attention.
  wchar_t remain[32] = {};
  GetWindowTextW(boxes_[kRemainFiles], remain, 32);
  const scan_report::ReportButtons b =
      scan_report::ReportButtonState(pending_reboot_, _wtoi(remain), lngUnknownCount);
  remain_red_ = b.attention;
  // The repaint makes the box ask for its colours again, and PageProc then reads remain_red_, so
  // the flag has to be set first.
  InvalidateRect(boxes_[kRemainFiles], nullptr, TRUE);
  controls::cRichEdit& detail = parts_->detail;
  // Read-only is lifted just for replacing the text and put back straight after.
  detail.SetReadOnly(false);
  detail.SetText(L"");
  // One insertion of the whole text.
  detail.InsertText(strDetail, L"宋体", 9, false);
  detail.SetReadOnly(true);
  // Puts the caret at the start, so a long report opens at its first line instead of its end.
  detail.SetSelection(0, 0);
  SetWindowTextW(do_action_, b.do_action_caption.c_str());
  ShowWindow(do_action_, b.do_action_visible ? SW_SHOW : SW_HIDE);
  ShowWindow(report_unknown_, b.report_unknown_visible ? SW_SHOW : SW_HIDE);
}

// The action dialog is owned by the main window, or by the report's own owner when there is none.
// It must not be owned by the report: Windows destroys owned windows with their owner, and the
// report closes right after.
void frmScanReport::ClickDoAction() {
  if (pending_reboot_) {
    if (result_) result_->TriggerReboot();
  } else {
    // The rows of the window the report came from (a scan, the pending
    // threats, the real-time results).
    ShowDefendActions(MainWindow().hWnd() ? MainWindow().hWnd() : GetWindow(form_, GW_OWNER),
                      false, result_);
  }
  Unload();
}

void frmScanReport::ClickReportUnknown() {
  // Lives until the method returns, so it covers the whole of ReportThreats. The report stays open
  // afterwards, unlike with the other two buttons.
  scan_result::BusyCursor busy;
  if (result_) result_->ReportThreats(false);
}

void frmScanReport::Unload() {
  // First of all, while the page that holds the editor still exists.
  if (parts_) parts_->detail.Destroy();
  // The pages answer colour messages through the object too.
  for (HWND page : {basic_, description_})
    if (page) SetWindowLongPtrW(page, GWLP_USERDATA, 0);
  // The pages no longer lead to the object by now, so a colour or focus message arriving during
  // the teardown gets default treatment. No member is used after this call.
  list_dialogs::LetGo(g_report, this, form_);
}

LRESULT CALLBACK frmScanReport::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<frmScanReport*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    // Read-only edit boxes ask for their colours through this message, just as labels do. The
    // remaining box is therefore recognised by its handle in lp, and everything else gets the
    // normal text colour.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
      HDC dc = reinterpret_cast<HDC>(wp);
      const bool remain = self && reinterpret_cast<HWND>(lp) == self->boxes_[kRemainFiles];
      SetTextColor(dc, remain && self->remain_red_ ? RGB(255, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
      return list_dialogs::FaceColours(wp);
    }
    case WM_SETFOCUS:
      // Focus given to the detail page moves on to its editor, so the keyboard works on the text.
      if (self && hwnd == self->description_ && self->parts_) {
        SetFocus(self->parts_->detail.hwnd());
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK frmScanReport::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<frmScanReport*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_COMMAND:
      // Clicks are handled only while the object is attached. The action and close buttons end in
      // Unload, so their cases return without touching self again.
      if (!self || HIWORD(wp) != BN_CLICKED) break;
      switch (LOWORD(wp)) {
        case kDoActionId:
          self->ClickDoAction();
          return 0;
        case kReportUnknownId:
          self->ClickReportUnknown();
          return 0;
        case IDCANCEL:
          self->Unload();
          return 0;
      }
      break;
    case WM_CLOSE:
      return list_dialogs::CloseForm(hwnd, self);
    case WM_DESTROY:
      // Destroyed with its owner: the detail text lets go of its editor while
      // that still stands, and the next report makes a fresh window.
      if (self) {
        // A parent receives WM_DESTROY before its children are destroyed, so the editor is still
        // there at this point.
        if (self->parts_) self->parts_->detail.Destroy();
        // The null handle is the sign by which OpenScanReportWindow later deletes this object and
        // makes another.
        self->form_ = nullptr;
        // Messages that still follow, such as WM_NCDESTROY, then find no object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

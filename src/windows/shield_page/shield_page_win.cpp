/*
 * Builds the protection page's windows the first time they are asked for and keeps them in step
 * with the controller and the threat, quarantine and history stores. hwnd() runs Load, which fills
 * Parts, sets the controller's hooks, reads the counters and then calls LoadProtection. Clicks and
 * keys go out through the Actions table; changes come back through the hooks into ShowLook and the
 * Update methods, which write the rows and counters. A null parts_ means the page is not loaded,
 * and the drawing methods then return at once. Replaced actions must be set before the first
 * hwnd(), because Load already calls several.
 */
#include "windows/shield_page/shield_page.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "actions/history_store.h"
#include "actions/quarantines.h"
#include "actions/threat_collection.h"
#include "controls/base/screen_units.h"
#include "controls/base/tip_window.h"
#include "controls/buttons/hand_cursor.h"
#include "controls/buttons/hyperlink_label.h"
#include "controls/frames/caption_frame.h"
#include "controls/frames/collapsible_frame.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/function_header.h"
#include "controls/listview/listview.h"
#include "detection/harm_sites.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_sources.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/version_info.h"
#include "protection/app_logos.h"
#include "protection/defence_rules.h"
#include "protection/registry_snapshot.h"
#include "protection/shield_controller.h"
#include "scanner/heuristic/behavior_rules.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/resource_pictures.h"
#include "startup/settings_files.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"
#include "windows/pending_threats/pending_threats.h"
#include "windows/provocative_defence/frm_provocative_defence.h"
#include "windows/shield_results/shield_results.h"
#include "windows/system_changes/frm_system_changes.h"
#include "windows/view_refresh.h"

namespace {

constexpr wchar_t kClass[] = L"KorvantaShieldPage";
constexpr int32_t kPageIcon = 115;
constexpr wchar_t kDescription[] =
    L"保护功能是保护您计算机远离安全威胁的一整套保护措施，例如病毒、间谍、恶意软件等。"
    L"这些服务可以单独的被暂停，恢复或禁用。";
constexpr wchar_t kNoDefences[] = L"目前没有未处理的可疑行为。";
constexpr wchar_t kLoadingText[] = L"正在初始化，请稍候...";
constexpr wchar_t kUpdated[] = L"最后更新:";
constexpr uint32_t kHighlightText = RGB(0, 0, 250);

// Twips of the layout.
constexpr float kHeaderHeight = 480;
// Serves both as the margin around the page and as the space between its stacked blocks.
constexpr float kGap = 60;
constexpr float kMonitorTop = 1050;
constexpr float kMonitorHeight = 1020;
// Also marks where the panel's content begins: the logos start at 315 + 60 = 375 and the
// empty-list label at 315 + 120 = 435, so a collapsed panel has no room for either.
constexpr float kCollapsedHeight = 315;
constexpr float kPanelHeight = 1320;
// The sum of the state and operation columns, which Load makes 180 and 90 wide before scaling.
// SizeColumns leaves this much free and never changes those two, so the three numbers must move
// together.
constexpr int kColumnReservePixels = 270;

// The command pictures' control ids on the form.
constexpr int kPictureId = 100;

// One fixed row of the list. The image field is a position in kRowImages, not a resource id: the
// engine row's 5 picks the sixth entry, 157. The data and state columns are missing here because
// SetRow fills them later.
struct RowSpec {
  const wchar_t* name;
  int16_t image;
  int16_t indent;
  const wchar_t* operation;
};
// The order must match the Row enum, since Load adds each entry under its array index and the rest
// of the page addresses rows by those enum values.
constexpr RowSpec kRows[] = {
    {L"主程序", 0, 0, L"单击更新"},       {L"扫描引擎", 5, 0, L"单击更新"},
    {L"威胁数据库", 1, 2, L"单击更新"},   {L"启发数据库", 1, 2, L"单击更新"},
    {L"不良网站数据库", 1, 2, L"单击更新"}, {L"威胁", 2, 0, L"单击历史"},
    {L"未处理威胁", 2, 2, L"单击处理"},   {L"隔离区", 3, 2, L"单击隔离区"},
    {L"实时保护", 1, 0, L"单击设置"},
};
// New pictures belong at the end; inserting one earlier would shift the positions that kRows
// refers to.
constexpr int32_t kRowImages[] = {110, 141, 137, 135, 146, 157};

struct PictureSpec {
  int32_t icon;
  const wchar_t* tip;
};
// Ordered as the Picture enum: the index becomes the control id on the form and is cast back to
// Picture on a click. The tips are only the first ones, as ShowLook replaces them with the
// controller's.
constexpr PictureSpec kPictures[] = {
    {kShieldIconStart, L"启动保护"}, {kShieldIconPause, L"暂停保护"}, {kShieldIconStop, L"停止保护"}};

struct LinkSpec {
  const wchar_t* name;
  const wchar_t* caption;
};
// Ordered as the Link enum, and so also as the counters array and the link_actions array in Load.
constexpr LinkSpec kLinks[] = {{L"hlkMonitoredThreats", L"已监控威胁："},
                               {L"hlkSystemChanges", L"已监控修改："},
                               {L"hlkMonitoredDefences", L"可疑的行为："}};

using controls::PixelsX;
using controls::PixelsY;

std::wstring Number(int32_t n) { return std::to_wstring(n); }

// The program's major and minor numbers from its version text ("1.02.0.35" gives "1.2").
std::wstring MajorMinor(const std::wstring& version) {
  const size_t dot = version.find(L'.');
  // A version without a dot has no minor part to tidy and is returned unchanged.
  if (dot == std::wstring::npos) return version;
  const size_t next = version.find(L'.', dot + 1);
  const std::wstring minor = version.substr(dot + 1, next == std::wstring::npos ? next : next - dot - 1);
  // Going through a number drops the leading zero, so "02" becomes 2 and the result is "1.2". A
  // minor part that does not start with digits reads as 0.
  return version.substr(0, dot) + L"." + std::to_wstring(std::wcstol(minor.c_str(), nullptr, 10));
}

}  // namespace

// All that exists only while the page is loaded. Keeping it behind one pointer lets Unload drop
// everything together and lets the other methods test a single value before touching a window.
struct frmShieldPage::Parts {
  HWND form = nullptr;
  controls::TipWindow tips;
  HFONT font = nullptr, bold = nullptr;
  controls::ControlHost host;
  ucFunctionHeader fhFunction;
  HWND pictures[3] = {};
  // Copied from the controller's look by ShowLook. The buttons themselves are never disabled as
  // windows, so drawing and clicking both depend on this array. It starts all false, hence grey
  // and dead until the first ShowLook.
  bool enabled[3] = {};
  HICON icons[3] = {};
  HWND shield = nullptr, description = nullptr;
  controls::ucCaptionFrame fraMonitor;
  controls::ucHyperLink links[3];
  HWND counters[3] = {};
  HWND counter_images[4] = {};
  HWND lblMonitor = nullptr, txtMonitor = nullptr;
  controls::ucListView lvObjects;
  controls::ucFrame fraRecommendations;
  controls::Label lblNoRecommendations;  // shown when there is no recommendation
  std::vector<std::unique_ptr<controls::PictureBox>> logos;
  std::vector<std::wstring> logo_urls;
  HWND loading = nullptr;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  // Holds the event links made by ::Link for as long as the page is loaded; most of their handlers
  // capture the page pointer.
  std::vector<std::shared_ptr<void>> connections;
  int32_t recommendations = 2;
  // The full status text, while the box itself may show a shortened form. Focus changes redraw
  // from here, and ShowLook compares against it to skip unchanged text.
  std::wstring monitor_text;
  // The order matters. Connections go first so that no handler stays linked while controls are
  // torn down, then the borders and logos while their windows still exist, then the form. The
  // fonts are deleted last because the child windows were using them.
  ~Parts() {
    connections.clear();
    borders.clear();
    logos.clear();
    if (form && IsWindow(form)) DestroyWindow(form);
    for (HFONT f : {font, bold})
      if (f) DeleteObject(f);
  }
};

// Only fills in the default actions; no window is made here. The lambdas hold this object and the
// controller reference, so the controller must outlive the page. A replaced action may be empty,
// since callers test each one before calling it.
frmShieldPage::frmShieldPage(frmShield& shield) : shield_(shield) {
  actions_.SetupMonitor = [this](bool start) { shield_.SetupMonitor(start); };
  actions_.PauseResumeMonitor = [this] { shield_.PauseResumeMonitor(); };
  actions_.LoadProtection = [this] { shield_.LoadProtection(); };
  actions_.UnloadProtection = [this] { shield_.UnloadProtection(); };
  actions_.ShowShieldResults = [this] { shield_.ShowShieldResults(); };
  actions_.ShowSystemChanges = [] { basSystemChanges::ShowSystemChangesEx(); };
  actions_.ShowPendingThreats = [](bool parent) {
    frmPendingThreats& window = PendingThreatsWindow();
    // Read before Show, which would make the answer true every time. The taskbar button then
    // flashes only when the window was not already visible.
    const bool shown = window.Loaded() && IsWindowVisible(window.hWnd());
    window.Show(parent ? MainWindow().hWnd() : nullptr);
    if (!shown) basHelper::FlashTaskbarButton(window.hWnd());
    // Raises the window without moving or sizing it, which also covers the case where it was open
    // behind others.
    SetWindowPos(window.hWnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  };
  actions_.ShowDefenceWindow = [] {
    frmProvocativeDefence& window = ProvocativeDefenceWindow();
    window.Show();
    window.LoadItems();
  };
  actions_.ShieldThreats = [] { return ShieldResultsWindow().TotalThreats(); };
  actions_.SystemChanges = [] { return basSystemChanges::ShieldCounters().Shown; };
  actions_.PendingDefences = [] { return basProvocativeDefence::PendingDefences().Count(); };
  actions_.QuarantineCount = [] { return basQuarantines::Quarantines().Count(); };
  actions_.PendingThreats = [] { return basCoreEngine::CountThreats(2, 0); };
  actions_.OpenAddress = [](const std::wstring& address) {
    basHelper::ShellExecuteFile(MainWindow().hWnd(), address, L"Open", L"");
  };
  actions_.RecommendFile = [] { return basHelper2::GetDataFolder() + L"\\KorvantaInfo.dat"; };
  actions_.ShowInformation = [this](const std::wstring& text) {
    // Owned by the main window when that exists, otherwise by the page's own form, so the message
    // box has an owner either way.
    page_parts::ShowMessage(MainWindow().hWnd() ? MainWindow().hWnd() : hwnd(), text,
                            MB_OK | MB_ICONINFORMATION);
  };
}

frmShieldPage::~frmShieldPage() { Unload(); }

// Loads on demand. Load sets parts_ before it makes the child windows, so a call arriving during
// the load gets the form back instead of starting a second one. If the form could not be made,
// parts_ stays null and the next call tries again.
HWND frmShieldPage::hwnd() {
  if (!parts_) Load();
  return parts_ ? parts_->form : nullptr;
}

// Reads parts_ directly rather than through hwnd(), so asking for a control never causes a load.
// The accessors below do the same.
controls::ucListView* frmShieldPage::Objects() { return parts_ ? &parts_->lvObjects : nullptr; }
controls::ucFrame* frmShieldPage::Recommendations() { return parts_ ? &parts_->fraRecommendations : nullptr; }
HWND frmShieldPage::CommandPicture(Picture which) const {
  return parts_ ? parts_->pictures[which] : nullptr;
}
bool frmShieldPage::CommandEnabled(Picture which) const {
  return parts_ && parts_->enabled[which];
}
controls::ucHyperLink* frmShieldPage::SummaryLink(Link which) {
  return parts_ ? &parts_->links[which] : nullptr;
}
HWND frmShieldPage::CounterBox(Link which) const { return parts_ ? parts_->counters[which] : nullptr; }
HWND frmShieldPage::CounterImage(int32_t which) const {
  // Takes a plain number because the fourth picture has no Link value, hence the range check that
  // the enum-typed accessors go without.
  return parts_ && which >= 0 && which < 4 ? parts_->counter_images[which] : nullptr;
}
HWND frmShieldPage::MonitorBox() const { return parts_ ? parts_->txtMonitor : nullptr; }
HWND frmShieldPage::Description() const { return parts_ ? parts_->description : nullptr; }
HWND frmShieldPage::LoadingPanel() const { return parts_ ? parts_->loading : nullptr; }
std::wstring frmShieldPage::Title() const { return parts_ ? parts_->fhFunction.Title() : L""; }
int32_t frmShieldPage::LogoCount() const {
  return parts_ ? static_cast<int32_t>(parts_->logos.size()) : 0;
}
controls::PictureBox* frmShieldPage::Logo(int32_t index) {
  if (!parts_ || index < 0 || index >= LogoCount()) return nullptr;
  return parts_->logos[static_cast<size_t>(index)].get();
}

// Finds the page through the window's user data. Messages also arrive while the form is being made
// and while it is being destroyed, when parts_ is null; each case that needs the page therefore
// tests ready first, and the others fall back to plain handling.
LRESULT CALLBACK frmShieldPage::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmShieldPage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  const bool ready = self && self->parts_;
  switch (msg) {
    case WM_SIZE:
      if (ready) self->ArrangeControls();
      return 0;
    case WM_CLOSE:
      return 0;  // the page ends with its host
    case WM_DRAWITEM:
      if (ready) {
        // The owner-drawn children of the form are the three command pictures; DrawPicture checks
        // the id again and ignores any other.
        self->DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      break;
    case WM_COMMAND:
      if (ready && HIWORD(wParam) == BN_CLICKED) {
        // Ids 100 to 102 become 0 to 2. The summary frame forwards its children's notifications
        // with id 0, which gives -100 here and is rejected by the range check.
        const int id = LOWORD(wParam) - kPictureId;
        if (id >= 0 && id < 3) self->PictureClicked(static_cast<Picture>(id));
        return 0;
      }
      if (ready && reinterpret_cast<HWND>(lParam) == self->parts_->txtMonitor) {
        // The whole text while the box has the focus, shortened otherwise.
        if (HIWORD(wParam) == EN_SETFOCUS) {
          // Must be set before the call, because ShowMonitorText reads shorten_ to decide between
          // the whole and the shortened text. The losing-focus branch does the same in reverse.
          self->shorten_ = false;
          self->ShowMonitorText(self->parts_->monitor_text);
        } else if (HIWORD(wParam) == EN_KILLFOCUS) {
          self->shorten_ = true;
          self->ShowMonitorText(self->parts_->monitor_text);
        }
      }
      return 0;
    case WM_SETCURSOR:
      if (ready) {
        // For WM_SETCURSOR, wParam is the window under the pointer. Returning TRUE stops further
        // handling, which would otherwise put the arrow back.
        for (HWND picture : self->parts_->pictures)
          if (reinterpret_cast<HWND>(wParam) == picture) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
          }
      }
      break;
    case WM_CTLCOLORSTATIC:
      // The read-only boxes and labels on the button face.
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      // The loading panel is a static as well, so it must be picked out by handle. The text
      // background and the returned brush use the same colour, or the text would stand on a strip
      // of a different shade.
      if (ready && reinterpret_cast<HWND>(lParam) == self->parts_->loading) {
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOBK));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
      }
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);  // the page's keys then reach the host's key preview
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Form_Load: the windows, the rows, the recommendations, then the page's
// share of protection; a failed step logs "(Shield.Load)" and leaves the
// loading panel up.
void frmShieldPage::Load() {
  HWND form =
      page_parts::MakePageForm(kClass, FormProc, L"卫犀防护", PixelsX(9300), PixelsY(6165), this);
  // Without a form there is nothing to clean up: parts_ is still null and the page counts as not
  // loaded.
  if (!form) return;
  // From here on FormProc treats the page as ready and hwnd() returns this form, although the
  // children are still to come.
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  p.form = form;
  p.host.SetWindow(form);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  try {
    SendMessageW(form, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(page_parts::ResourceIcon(kPageIcon, 16)));
    p.font = page_parts::MakePageFont(form);
    LOGFONTW lf{};
    GetObjectW(p.font, sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    // Turns 16 points into pixels; the negative sign asks for character height rather than cell
    // height. At 15 twips per pixel, 1440 / 15 gives 96 dots per inch and 16 * 96 / 72 rounds to
    // 21.
    lf.lfHeight = -MulDiv(16, static_cast<int>(1440 / controls::TwipsPerPixelY() + 0.5), 72);
    p.bold = CreateFontIndirectW(&lf);

    p.fhFunction.Create(p.host, L"fhFunction", 0, 0, 9300, kHeaderHeight);
    p.fhFunction.SetTitle(L"实时保护");

    // The command pictures: owner-drawn, lit or grey, each with its tip.
    p.tips.Create(form);
    // The picture's edge; the button is 4 pixels larger to leave a border of 2 on each side.
    // ArrangeControls and DrawPicture work out the same sizes for themselves, so a change here has
    // to be made there too.
    const int icon = page_parts::Scaled(24);
    for (int i = 0; i < 3; ++i) {
      p.icons[i] = page_parts::ResourceIcon(kPictures[i].icon, icon);
      p.pictures[i] = CreateWindowExW(0, L"Button", kPictures[i].tip,
                                      WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, icon + 4, icon + 4,
                                      form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPictureId + i)),
                                      instance, nullptr);
      SetWindowPos(p.pictures[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      p.tips.SetTool(reinterpret_cast<UINT_PTR>(p.pictures[i]), kPictures[i].tip, true);
    }

    p.shield =
        CreateWindowExW(0, L"Static", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON | SS_REALSIZEIMAGE,
                        0, 0, PixelsX(480), PixelsY(480), form, nullptr, instance, nullptr);
    SendMessageW(p.shield, STM_SETICON,
                 reinterpret_cast<WPARAM>(page_parts::ResourceIcon(kPageIcon, page_parts::Scaled(32))), 0);
    p.description = CreateWindowExW(0, L"Static", kDescription, WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                                    0, 0, 100, 40, form, nullptr, instance, nullptr);
    SendMessageW(p.description, WM_SETFONT, reinterpret_cast<WPARAM>(p.font), FALSE);

    // The summary frame: three links with their counters, the status line.
    p.fraMonitor.Create(form, nullptr, L"fraMonitor", kGap, kMonitorTop, 9000, kMonitorHeight);
    p.fraMonitor.SetCaption(L"摘要", p.font);
    HWND frame = p.fraMonitor.hwnd();
    // Calls the page's own methods rather than the actions directly, so the links share the error
    // logging and the empty-list check with the keys.
    const std::function<void()> link_actions[3] = {[this] { ShowShieldResults(); },
                                                   [this] { ShowSystemChangesEx(); },
                                                   [this] { ShowPendingDefences(); }};
    for (int i = 0; i < 3; ++i) {
      controls::ucHyperLink& link = p.links[i];
      link.Create(p.host, kLinks[i].name, 120, 330, 1200, 255, nullptr, &p.fraMonitor);
      link.SetCaption(kLinks[i].caption);
      link.SetAutoOpen(false);
      // The action is copied into the handler because link_actions is a local array that is gone
      // once Load returns.
      p.connections.push_back(
          ::Link(link.LinkClick, [action = link_actions[i]](const std::wstring&) { action(); }));
      // A child of the frame, not of the form, so ArrangeControls places it in frame coordinates.
      // Being a read-only edit, it lets the number be selected and copied.
      p.counters[i] =
          CreateWindowExW(0, L"Edit", L"0", WS_CHILD | WS_VISIBLE | ES_READONLY, 0, 0, PixelsX(600),
                          PixelsY(255), frame, nullptr, instance, nullptr);
      SendMessageW(p.counters[i], WM_SETFONT, reinterpret_cast<WPARAM>(p.font), FALSE);
    }
    p.lblMonitor =
        CreateWindowExW(0, L"Static", L"最后扫描：", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0,
                        PixelsX(1400), PixelsY(255), frame, nullptr, instance, nullptr);
    p.txtMonitor = CreateWindowExW(
        0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0, 0,
        100, PixelsY(255), frame, nullptr, instance, nullptr);
    for (HWND child : {p.lblMonitor, p.txtMonitor})
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(p.font), FALSE);
    const int counter_icon = page_parts::Scaled(16);
    for (int i = 0; i < 4; ++i) {
      p.counter_images[i] =
          CreateWindowExW(0, L"Static", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON | SS_REALSIZEIMAGE, 0, 0,
                          counter_icon, counter_icon, frame, nullptr, instance, nullptr);
      SendMessageW(p.counter_images[i], STM_SETICON,
                   reinterpret_cast<WPARAM>(page_parts::ResourceIcon(kShieldCounterIcons[i], counter_icon)),
                   0);
    }
    // An edit control notifies its parent, here the frame, so the status box's focus changes would
    // not reach FormProc by themselves. They are passed on with the child's handle, by which
    // FormProc recognises the box.
    p.fraMonitor.Command = [this](WORD code, HWND child) {
      SendMessageW(parts_->form, WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(child));
    };

    // The list of nine rows.
    controls::ucListView& lv = p.lvObjects;
    lv.Create(p.host, L"lvObjects", kGap, 2200, 9000, 3000);
    lv.Initialize();
    const int row_icon = page_parts::Scaled(16);
    page_parts::ShareListIcons(lv, {std::begin(kRowImages), std::end(kRowImages)}, row_icon);
    lv.ColumnAdd(0, L"名称", static_cast<int16_t>(page_parts::Scaled(180)));
    lv.ColumnAdd(1, L"数据", static_cast<int16_t>(page_parts::Scaled(220)));
    lv.ColumnAdd(2, L"状态", static_cast<int16_t>(page_parts::Scaled(180)));
    lv.ColumnAdd(3, L"操作", static_cast<int16_t>(page_parts::Scaled(90)));
    lv.SetBorderStyle(1);
    lv.SetFullRowSelect(true);
    lv.SetUnderlineHot(true);
    lv.SetOneClickActivate(true);
    lv.SetMultiSelect(false);
    // Rows are found by fixed numbers in SetRow, ItemClick and SubItemPrePaint. Sorting or
    // clearing the list would break that link, so both are turned off.
    lv.AllowSort = false;
    lv.AllowListPopupMenu = false;
    lv.AllowClear = false;
    lv.RaiseSubItemPrePaint = true;
    lv.IgnoreListviewColumns = true;
    lv.ParentForm = MainWindow().hWnd();
    // Each row is added under its array index, which makes the list's row numbers equal to the Row
    // values.
    for (int32_t row = 0; row < static_cast<int32_t>(std::size(kRows)); ++row) {
      lv.ItemAdd(row, kRows[row].name, kRows[row].indent, kRows[row].image);
      lv.SetSubItemText(row, 3, kRows[row].operation);
    }
    const std::wstring version = basHelper::GetVersionText();
    SetRow(kRowProgram, 1, version);
    cFileFuncs files;
    SetRow(kRowProgram, 2, kUpdated + files.GetFileDateTime(os::ProgramFilePath()));
    SetRow(kRowEngine, 1, MajorMinor(version));
    SetRow(kRowShield, 1, L"0");
    // The rows go in before the report view: in it the platform lays out
    // the column header again for every row and cell added.
    lv.SetViewMode(1);
    lv.InitUserFunctions(true);
    p.connections.push_back(::Link(lv.ItemClick, [this](int32_t& row) { ItemClick(row); }));
    p.connections.push_back(
        ::Link(lv.OnSubItemPrePaint,
               [this](int32_t item, int16_t sub, uint32_t& back, uint32_t& fore, bool& apply) {
                 SubItemPrePaint(item, sub, back, fore, apply);
               }));
    p.connections.push_back(::Link(lv.Resize, [this] { SizeColumns(); }));

    // The recommended applications at the bottom.
    p.fraRecommendations.Create(p.host, L"fraRecommendations", kGap, 4000, 9000, kPanelHeight);
    p.fraRecommendations.SetCOLORSCHEME(0);
    p.fraRecommendations.SetColour(controls::ucFrame::kBorderColor, 0x8000000F);  // button face
    p.fraRecommendations.SetCaption(L"产品推荐");
    p.fraRecommendations.SetButton(true);
    p.connections.push_back(
        ::Link(p.fraRecommendations.ButtonClicked, [this] { RecommendationsClicked(); }));
    // The path has to be set before the database is read, and the database read before the logos
    // are made from it. The panel already exists, since the logos are placed inside it.
    basAppLogos::SetLogoInfoFilePath(actions_.RecommendFile ? actions_.RecommendFile() : L"");
    basAppLogos::LoadRecommendDB();
    LoadRecommendLogos();
    if (p.logos.empty()) {
      // No recommendation file ships: the panel says so rather than stay blank.
      p.lblNoRecommendations.Create(p.fraRecommendations, L"lblNoRecommendations", 120,
                                    kCollapsedHeight + 120, 3000, 300);
      p.lblNoRecommendations.SetBackStyle(0);
      p.lblNoRecommendations.SetAutoSize(true);
      p.lblNoRecommendations.SetCaption(L"暂无推荐");
    }
    p.recommendations = RecommendationsStateSetting();
    // State 0 hides the panel altogether; 1 and 2 both show it and differ only in the expanded
    // flag. The layout reads visibility and expansion back from the panel, so both are set before
    // ArrangeControls runs.
    p.fraRecommendations.SetVisible(p.recommendations != 0);
    p.fraRecommendations.SetExpanded(p.recommendations == 2);

    // The loading panel.
    p.loading =
        CreateWindowExW(0, L"Static", L"", WS_CHILD | SS_CENTER | SS_CENTERIMAGE | WS_BORDER, 0, 0,
                        PixelsX(4800), PixelsY(900), form, nullptr, instance, nullptr);
    // The panel was created without WS_VISIBLE, so it stays hidden until ShowLoad.
    SendMessageW(p.loading, WM_SETFONT, reinterpret_cast<WPARAM>(p.bold), FALSE);
    // Flat borders on the summary frame's boxes only: the list and the
    // custom controls keep their own subclassing.
    basHelper::ApplyFlatBorders(p.fraMonitor.hwnd(), p.borders, true);

    // The controller draws through the page.
    ShieldHooks& hooks = shield_.Hooks();
    // The hooks capture this page, so Unload has to clear each one before the page goes.
    hooks.LookChanged = [this] { ShowLook(); };
    hooks.UpdateShieldThreats = [this] {
      UpdateShieldThreats();
      // Every threat protection found was handled (quarantined, deleted):
      // the row and the pane say so at once, not "none found" from before.
      // One left unhandled is told by protection's own balloon.
      if (actions_.PendingThreats && actions_.PendingThreats() == 0) UpdatePendingInfo();
    };
    // Announced through view_refresh instead of writing row 7 directly, so the handler needs no
    // page pointer.
    hooks.QuarantineChanged = [] { view_refresh::QuarantineChanged(); };
    hooks.ShowBusy = [this](bool busy) {
      SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
    };
    basRegistrySnapshot::InstallSnapshotHooks(shield_, basSystemChanges::ShowSystemChanges);
    // A form made in its host is laid out when the host sizes it, at once.
    if (!page_parts::LaidOutByHost(form)) ArrangeControls();

    // The threats earlier runs left unhandled are read below; the pending-
    // threat window is made, and they become its rows, when it is first shown.
    frmPendingThreats& pending = PendingThreatsWindow();
    // Handling a pending threat can change both the pending row and the summary's threat counter,
    // so the two are read again together.
    pending.PendingThreatsChanged = [this] {
      UpdatePendingInfo();
      UpdateShieldThreats();
    };

    shorten_ = true;
    // Shown before the reads below, which may take a while; ShowLoad also lets the panel paint
    // itself.
    ShowLoad();
    UpdateThreatDBsVersionInfo();
    UpdateQuarantineCount();
    UpdateLastScanDateTime();
    // Must come before UpdatePendingInfo, which would otherwise count without the threats saved by
    // earlier runs.
    pending.LoadScanResults(true);
    UpdatePendingInfo();
    UpdateShieldThreats();
    UpdateSystemChangesInfo();
    UpdateMonitoredDefences();
    // Runs after the hooks are set, so changes to the look that protection makes while loading
    // already reach the page.
    if (actions_.LoadProtection) actions_.LoadProtection();
    // Draws the state once without waiting for a hook, since the pictures stay grey and inactive
    // until ShowLook has run.
    ShowLook();
    HideLoad();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Load)");
  }
}

// Runs from the host and again from the destructor; the second call finds parts_ null and returns.
// The windows are dropped even when one of the steps inside the try block throws.
void frmShieldPage::Unload() {
  if (!parts_) return;
  try {
    ShieldHooks& hooks = shield_.Hooks();
    // Cleared before UnloadProtection, so that what the controller does while stopping no longer
    // draws on a page that is going away.
    hooks.LookChanged = nullptr;
    hooks.UpdateShieldThreats = nullptr;
    hooks.QuarantineChanged = nullptr;
    hooks.ShowBusy = nullptr;
    if (actions_.UnloadProtection) actions_.UnloadProtection();
    // Unhandled threats are kept for the next run unless the user said not to.
    if (basDefender::Settings().SaveScanResults) ShieldResultsWindow().SaveScanResults();
    PendingThreatsWindow().PendingThreatsChanged = nullptr;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Exit)");
  }
  // reset() stores null before it deletes, so messages sent while the form is destroyed find ready
  // false in FormProc and do not touch half-destroyed parts.
  parts_.reset();
  initialized_ = false;
}

// Does nothing while the page is not loaded, so callers need no check of their own. Column 1 holds
// the data and column 2 the state; Load sets the name and the operation.
void frmShieldPage::SetRow(int32_t row, int32_t column, const std::wstring& text) {
  if (parts_) parts_->lvObjects.SetSubItemText(row, column, text);
}

void frmShieldPage::LoadRecommendLogos() {
  Parts& p = *parts_;
  float left = 120;
  const float top = kCollapsedHeight + 60;
  for (int32_t i = 0; i < basAppLogos::GetRecommendCount(); ++i) {
    std::shared_ptr<cAppLogo> item = basAppLogos::GetRecommendItem(i);
    // An entry that cannot be fetched is skipped without using up a place in the row.
    if (!item) continue;
    auto logo = std::make_unique<controls::PictureBox>();
    const controls::PictureRef picture = basHelper2::PictureFromBits(item->Content());
    logo->Create(p.form, &p.fraRecommendations, L"imgRecommendLogos", left, top, 1200, 840);
    logo->SetBorderStyle(0);
    logo->SetPicture(picture);
    basHelper::SetHandCursor(*logo);
    p.tips.SetTool(reinterpret_cast<UINT_PTR>(logo->hwnd()), item->Description, true);
    const std::wstring url = item->GotoURL;
    // The handler keeps its own copy of the address and so does not depend on the recommendation
    // entry. Clicking a logo without an address does nothing.
    p.connections.push_back(::Link(logo->Click, [this, url] {
      if (!url.empty() && actions_.OpenAddress) actions_.OpenAddress(url);
    }));
    p.logo_urls.push_back(url);
    // Moves on by the logo's actual width plus a gap: with widths of 1200 the left edges are 120,
    // 1380 and 2640.
    left += logo->Width() + 60;
    p.logos.push_back(std::move(logo));
  }
}

void frmShieldPage::RecommendationsClicked() {
  if (!parts_) return;
  // The button only switches between collapsed and expanded, so 1 or 2 is stored here and never 0.
  // The new layout gives the height gained or lost to the list.
  parts_->recommendations = parts_->fraRecommendations.Expanded() ? 2 : 1;
  SetRecommendationsStateSetting(parts_->recommendations);
  ArrangeControls();
}

int32_t frmShieldPage::RecommendationsStateSetting() {
  const int32_t state = basDefender::ReadRanged(L"RecommendationsState", 2, 0, 2, 2);
  MainSettingsINI().SetDefault(L"");
  return state;
}

void frmShieldPage::SetRecommendationsStateSetting(int32_t state) {
  basDefender::WriteNumber(L"RecommendationsState", state);
}

// Every step goes on after a failed one.
void frmShieldPage::ArrangeControls() {
  if (!parts_) return;
  Parts& p = *parts_;
  RECT rc{};
  GetClientRect(p.form, &rc);
  // The controls' Move takes twips while SetWindowPos takes pixels, so the client size is kept in
  // both units and each call below uses the one it needs.
  const float width = static_cast<float>(rc.right * controls::TwipsPerPixelX());
  const float height = static_cast<float>(rc.bottom * controls::TwipsPerPixelY());
  const float inner = std::max(width - 2 * kGap, 0.0f);
  p.fhFunction.Move(0, 0, width, kHeaderHeight);
  const int size = page_parts::Scaled(24) + 4;
  int right = rc.right - PixelsX(kGap);
  // Laid out from the right edge inwards, so stop ends up rightmost and start leftmost. With a
  // client 800 pixels wide, a gap of 4 and a size of 28, their left edges are 768, 736 and 704.
  for (int i = 2; i >= 0; --i) {
    right -= size;
    SetWindowPos(p.pictures[i], HWND_TOP, right, (PixelsY(kHeaderHeight) - size) / 2, size, size,
                 0);
    right -= PixelsX(kGap);
  }
  SetWindowPos(p.shield, nullptr, PixelsX(kGap), PixelsY(kHeaderHeight + 60), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  const int desc_left = PixelsX(kGap + 600);
  // The height is 1050 - 480 - 90 = 480 twips. Starting at 540, the text ends at 1020, just above
  // the summary frame at 1050.
  SetWindowPos(p.description, nullptr, desc_left, PixelsY(kHeaderHeight + 60),
               std::max<int>(rc.right - desc_left - PixelsX(kGap), 10),
               PixelsY(kMonitorTop - kHeaderHeight - 90), SWP_NOZORDER);
  // A hidden panel takes no space, so the list may then reach down to the page's bottom margin.
  float panel_top = height;
  if (p.fraRecommendations.Visible()) {
    const float panel = p.fraRecommendations.Expanded() ? kPanelHeight : kCollapsedHeight;
    panel_top = height - panel - kGap;
    p.fraRecommendations.Move(kGap, panel_top, inner, panel);
  }
  p.fraMonitor.Move(kGap, kMonitorTop, inner, kMonitorHeight);
  // Inside the frame, in pixels: the three counters in a row, the status line
  // below, each after its picture.
  const int frame_width = PixelsX(inner);
  const int icon = page_parts::Scaled(16), after_icon = icon + PixelsX(60);
  // A third of the frame, but never less than one group needs: the counter starts 1260 after the
  // link's left edge and is 600 wide, ending at 1860, within the 1900 allowed. In a narrow frame
  // the last group is cut off at the right instead of overlapping its neighbour.
  const int group = std::max((frame_width - PixelsX(240)) / 3, PixelsX(1900) + after_icon);
  for (int i = 0; i < 3; ++i) {
    const int left = PixelsX(120) + i * group;
    SetWindowPos(p.counter_images[i], nullptr, left, PixelsY(330), icon, icon, SWP_NOZORDER);
    const int link_left = left + after_icon;
    // The link's Move takes twips, so the pixel position is converted back; its neighbours are
    // placed in pixels directly.
    p.links[i].Move(static_cast<float>(link_left * controls::TwipsPerPixelX()), 330, 1200, 255);
    SetWindowPos(p.counters[i], nullptr, link_left + PixelsX(1260), PixelsY(330), PixelsX(600),
                 PixelsY(255), SWP_NOZORDER);
  }
  SetWindowPos(p.counter_images[3], nullptr, PixelsX(120), PixelsY(640), icon, icon, SWP_NOZORDER);
  // The label's width is what remains up to 1740, where the text box begins. The minimum of 10
  // pixels keeps the width positive.
  SetWindowPos(p.lblMonitor, nullptr, PixelsX(120) + after_icon, PixelsY(640),
               std::max(PixelsX(1740) - PixelsX(120) - after_icon, 10), PixelsY(255), SWP_NOZORDER);
  SetWindowPos(p.txtMonitor, nullptr, PixelsX(1740), PixelsY(640),
               std::max(frame_width - PixelsX(1740 + 120), 10), PixelsY(255), SWP_NOZORDER);
  // The list takes what is left: its top is 1050 + 1020 + 60 = 2130. On a page 6165 high with the
  // panel expanded, panel_top is 6165 - 1320 - 60 = 4785 and the list gets 4785 - 2130 - 60 =
  // 2595. A page that is too low gives a height of 0.
  const float list_top = kMonitorTop + kMonitorHeight + kGap;
  p.lvObjects.Move(kGap, list_top, inner, std::max(panel_top - list_top - kGap, 0.0f));
  RECT lr{};
  // Only the size is taken from this rectangle, which is in screen coordinates; the position is
  // worked out anew to centre the panel.
  GetWindowRect(p.loading, &lr);
  SetWindowPos(p.loading, HWND_TOP, (rc.right - (lr.right - lr.left)) / 2,
               (rc.bottom - (lr.bottom - lr.top)) / 2, 0, 0, SWP_NOSIZE);
  // Moved controls leave what they drew on the form (the description's
  // text draws over the form's background, the frames' borders stay where
  // they were): the page is drawn anew.
  RedrawWindow(p.form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void frmShieldPage::SizeColumns() {
  if (!parts_) return;
  RECT rc{};
  GetClientRect(parts_->lvObjects.hwnd(), &rc);
  // At a scale of 1, a list 870 pixels wide leaves n = 600, so the name column gets 270 and the
  // data column 300. The last twentieth, 30 pixels, stays free. Below 270 pixels both widths
  // become 0.
  const int n = std::max<int>(rc.right - page_parts::Scaled(kColumnReservePixels), 0);
  parts_->lvObjects.SetColumnWidth(0, static_cast<int16_t>(std::lround(n * 0.45)));
  parts_->lvObjects.SetColumnWidth(1, static_cast<int16_t>(std::lround(n * 0.5)));
}

void frmShieldPage::ResizeFormEx(float width, float height) {
  if (!parts_) return;
  // A new size was laid out by the form's WM_SIZE.
  if (!page_parts::SizePageForm(parts_->form, width, height)) ArrangeControls();
}

// The main window's keys first; then Ctrl+S, Ctrl+E, Ctrl+P and, with any
// shift state, T, G and B.
void frmShieldPage::KeyDown(int16_t& KeyCode, int16_t Shift) {
  MainWindow().HandleMainKeys(KeyCode, Shift);
  // The main window takes the key by reference and sets it to 0 once it has used it, so one key
  // press is not acted on twice.
  if (KeyCode == 0) return;
  // An exact comparison: Ctrl+Shift+S does not start protection. The letter codes are virtual
  // keys, which equal the capital letters whatever the shift state.
  const bool ctrl = Shift == controls::kCtrlMask;
  if (ctrl && KeyCode == 'S') {
    if (actions_.SetupMonitor) actions_.SetupMonitor(true);
  } else if (ctrl && KeyCode == 'E') {
    if (actions_.SetupMonitor) actions_.SetupMonitor(false);
  } else if (ctrl && KeyCode == 'P') {
    if (actions_.PauseResumeMonitor) actions_.PauseResumeMonitor();
  } else if (KeyCode == 'T') {
    ShowShieldResults();
  } else if (KeyCode == 'G') {
    ShowSystemChangesEx();
  } else if (KeyCode == 'B') {
    ShowPendingDefences();
  } else {
    // An unknown key leaves here with its code untouched, so it can still be handled elsewhere;
    // only used keys reach the line that sets it to 0.
    return;
  }
  KeyCode = 0;
}

void frmShieldPage::PictureClicked(Picture which) {
  // A grey picture is still an enabled button window and still sends its click, so the click is
  // dropped here.
  if (!parts_ || !parts_->enabled[which]) return;
  switch (which) {
    case kStart:
      if (actions_.SetupMonitor) actions_.SetupMonitor(true);
      break;
    case kStop:
      if (actions_.SetupMonitor) actions_.SetupMonitor(false);
      break;
    case kPause:
      if (actions_.PauseResumeMonitor) actions_.PauseResumeMonitor();
      break;
  }
}

void frmShieldPage::DrawPicture(const DRAWITEMSTRUCT& item) {
  const int i = static_cast<int>(item.CtlID) - kPictureId;
  if (i < 0 || i >= 3) return;
  // An owner-drawn button gets no background from the system, so the old picture has to be painted
  // over before the new one is drawn.
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  HICON icon = parts_->icons[i];
  if (!icon) return;
  const int size = page_parts::Scaled(24);
  const int x = (item.rcItem.right - item.rcItem.left - size) / 2;
  const int y = (item.rcItem.bottom - item.rcItem.top - size) / 2;
  if (parts_->enabled[i])
    DrawIconEx(item.hDC, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
  else
    DrawStateW(item.hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, size, size,
               DST_ICON | DSS_DISABLED);
}

void frmShieldPage::ShowLook() {
  if (!parts_) return;
  Parts& p = *parts_;
  // Draws from the controller's current look rather than from arguments, so it can be called at
  // any time and repeating it does no harm.
  const basShieldState::ShieldLook& look = shield_.Look();
  if (p.fhFunction.Title() != look.Title) p.fhFunction.SetTitle(look.Title);
  const basShieldState::CommandPicture* pictures[3] = {&look.Start, &look.Pause, &look.Stop};
  for (int i = 0; i < 3; ++i) {
    p.enabled[i] = pictures[i]->Enabled;
    p.tips.SetTool(reinterpret_cast<UINT_PTR>(p.pictures[i]), pictures[i]->ToolTip, true);
    // Only a repaint shows the change, because DrawPicture reads the enabled array when it draws.
    InvalidateRect(p.pictures[i], nullptr, TRUE);
  }
  // An empty text leaves the row's previous state standing rather than blanking it.
  if (!look.ShieldInfo.empty())
    SetRow(kRowShield, 2,
           basShieldState::ShieldRowText(look.ShieldInfo, shield_.PendingFiles().ChangesLost()));
  SetRow(kRowShield, 1, Number(shield_.PendingFiles().ObjectsScanned()));
  if (look.MonitorText != p.monitor_text) ShowMonitorText(look.MonitorText);
}

void frmShieldPage::ShowMonitorText(const std::wstring& text) {
  if (!parts_) return;
  Parts& p = *parts_;
  // Stored before the box is touched, so that a focus change handled meanwhile already redraws the
  // new text.
  p.monitor_text = text;
  // Locals only from here: the box lets pending messages run, which may
  // close the page.
  const HWND box = p.txtMonitor;
  HDC dc = GetDC(box);
  // A fresh device context carries the system's default font. The page's font is selected so that
  // the text is measured as the box will draw it, and the old one is put back before the context
  // is released.
  HGDIOBJ old = SelectObject(dc, p.font);
  std::wstring shown = text;
  basDefender::ShowPathInTextBox(box, shorten_, shown, dc);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
}

// Rows 2 to 4 from the database registry, the rule files and the harmful-site cache.
void frmShieldPage::UpdateThreatDBsVersionInfo() {
  if (!parts_) return;
  try {
    // Without a loaded database, rows 2 and 3 keep what they show, while the harmful-site row
    // below is still filled.
    if (basCoreEngine::IsThreatDBLoaded()) {
      int32_t records = 0;
      std::wstring version, date;
      // Adds up the records of three groups but takes the version from group 1 alone. Counts of
      // 100, 20 and 3 with version "5.1" there show as "123/5.1".
      for (int32_t type = 0; type <= 2; ++type) {
        const ThreatDBGroupRecord group = basCoreEngine::GetThreatDBGroup(type);
        records += group.RecordCount;
        if (type == 1) version = group.MaxVersion;
        // Dates are compared as text, so the latest one wins as long as they share a format that
        // sorts by time. An empty date never replaces another.
        if (group.MaxDate > date) date = group.MaxDate;
      }
      SetRow(kRowThreatDB, 1, Number(records) + L"/" + version);
      SetRow(kRowThreatDB, 2, kUpdated + date);
      // The heuristic's and the behaviour defence's rule files (the start
      // reads both; a page shown without that start reads the defence's here).
      if (!basProvocativeDefence::DefenceRulesLoaded() && basProvocativeDefence::RulesVersion().empty())
        basProvocativeDefence::LoadDefenceRules();
      // The scanner's rule-file version text, without its date, which the
      // state column shows.
      SetRow(kRowRulesDB, 1, basProvocativeHeuristic::RuleVersionsText());
      SetRow(kRowRulesDB, 2, kUpdated + basProvocativeHeuristic::Rules().UpdateDate);
    }
    std::wstring entries, created;
    basCoreEngine::GetHarmSiteCacheInfo(entries, created);
    SetRow(kRowHarmSites, 1, entries);
    SetRow(kRowHarmSites, 2, kUpdated + created);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.UpdateDBInfo)");
  }
}

void frmShieldPage::UpdateQuarantineCount() {
  if (!parts_) return;
  const int32_t count = actions_.QuarantineCount ? actions_.QuarantineCount() : 0;
  SetRow(kRowQuarantine, 1, Number(count));
  SetRow(kRowQuarantine, 2, count > 0 ? L"存在被隔离的威胁" : L"无被隔离的威胁");
}

void frmShieldPage::UpdateShieldThreats() {
  if (!parts_) return;
  SetWindowTextW(parts_->counters[kThreatsLink],
                 Number(actions_.ShieldThreats ? actions_.ShieldThreats() : 0).c_str());
}

void frmShieldPage::UpdatePendingInfo() {
  if (!parts_) return;
  const int32_t count = actions_.PendingThreats ? actions_.PendingThreats() : 0;
  SetRow(kRowPending, 1, Number(count));
  SetRow(kRowPending, 2, count > 0 ? L"存在未处理威胁" : L"无威胁");
  // The main window is given the very count the row shows, so the two cannot disagree.
  MainWindow().UpdatePendingThreatInfo(count);
}

void frmShieldPage::UpdateSystemChangesInfo() {
  if (!parts_) return;
  SetWindowTextW(parts_->counters[kChangesLink],
                 Number(actions_.SystemChanges ? actions_.SystemChanges() : 0).c_str());
}

void frmShieldPage::UpdateMonitoredDefences() {
  if (!parts_) return;
  SetWindowTextW(parts_->counters[kDefencesLink],
                 Number(actions_.PendingDefences ? actions_.PendingDefences() : 0).c_str());
}

// Row 5: the scans, threats and cleaned threats of the history and the end
// of the latest scan.
void frmShieldPage::UpdateLastScanDateTime() {
  if (!parts_) return;
  try {
    basHistories::LoadHistories();
    // Remembered so that the history is closed again only if this method opened it; another user
    // of an open history is not cut off.
    const bool was_open = basHistories::IsHistoryOpen();
    basHistories::OpenHistories();
    // Counted from the entries: the header's totals add up scanned files and
    // count every kind-0 entry (quarantine commands too) as a scan.
    const basHistories::HistoryScanTotals totals = basHistories::CountScanTotals();
    // With 3 scans, 2 threats and 1 cleaned the cell reads "扫描3次,2威胁,1清除".
    SetRow(kRowThreats, 1,
           L"扫描" + Number(totals.Scans) + L"次," + Number(totals.Threats) + L"威胁," +
               Number(totals.Cleaned) + L"清除");
    HistoryEntryRecord last;  // kind 0: a scan
    // Without any matching entry the state column stays as it was.
    if (basHistories::FindLastHistoryEntry(last)) SetRow(kRowThreats, 2, L"最后扫描:" + last.EndTime);
    if (!was_open) basHistories::CloseHistories();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.LastScan)");
  }
}

void frmShieldPage::ShowLoad() {
  if (!parts_) return;
  SetWindowTextW(parts_->loading, kLoadingText);
  SetWindowPos(parts_->loading, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Lets the panel paint before the caller goes on with its long work. Other waiting messages run
  // as well, so handlers may be called while Load is still in progress.
  cpu_platform::PumpMessages();
}

void frmShieldPage::HideLoad() {
  if (!parts_) return;
  ShowWindow(parts_->loading, SW_HIDE);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  cpu_platform::PumpMessages();
}

// Catches and logs here, as the methods below do, so that a failure in the opened window does not
// escape into the event or window procedure that made the call.
void frmShieldPage::ShowPendingThreats(bool blnParent) {
  try {
    if (actions_.ShowPendingThreats) actions_.ShowPendingThreats(blnParent);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.ShowPending)");
  }
}

void frmShieldPage::ShowShieldResults() {
  try {
    if (actions_.ShowShieldResults) actions_.ShowShieldResults();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.ShowResults)");
  }
}

void frmShieldPage::ShowSystemChangesEx() {
  try {
    if (actions_.ShowSystemChanges) actions_.ShowSystemChanges();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.ShowSystemChangesEx)");
  }
}

void frmShieldPage::ShowPendingDefences() {
  try {
    const int32_t count = actions_.PendingDefences ? actions_.PendingDefences() : 0;
    // With nothing waiting, a message is shown instead of an empty window.
    if (count == 0) {
      if (actions_.ShowInformation) actions_.ShowInformation(kNoDefences);
    } else if (actions_.ShowDefenceWindow) {
      actions_.ShowDefenceWindow();
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Defence.Show)");
  }
}

void frmShieldPage::ShowConfigureMonitor() { MainWindow().ShowOptionSettings(L"frmShieldSettings"); }

// Shared by the list's click event. Numbers outside the nine rows are ignored.
void frmShieldPage::ItemClick(int32_t row) {
  switch (row) {
    case kRowProgram:
    case kRowEngine:
    case kRowThreatDB:
    case kRowRulesDB:
    // The program, engine and database rows all lead to the same update window.
    case kRowHarmSites: MainWindow().ShowUpdateEx(false); break;
    case kRowThreats: MainWindow().ViewHistory(); break;
    case kRowPending: ShowPendingThreats(true); break;
    case kRowQuarantine: MainWindow().ViewQuarantine(); break;
    case kRowShield: ShowConfigureMonitor(); break;
    default: break;
  }
}

// Rows 6 and 7 stand out in blue on white while their count is above 0.
void frmShieldPage::SubItemPrePaint(int32_t item, int16_t sub_item, uint32_t& back, uint32_t& fore,
                                    bool& apply) {
  (void)sub_item;
  if (item != kRowPending && item != kRowQuarantine) return;
  // Reads the count back from the row's own data cell, so the colour always agrees with the number
  // on show. A cell that is still empty reads as 0 and is not highlighted.
  if (std::wcstol(parts_->lvObjects.SubItemText(item, 1).c_str(), nullptr, 10) <= 0) return;
  back = RGB(255, 255, 255);
  fore = kHighlightText;
  // The colours count only when this is set; the early returns leave the list's own colours in
  // place.
  apply = true;
}

namespace {
// Not destroyed with the program's statics: a page the host never unloaded
// would take its windows down after the control tables they use have gone.
frmShieldPage* g_page = nullptr;
// Deleting runs the page's Unload. The pointer is cleared only afterwards, so a call to
// ShieldPage() during the teardown gets the same object instead of making a second page. A later
// call makes a new one, and releasing twice does no harm.
void ReleasePage() {
  delete g_page;
  g_page = nullptr;
}
}  // namespace

// Makes the object without its windows, which follow at the first hwnd(). There is no lock, so it
// belongs to the user-interface thread like the rest of the page.
frmShieldPage& ShieldPage() {
  if (!g_page) g_page = new frmShieldPage(ShieldWindow());
  return *g_page;
}

std::unique_ptr<IHostedPage> MakeShieldPage() {
  // The host gets a PageRef built on the two functions above rather than the page itself, so the
  // page that ShieldPage() returns elsewhere remains the only one.
  return std::make_unique<page_parts::PageRef<frmShieldPage, ShieldPage, ReleasePage>>();
}

/*
 * Builds the update window, lets the check and the download flow drive it, and takes it down
 * again. Load makes the form, fills it through Build and sets a short timer; OnMessage, reached
 * through a hook on the form, starts CheckUpdates from that timer. While the check runs it calls
 * back into the window to log lines, list packages, ask questions and draw progress, and many of
 * those calls pump messages, so the user can close the window in the middle. Code that follows a
 * pump therefore has to ask Loaded() again before it uses parts_. Every close ends in Unload,
 * which settles the outcome once.
 */
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cmath>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/base/standard_controls.h"
#include "controls/dialogs/timed_message_box.h"
#include "controls/headers/header_banner.h"
#include "controls/listview/listview.h"
#include "controls/subclass/subclass_core.h"
#include "controls/tabs/tab_control.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/version_info.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "update/update_servers.h"
#include "windows/helpers/progress_bar.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/update/update_servers_window.h"
#include "windows/update/update_window.h"

namespace {

constexpr wchar_t kClass[] = L"KorvantaUpdateWindow";
constexpr wchar_t kTitle[] = L"智能更新";
// In twips, measured inside the frame. At 96 DPI a pixel is 15 twips, so the client area is 599 by
// 446 pixels.
constexpr float kFormWidth = 8985, kFormHeight = 6690;
constexpr UINT_PTR kStartTimer = 0x5550;
constexpr int kIdDetail = 0x5560, kIdCancel = 0x5561, kIdCommand1 = 0x5562;

using controls::PixelsX;
using controls::PixelsY;

using controls::ResourceIcon;

}  // namespace

// The window's controls, made anew by each load. Unload drops them as a whole for a form of its
// own, so a null parts_ also means not loaded.
struct frmUpdate::Parts {
  HWND form = nullptr;
  controls::ControlHost own_host;
  controls::ControlHost* host = nullptr;
  controls::OwnedFont font;
  ucHeader hdrMain;
  HWND imgDownloader = nullptr;
  controls::PictureBox picDownloadProgress;
  HWND lblStartTime = nullptr, lblTimeEllapsed = nullptr, lblTimeRemained = nullptr,
       lblSpeed = nullptr;
  controls::ucTabControl tabItems;
  controls::ucListView lvLogs, lvFiles;
  HWND txtDescription = nullptr, chkDisplayDetail = nullptr, cmdCancel = nullptr,
       Command1 = nullptr;
  int32_t page = 0;
  // Subscriptions of different event types, kept as shared_ptr<void>, which still destroys each
  // one by its real type. Declared last, so they are destroyed first, before the tabs and lists
  // whose events they listen to.
  std::vector<std::shared_ptr<void>> links;
};

// The flow is given the check, so check_ has to stay declared before flow_: members are built in
// the order of their declaration.
frmUpdate::frmUpdate() : check_(*this), flow_(*this, check_) {}

// The check is abandoned and the hook removed before the form goes, so that no message sent during
// the destruction reaches this object. A form handed in through LoadInto is left to its maker.
frmUpdate::~frmUpdate() {
  check_.Abandon();
  if (hook_) subclass_core::Remove(hook_);
  hook_ = nullptr;
  if (Loaded()) {
    if (own_form_) DestroyWindow(parts_->form);
  }
}

// The form can be destroyed from outside, with its owner for instance, while parts_ is still
// there; hence the question to IsWindow as well.
bool frmUpdate::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmUpdate::hwnd() const { return Loaded() ? parts_->form : nullptr; }
// This and the accessors after it give null once the form is gone, so callers have to check the
// result each time.
controls::ucListView* frmUpdate::lvLogs() { return Loaded() ? &parts_->lvLogs : nullptr; }
controls::ucListView* frmUpdate::lvFiles() { return Loaded() ? &parts_->lvFiles : nullptr; }
controls::ucTabControl* frmUpdate::tabItems() { return Loaded() ? &parts_->tabItems : nullptr; }
HWND frmUpdate::chkDisplayDetail() const { return Loaded() ? parts_->chkDisplayDetail : nullptr; }
HWND frmUpdate::cmdCancel() const { return Loaded() ? parts_->cmdCancel : nullptr; }
HWND frmUpdate::txtDescription() const { return Loaded() ? parts_->txtDescription : nullptr; }
HWND frmUpdate::lblStartTime() const { return Loaded() ? parts_->lblStartTime : nullptr; }

// An exception after the form was made is only logged: the result is whether the form still
// exists, not whether each step was done.
bool frmUpdate::Load(HWND owner) {
  if (!controls::RegisterFormClass(kClass, FormProc, ResourceIcon(166, 32))) return false;
  // Centred on the owner (on the screen without one).
  RECT frame{0, 0, PixelsX(kFormWidth), PixelsY(kFormHeight)};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME |
                      WS_CLIPCHILDREN;
  // Grows the client size by caption and borders. Left and top become negative, so the outer size
  // is the difference of the edges, not right and bottom alone.
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const std::wstring caption =
      basDefender::GetAppTitle() + L" " + basHelper::GetVersionText() + L" ";
  const POINT corner = controls::CentredOn(owner, width, height);
  HWND form = CreateWindowExW(0, kClass, caption.c_str(), style, corner.x, corner.y, width, height,
                              owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!form) return false;
  // Set before Build and the first AddLog, because it decides whether log lines pump messages and
  // whether Unload destroys the form.
  own_form_ = true;
  parts_ = std::make_unique<Parts>();
  parts_->own_host.SetWindow(form);
  try {
    Build(form, parts_->own_host);
    basCoreEngine::WriteErrorLog(L"(Update.Load.2)");
    check_.InitServers(true);
    basCoreEngine::WriteErrorLog(L"(Update.Load.3)");
    check_.CheckServerConfiguration();
    // The program may have ended meanwhile, and this window with it.
    if (!Loaded()) return false;
    EnableWindow(parts_->cmdCancel, TRUE);
    basCoreEngine::WriteErrorLog(L"(Update.Load.4)");
    basHelper::BringToTop(form);
    basHelper::SetTopMost(form, false);
    // The version that runs is the one installed, whatever an update recorded.
    basDefender::SaveMainVersion(basHelper::GetVersionText());
    // A new run starts with no files waiting. A value left from an earlier run would make Unload
    // treat this one as ready to put in place.
    UpdateApplyPending = false;
    LayoutControls();
    AddLog(L"正在创建下载文件名单", kUpdateLogInfo);
    // The check starts from the message loop, after Load has returned. The caller can show the
    // window first, or start the check itself, which the timer then notices.
    SetTimer(form, kStartTimer, 200, nullptr);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.Load)");
    UpdateApplyPending = false;
  }
  return Loaded();
}

// The form belongs to the caller. With own_form_ false, log lines do not pump, WM_CLOSE is passed
// on and Unload leaves the form standing. No timer is set, so no check starts by itself.
bool frmUpdate::LoadInto(HWND form, controls::ControlHost& host) {
  own_form_ = false;
  parts_ = std::make_unique<Parts>();
  Build(form, host);
  EnableWindow(parts_->cmdCancel, TRUE);
  LayoutControls();
  return Loaded();
}

bool frmUpdate::Build(HWND form, controls::ControlHost& host) {
  Parts& p = *parts_;
  // Set before anything else, since ShowTabPage and DrawProgress at the end of Build do nothing
  // until Loaded() is true.
  p.form = form;
  p.host = &host;
  // One hook at a time: a second load with the same object would otherwise leave the earlier hook
  // calling into it.
  if (hook_) subclass_core::Remove(hook_);
  hook_ = subclass_core::Install(form, Hook, this);
  p.font = controls::MakeDialogFont(form);
  // Makes a plain child window with the dialog font and a name. The 10 by 10 size only fills the
  // call, LayoutControls gives the real place. The id comes back in WM_COMMAND; controls whose
  // clicks are not handled keep 0.
  auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, const wchar_t* name,
                   int id = 0, DWORD ex = 0) {
    HWND hwnd = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, form,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(p.font.get()), TRUE);
    controls::SetControlName(hwnd, name);
    return hwnd;
  };

  RECT client{};
  GetClientRect(form, &client);
  const float width = static_cast<float>(client.right * controls::TwipsPerPixelX());
  p.hdrMain.Create(host, L"hdrMain", 0, 0, width, 735);
  p.hdrMain.SetTitle(L"卫犀");
  p.hdrMain.SetDescripton(kTitle);
  p.hdrMain.SetLogo(basHelper::LoadResIcon(166));

  p.imgDownloader = child(L"Static", L"", SS_ICON | SS_CENTERIMAGE, L"imgDownloader");
  SendMessageW(p.imgDownloader, STM_SETICON, reinterpret_cast<WPARAM>(ResourceIcon(109, 32)), 0);
  p.picDownloadProgress.Create(form, nullptr, L"picDownloadProgress", 0, 0, 1000, 315);
  p.lblStartTime = child(L"Static", L"开始时间：", SS_LEFT, L"lblStartTime");
  p.lblTimeEllapsed = child(L"Static", L"使用时间：", SS_LEFT, L"lblTimeEllapsed");
  p.lblTimeRemained = child(L"Static", L"剩余时间：", SS_LEFT, L"lblTimeRemained");
  p.lblSpeed = child(L"Static", L"速度：", SS_LEFT, L"lblSpeed");

  controls::PropertyBag stored;
  stored.WriteLong(L"CoolTabs", 1, 0);
  p.tabItems.Create(host, L"tabItems", 120, 1800, 8775, 4095, &stored);
  p.tabItems.AddTab(L"操作");
  p.tabItems.AddTab(L"更新信息");
  p.tabItems.SelectTab(1, true);
  // Tabs count from 1, pages from 0: a click on tab 2 calls ShowTabPage(1), the package list.
  p.links.push_back(std::make_shared<Event<int32_t>::Connection>(
      p.tabItems.TabClick.Subscribe([this](int32_t tab) { ShowTabPage(tab - 1); })));

  // What both lists have in common. They get the same rectangle here; LayoutControls later gives
  // the package list only the upper part of its page.
  auto init_list = [&](controls::ucListView& lv, const wchar_t* name) {
    lv.Create(host, name, 200, 2220, 8000, 3000);
    lv.Initialize();
    lv.InitializeImageListSmall();
    lv.SetViewMode(1);
    lv.SetBorderStyle(1);
    lv.SetFullRowSelect(true);
    lv.SetHeaderDragDrop(true);
    lv.SetHideSelection(false);
    lv.SetUnderlineHot(true);
    lv.RaiseSubItemPrePaint = true;
  };
  init_list(p.lvLogs, L"lvLogs");
  // The order matters: AddLogEx uses the level 0, 1 or 2 as the index of the icon.
  for (int id : {172, 173, 174}) p.lvLogs.ImageListSmall_AddIcon(ResourceIcon(id, 16));
  p.lvLogs.SetGridLines(false);
  p.lvLogs.AllowColumnPopupMenu = true;
  p.lvLogs.AllowListPopupMenu = true;
  p.lvLogs.ColumnAdd(0, L"事件", 400);
  p.lvLogs.ColumnAdd(1, L"时间", 160);
  p.lvLogs.InitUserFunctions();

  init_list(p.lvFiles, L"lvFiles");
  p.lvFiles.ImageListSmall_AddIcon(ResourceIcon(157, 16));
  p.lvFiles.ColumnAdd(0, L"文件", 320);
  p.lvFiles.ColumnAdd(1, L"大小(K)", 80);
  p.lvFiles.ColumnAdd(2, L"说明", 170);
  // Width 0 keeps the column out of sight. It carries the package's number from ListPackage to
  // lvFiles_ItemClick, so a click does not depend on the row's position.
  p.lvFiles.ColumnAdd(3, L"索引", 0);
  p.lvFiles.InitUserFunctions();
  p.links.push_back(std::make_shared<Event<int32_t&>::Connection>(
      p.lvFiles.ItemClick.Subscribe([this](int32_t& item) { lvFiles_ItemClick(item); })));
  p.links.push_back(std::make_shared<Event<int32_t, int16_t, uint32_t&, uint32_t&, bool&>::Connection>(
      p.lvFiles.OnSubItemPrePaint.Subscribe(
          [this](int32_t item, int16_t, uint32_t& back, uint32_t& fore, bool& apply) {
            // Checked packages are drawn in blue on white. Other rows, and a call without an item
            // (-1), leave apply as it came.
            if (item == -1 || !parts_->lvFiles.ItemChecked(item)) return;
            fore = RGB(0, 0, 250);
            back = RGB(255, 255, 255);
            apply = true;
          })));

  p.txtDescription = child(L"Edit", L"",
                           ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL,
                           L"txtDescription");
  p.chkDisplayDetail =
      child(L"Button", L"显示所有事件(&S)", BS_AUTOCHECKBOX | WS_TABSTOP, L"chkDisplayDetail",
            kIdDetail);
  p.cmdCancel = child(L"Button", L"关闭(&C)", BS_PUSHBUTTON | WS_TABSTOP, L"cmdCancel", kIdCancel);
  EnableWindow(p.cmdCancel, FALSE);  // until the server configuration was checked
  p.Command1 = child(L"Button", L"多语言", BS_PUSHBUTTON, L"Command1", kIdCommand1);
  ShowWindow(p.Command1, SW_HIDE);
  ShowTabPage(0);
  DrawProgress(0);
  return true;
}

// Works in twips from the form's inner size, and runs at each WM_SIZE. Parts whose width or height
// would come out at zero or below keep their last place, as in a very small window.
void frmUpdate::LayoutControls() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const auto [sw, sh] = controls::InnerTwips(p.form);
  auto place = [](HWND hwnd, float l, float t, float w, float h) {
    if (hwnd && w > 0 && h > 0)
      MoveWindow(hwnd, PixelsX(l), PixelsY(t), PixelsX(w), PixelsY(h), TRUE);
  };
  // 1. The progress frame (its children at their places inside it).
  const float fl = 60, ft = 780, fw = sw - 120;
  p.hdrMain.Move(0, 0, sw, 735);
  place(p.imgDownloader, fl, ft + 120, 540, 540);
  if (fw > 800) p.picDownloadProgress.Move(fl + 680, ft + 140, fw - 800, 315);
  // Left edges for a frame 8775 wide, scaled to the real width; each label ends 60 before the next
  // one. At fw = 8775 the second label starts at 60 + 2400 = 2460 and is 4920 - 2400 - 60 = 2460
  // wide. The last one runs to the frame's edge.
  const float label_left[] = {720, 2400, 4920, 7560};
  HWND labels[] = {p.lblStartTime, p.lblTimeEllapsed, p.lblTimeRemained, p.lblSpeed};
  for (int i = 0; i < 4; ++i) {
    const float right = i < 3 ? label_left[i + 1] : fw;
    place(labels[i], fl + label_left[i] * fw / 8775, ft + 510,
          (right - label_left[i]) * fw / 8775 - 60, 300);
  }
  // 2. The tabs, 3.-6. the pages inside them.
  const float tl = 60, tt = 1700, tw = sw - 120, th = sh - tt - 580;
  if (tw > 0 && th > 0) p.tabItems.Move(tl, tt, tw, th);
  const float pl = tl + 80, pt = tt + 420, pw = tw - 160, ph = th - 540;
  if (pw > 0 && ph > 0) {
    p.lvLogs.Move(pl, pt, pw, ph);
    // The list takes 60 percent of the page and the description the rest, less the gaps. With ph =
    // 3000 the list is 1800 high, the text starts 1890 below pt and is 3000 - 1890 - 30 = 1080
    // high.
    const float files_height = ph * 0.6f;
    p.lvFiles.Move(pl, pt, pw, files_height);
    const float dt = pt + files_height + 90;
    place(p.txtDescription, pl + 30, dt, pw - 60, pt + ph - dt - 30);
  }
  // 7. The buttons.
  const float bw = 1215, bh = 375;
  const float bl = sw - bw - 120, bt = sh - bh - 60;
  place(p.cmdCancel, bl, bt, bw, bh);
  place(p.chkDisplayDetail, 60, bt, 3000, bh);
  // The lists and the description lie over the tab control's area, so they are raised above it
  // without being moved or activated; otherwise the tabs could cover them.
  for (HWND hwnd : {p.lvLogs.hwnd(), p.lvFiles.hwnd(), p.txtDescription})
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The log and the package page share one area, so one is hidden as the other is shown. The
// description belongs to page 1.
void frmUpdate::ShowTabPage(int32_t page) {
  if (!Loaded()) return;
  Parts& p = *parts_;
  p.page = page;
  const int logs = page == 0 ? SW_SHOW : SW_HIDE, files = page == 1 ? SW_SHOW : SW_HIDE;
  ShowWindow(p.lvLogs.hwnd(), logs);
  ShowWindow(p.lvFiles.hwnd(), files);
  ShowWindow(p.txtDescription, files);
  // Keeps the tab in step when the page was not chosen by a click: page 1 selects tab 2. A tab
  // that already matches is left alone.
  if (p.tabItems.SelectedTab() != page + 1) p.tabItems.SelectTab(page + 1, true);
}

// Lists a line if its level is shown at the detail box's present state, and keeps it for later if
// store is set. The two are independent: a line that is not listed now can still appear when the
// box is ticked.
void frmUpdate::AddLogEx(const std::wstring& text, int32_t level, const os::LocalTime& time,
                         bool store) {
  try {
    if (Loaded() &&
        update_rules::IsListed(level, SendMessageW(parts_->chkDisplayDetail, BM_GETCHECK, 0, 0) ==
                                          BST_CHECKED)) {
      auto& lv = parts_->lvLogs;
      const int32_t row = lv.Count();
      // Levels outside 0 to 2 get the last icon, so a level of 5 is drawn with icon 2.
      lv.ItemAdd(row, text, 0, static_cast<int16_t>(level >= 0 && level <= 2 ? level : 2));
      lv.SetSubItemText(row, 1, os::GeneralDateText(time));
      // The selection moves along to the newest line; without this the earlier lines would stay
      // selected too.
      if (row > 0) lv.SetItemSelected(row - 1, false);
      lv.SetItemSelected(row, true);
      lv.ItemEnsureVisible(row);
    }
    if (store) log_entries_.push_back({text, time, level});
    // Kept last: a message handled here may close the window and free parts_, so nothing after it
    // may use the controls.
    if (own_form_) Pump();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.)");
  }
}

int32_t frmUpdate::LogEntryCount() const { return static_cast<int32_t>(log_entries_.size()); }

void frmUpdate::chkDisplayDetail_Click() {
  try {
    if (!Loaded()) return;
    const bool all = SendMessageW(parts_->chkDisplayDetail, BM_GETCHECK, 0, 0) == BST_CHECKED;
    parts_->lvLogs.Clear();
    // Passes store as false, since these lines come from log_entries_ and would otherwise be added
    // to it a second time. Each keeps its original time.
    for (const cUpdateProgress* entry : update_rules::VisibleEntries(log_entries_, all))
      AddLogEx(entry->strMessage, entry->udeLevel, entry->dteDate, false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.)");
  }
}

void frmUpdate::ShowMessage(const std::wstring& text, int32_t level, int32_t seconds) {
  try {
    basCoreEngine::WriteErrorLog(text);
    AddLog(text, level);
    // AddLog pumps messages, so the window may have been closed since the call began. The text is
    // then logged without a box.
    if (!Loaded()) return;
    // The countdown box is used only over a visible window and with seconds given. With 0 seconds,
    // or while the window is hidden, a plain box waits for the user.
    if (seconds != 0 && IsWindowVisible(parts_->form)) {
      modMsgBox::MsgBoxEx(update_rules::CountdownPrompt(text), parts_->form,
                          MB_OK | MB_ICONINFORMATION, kTitle,
                          update_rules::CountdownSeconds(seconds));
    } else {
      MessageBoxW(parts_->form, text.c_str(), kTitle, MB_OK | MB_ICONINFORMATION);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.)");
  }
}

bool frmUpdate::Ask(const std::wstring& question) {
  HWND owner = Loaded() ? parts_->form : nullptr;
  // Any result other than IDYES counts as a no.
  return modMsgBox::MsgBoxEx(question, owner, MB_YESNO | MB_ICONQUESTION, kTitle) == IDYES;
}

// The servers' page in a window modal to this one; the check reads the
// servers again when what decides a usable server changed there.
bool frmUpdate::ConfigureServers() {
  struct Stored {
    std::vector<cUpdateServer> servers;
    bool try_unselected, check_speed;
  };
  // Loads the servers afresh and copies them together with the two settings. The copy matters: the
  // second load must not change what before holds.
  auto stored = [] {
    basUpdate::LoadUpdateServers();
    const GeneralSettings& s = basDefender::Settings();
    return Stored{basUpdate::UpdateServers(), s.UpdateTryUnSelectedServers,
                  s.UpdateCheckServerSpeed};
  };
  const Stored before = stored();
  update_servers_window::ShowModal(Loaded() ? parts_->form : nullptr);
  const Stored after = stored();
  return !update_rules::SameStoredServers(before.servers, after.servers) ||
         before.try_unselected != after.try_unselected || before.check_speed != after.check_speed;
}

void frmUpdate::Pump() { cpu_platform::PumpMessages(); }

void frmUpdate::SetBusy(bool busy) { SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW)); }

void frmUpdate::FlashTaskbar() {
  if (Loaded()) basHelper::FlashTaskbarButton(parts_->form);
}

void frmUpdate::ShowStartTime() {
  if (!Loaded()) return;
  const os::LocalTime now = os::Now();
  // Hours without a leading zero, minutes with two digits: five past nine gives 9:05.
  wchar_t time[16];
  swprintf(time, 16, L"%d:%02d", now.hour, now.minute);
  SetWindowTextW(parts_->lblStartTime, (std::wstring(L"开始时间：") + time).c_str());
}

bool frmUpdate::DetectVersion(int32_t& packages) { return flow_.DetectVersion(packages); }

void frmUpdate::DoUpdate() { flow_.DoUpdate(); }

void frmUpdate::ClearPackages() {
  PackageDescriptions.clear();
  if (Loaded()) parts_->lvFiles.Clear();
}

void frmUpdate::ListPackage(const std::wstring& title, int32_t size_kb,
                            const std::wstring& description, int32_t number) {
  if (number > 0) {
    // Numbers start at 1 and may come in any order. Number 3 as the first package makes three
    // entries and fills the last, leaving the others empty until their turn. A number of 0 or less
    // is listed but stores no description.
    if (PackageDescriptions.size() < static_cast<size_t>(number)) PackageDescriptions.resize(number);
    PackageDescriptions[number - 1] = description;
  }
  if (!Loaded()) return;
  auto& lv = parts_->lvFiles;
  const int32_t row = lv.Count();
  lv.ItemAdd(row, title, 0, 0);
  // A negative size means there is none to show, and the column stays empty.
  if (size_kb >= 0) lv.SetSubItemText(row, 1, std::to_wstring(size_kb));
  lv.SetSubItemText(row, 2, description);
  lv.SetSubItemText(row, 3, std::to_wstring(number));
  if (row == 0) lv.SetItemSelected(0, true);
}

void frmUpdate::ShowDescription(const std::wstring& text) {
  if (Loaded()) SetWindowTextW(parts_->txtDescription, text.c_str());
}

void frmUpdate::ShowDownload(double fraction, const std::wstring& elapsed,
                             const std::wstring& remaining, const std::wstring& speed) {
  if (!Loaded()) return;
  DrawProgress(fraction);
  // An empty text leaves the label as it was, so a caller can update the bar alone.
  if (!elapsed.empty()) SetWindowTextW(parts_->lblTimeEllapsed, elapsed.c_str());
  if (!remaining.empty()) SetWindowTextW(parts_->lblTimeRemained, remaining.c_str());
  if (!speed.empty()) SetWindowTextW(parts_->lblSpeed, speed.c_str());
}

void frmUpdate::DrawProgress(double fraction) {
  // Kept even without a window, so ProgressFraction still gives the last value.
  progress_ = fraction;
  if (!Loaded()) return;
  basHelper::DrawProgressBar(parts_->picDownloadProgress, static_cast<float>(fraction), RGB(0, 0, 255),
                             std::nullopt, RGB(255, 255, 255));
}

void frmUpdate::lvFiles_ItemClick(int32_t& item) {
  try {
    auto& lv = parts_->lvFiles;
    if (!lv.IsItemValid()) return;
    // Replaces the caller's row with the package's number. Text that is no number reads as 0,
    // which the range check below turns away like any other number without a description.
    item = _wtoi(lv.SubItemText(lv.CurrentItem(), 3).c_str());
    if (item < 1 || static_cast<size_t>(item) > PackageDescriptions.size()) return;
    std::wstring text = PackageDescriptions[item - 1];
    // Descriptions carry line breaks as the four characters \r\n written out. Each becomes a real
    // carriage return and line feed, and the search goes on 2 further, behind the pair just put
    // in.
    for (size_t at = 0; (at = text.find(L"\\r\\n", at)) != std::wstring::npos; at += 2)
      text.replace(at, 4, L"\r\n");
    SetWindowTextW(parts_->txtDescription, text.c_str());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.)");
  }
}

void frmUpdate::QueryUnload() {
  // Hiding needs all of this: a silent run, a download begun, no files waiting and no leave to
  // close. In every other case the close box really unloads.
  if (!UpdateApplyPending && basUpdate::UpdateSilent && !check_.CloseAllowed &&
      (DownloadStarted || flow_.DownloadStarted)) {
    ShowWindow(parts_->form, SW_HIDE);
    return;
  }
  Unload();
}

void frmUpdate::cmdCancel_Click() {
  try {
    // Set before the pump, so that code run by the pumped messages already sees the request.
    CancelRequested = true;
    Pump();
    // Cleared before Unload, which then records a check still running as cancelled instead of
    // taking it for a finished one.
    UpdateApplyPending = false;
    basUpdate::UpdateRunning = false;
    check_.CloseAllowed = true;
    Unload();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Update.Cancel)", true);
  }
}

// Returns only when the check has ended, and the window may be gone by then; hence Loaded() comes
// before the outcome is told.
bool frmUpdate::CheckUpdates() {
  const bool done = check_.CheckUpdates();
  // Closed by the run itself (a failed silent run, files to put in place) or
  // by the user: the close has told the outcome.
  if (done && Loaded() && !finished_ && finish_told_.empty() && !check_.Abandoned() &&
      !UpdateApplyPending) {
    basUpdate::UpdateRunning = false;
    UpdateProgressMessage(update_rules::FinishMessage(check_.FinishStatus));
    // Set only after the message went out: UpdateProgressMessage drops a text equal to
    // finish_told_, so the other order would swallow the first telling.
    finish_told_ = update_rules::FinishMessage(check_.FinishStatus);
  }
  return done;
}

// Tells the outcome at most once. Unload then finds finished_ set and skips its whole closing
// step, the putting in place of waiting files included.
void frmUpdate::UpdateFinishStatus() {
  if (finished_) return;
  finished_ = true;
  UpdateProgressMessage(update_rules::FinishMessage(check_.FinishStatus));
}

void frmUpdate::Unload() {
  // Closed mid-run (not by the run's own close once its files wait): the
  // run was cancelled, whatever it had reached.
  if (check_.Running() && !UpdateApplyPending && !finished_)
    check_.FinishStatus = kFinishCancelled;
  check_.Abandon();
  flow_.Stop();
  if (!Loaded()) return;
  HWND form = parts_->form;
  KillTimer(form, kStartTimer);
  basUpdate::UpdateRunning = false;
  if (!finished_) {
    // Set before the flow is called, so that an Unload reached again from there does not repeat
    // this step.
    finished_ = true;
    // Puts the files in place when they wait, and tells the main window.
    flow_.Unload(check_.FinishStatus);
    // Read after flow_.Unload, so that it records what is still pending once the flow has done its
    // part.
    AppRunState().ProgramUpdatePending = UpdateApplyPending;
    // A close text among those the flow sent marks the program for exit.
    for (const auto& text : flow_.sent)
      if (text == update_rules::kCloseMessage) AppRunState().ExitRequested = true;
  }
  // Removed before the controls and the form go, so that the messages of their destruction do not
  // come back into OnMessage.
  if (hook_) subclass_core::Remove(hook_);
  hook_ = nullptr;
  if (own_form_) {
    parts_.reset();  // the controls go before their form
    DestroyWindow(form);
  }
}

void frmUpdate::Show() {
  if (!Loaded()) return;
  ShowWindow(parts_->form, SW_SHOW);
  SetForegroundWindow(parts_->form);
}

void frmUpdate::UpdateProgressMessage(const std::wstring& text) {
  // The outcome told as the run ended is not told again by the close.
  if (!finish_told_.empty() && text == finish_told_) return;
  MainWindow().HandleUpdateProgress(text);
}

LRESULT frmUpdate::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kStartTimer) {
        handled = true;
        // A Windows timer repeats until it is killed. It has to go before CheckUpdates, whose
        // pumping would otherwise deliver it again in the middle of the check.
        KillTimer(hwnd, kStartTimer);
        // A silent start has begun the check already: one check a load.
        if (!timer_fired_ && !check_.Started()) {
          // Set ahead of the check so that TimerFired() is already true while it runs. The line
          // after the block covers a check that was started elsewhere.
          timer_fired_ = true;
          CheckUpdates();
        }
        timer_fired_ = true;
      }
      break;
    case WM_SIZE:
      // Not marked as handled, so the form's default handling of the size still follows.
      LayoutControls();
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kIdDetail && HIWORD(wParam) == BN_CLICKED) {
        handled = true;
        chkDisplayDetail_Click();
      } else if ((LOWORD(wParam) == kIdCancel || LOWORD(wParam) == IDCANCEL) &&
                 HIWORD(wParam) == BN_CLICKED) {
        handled = true;
        cmdCancel_Click();
      }
      break;
    case WM_CLOSE:
      if (own_form_) {
        handled = true;
        QueryUnload();
      }
      break;
  }
  return 0;
}

LRESULT frmUpdate::Hook(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<frmUpdate*>(owner);
  // Cleared so that neither Unload nor the destructor removes the hook a second time.
  if (msg == WM_NCDESTROY) self->hook_ = nullptr;  // the core ends it after this call
  bool handled = false;
  LRESULT result = self->OnMessage(hwnd, msg, wParam, lParam, handled);
  // A handled message stops here. The handler may have destroyed the form and removed the hook, so
  // there may be nothing left to pass it on to.
  if (handled) return result;
  return subclass_core::CallNext(hwnd, msg, wParam, lParam);
}

// Does nothing of its own: the behaviour sits in the hook, which works the same on this form and
// on one handed to LoadInto.
LRESULT CALLBACK frmUpdate::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

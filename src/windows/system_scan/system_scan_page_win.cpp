/*
 * Builds and drives the page on which a user picks scan targets and watches a scan. hwnd() makes
 * the window on first use through Load, which creates the controls, menus and scanner before it
 * links their events. Toolbar, menu, keyboard and shortcut input ends in a few methods: ScanOrStop
 * chooses between stopping, the tree and the shortcut list, and SetScanTargets brings a kind's
 * targets into the tree. target_kind_ names the next scan, while tree_kind_ tells whose ticks the
 * tree holds. Progress lines are throttled during a run and messages are pumped in between, so
 * handlers can run in the middle of a scan. Unload must end the run and the event links before the
 * window goes.
 */
#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwctype>

#include "windows/system_scan/system_scan_page.h"
#include "actions/shortcut_store.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/edit/key_filter.h"
#include "controls/edit/select_all.h"
#include "controls/subclass/subclass_core.h"
#include "detection/threat_db_sources.h"
#include "detection/threat_names.h"
#include "foundation/clipboard.h"
#include "foundation/cpu.h"
#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "scanner/road/scan_option_transfer.h"
#include "scanner/road/threat_scanner.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "windows/helpers/window_helpers.h"
#include "windows/language/multi_language.h"
#include "windows/main/main_window_services.h"
#include "windows/options/options_page.h"
#include "windows/page_parts/page_parts.h"
#include "windows/pending_threats/pending_threats.h"
#include "windows/scan_names.h"
#include "windows/scan_result/defend_actions.h"
#include "windows/system_scan/system_scan_services.h"
#include "windows/targets/scan_target_tree.h"
#include "windows/targets/scan_targets.h"
#include "windows/view_refresh.h"

namespace {

constexpr wchar_t kFormClass[] = L"KorvantaSystemScanPage";
constexpr wchar_t kWelcome[] =
    L"欢迎使用澄岚工坊-卫犀(Korvanta)。请选择操作对木马/间谍/蠕虫/广告/恶意软件进行查杀！";
constexpr wchar_t kChooseShortcut[] = L"请选择要扫描的快捷方式。";
constexpr int32_t kWindowIcon = 111;
constexpr int32_t kClip = 101;
// Twips: the header's height and the animation box's side.
constexpr float kHeaderHeight = 375;
// There are 1440 twips to the inch, so at 96 dpi the 375 above is 25 pixels and this 300 is 20.
constexpr float kBoxSide = 300;
// The toolbar's icons (images 0 to 5) and the quick-scan list's, small and
// large, by image index.
constexpr int32_t kToolbarIcons[] = {129, 101, 102, 126, 159, 171};
// SetUpShortcutList walks both arrays with one index up to the size of this one, so they must keep
// equal length and matching order.
constexpr int32_t kShortcutIconsSmall[] = {151, 156, 152, 153, 154, 157, 155, 145};
constexpr int32_t kShortcutIconsLarge[] = {122, 121, 125, 124, 123, 131, 158, 112};

// Gives null when the module has no such icon at that number; Load tests for it.
HICON ResIcon(int32_t id, int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                       size, size, LR_DEFAULTCOLOR));
}

using page_parts::Scaled;
using controls::PixelsX;
using controls::PixelsY;

// Called from catch handlers, so that an exception ends in the log and does not travel on into
// window procedures or event callbacks.
void LogTag(const wchar_t* tag, bool force = false) { basCoreEngine::LogCaught(tag, force); }

// The paths of a dropped or copied file list (format 15).
std::vector<std::wstring> DroppedPaths(IDataObject* data) {
  // Null data, or data without a file list, gives an empty list, so callers simply have nothing to
  // loop over.
  std::vector<std::wstring> paths;
  if (!data) return paths;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return paths;
  if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      // With no buffer the call returns the length without the closing null, hence the + 1. For
      // "C:\a" that is 4, so the buffer gets 5; the second call copies the name, returns 4 again,
      // and the resize drops the null.
      std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
      paths.push_back(path);
    }
    GlobalUnlock(medium.hGlobal);
  }
  // Frees what GetData handed over, so it has to come after the unlock and after the last use of
  // the drop handle.
  ReleaseStgMedium(&medium);
  return paths;
}

// Gives the form in which the tree's nodes are looked up: a full path ending in one backslash, so
// "D:\Work" becomes "D:\Work\" and "D:\" stays. When no full path is found the path is used as
// given; it must not be empty then, because back() needs a character.
std::wstring WithBackslash(const std::wstring& path) {
  std::wstring full = cFileFuncs().GetFullPath(path);
  if (full.empty()) full = path;
  if (full.back() != L'\\') full += L'\\';
  return full;
}

}  // namespace

frmSystemScan::frmSystemScan() = default;

// The links go first, so that no control event reaches a page that is being taken down. The font
// goes after the window, because the progress box uses it without owning it. After Unload form_ is
// already null and the window is not destroyed a second time.
frmSystemScan::~frmSystemScan() {
  links_.clear();
  animation_.reset();
  if (form_) DestroyWindow(form_);
  for (HMENU m : {mnuTargetsPopup, mnuFinishActions, mnuProgressModes})
    if (m) DestroyMenu(m);
  if (font_) DeleteObject(font_);
}

LRESULT CALLBACK frmSystemScan::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The page pointer travels as the last argument of CreateWindowExW, so messages can arrive
  // before there is a page; each use below tests it.
  auto* page = page_parts::FormObjectOf<frmSystemScan>(hwnd, msg, lParam);
  switch (msg) {
    case WM_SETFOCUS:
      if (page) page->FocusTargets();
      return 0;
    case WM_CTLCOLORSTATIC:
      // A read-only edit box asks for its colours with the message for static controls, so this is
      // where the progress line gets the page's grey.
      if (page && reinterpret_cast<HWND>(lParam) == page->txtProgress) {
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case kStartHandedOverMessage:
      if (page) page->StartHandedOver();
      return 0;
    case WM_NCDESTROY:
      // Clears the handles however the window came to be destroyed. The destructor and Unload then
      // skip it, RedrawProgress returns early, and hwnd() would build a new window.
      if (page) page->form_ = nullptr, page->txtProgress = nullptr;
      break;
  }
  if (!page) return page_parts::AnswerPageForm(hwnd, msg, wParam, lParam, {});
  return page_parts::AnswerPageForm(hwnd, msg, wParam, lParam,
                                    {nullptr, page->busy_, [page] { page->ArrangeControls(); }});
}

// The progress line: focus clears and restores the shorten flag; Ctrl+A selects all.
LRESULT frmSystemScan::ProgressProc(void* owner, HWND hwnd, UINT msg, WPARAM wParam,
                                    LPARAM lParam) {
  auto* page = static_cast<frmSystemScan*>(owner);
  switch (msg) {
    case WM_SETFOCUS:
      page->ProgressFocus(true);
      break;
    case WM_KILLFOCUS:
      page->ProgressFocus(false);
      break;
    case WM_KEYDOWN:
      basHelper::SelectAllOnCtrlA(hwnd, static_cast<int32_t>(wParam), controls::GetShiftState());
      break;
  }
  // The edit box still gets each message, so its own focus and key handling goes on after the
  // page's part.
  return subclass_core::CallNext(hwnd, msg, wParam, lParam);
}

// Creates the window on demand. If creation fails form_ stays null and the next call tries again;
// ScanTargetsEx takes null as a reason to give up.
HWND frmSystemScan::hwnd() {
  if (!form_) Load();
  return form_;
}

// The order of the steps matters, because later ones use the controls, menus and scanner made by
// earlier ones. A throw skips the remaining steps and is logged; once the window exists, hwnd()
// does not run Load again.
void frmSystemScan::Load() {
  page_parts::RegisterPageClass(kFormClass, FormProc);
  try {
    // 1. Caption, icon, header; the controls of the page.
    form_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"系统扫描",
                            WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, 0, 0, PixelsX(9300),
                            PixelsY(5730), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!form_) errors::Raise(5, L"The page's window could not be made");
    if (HICON icon = ResIcon(kWindowIcon, GetSystemMetrics(SM_CXSMICON)))
      SendMessageW(form_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    host_ = std::make_unique<controls::ControlHost>(form_);
    // The same Tahoma 9 is described twice: this description is for the control classes, while the
    // GDI font below is for the plain edit box and for measuring its text.
    controls::FontDescription font;
    font.Name = L"Tahoma";
    font.Size = 9;
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without the internal leading. At 96 dpi 9
    // points give 9 * 96 / 72 = 12, so -12 is passed.
    font_ = CreateFontW(-MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0,
                        0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, L"Tahoma");
    ReleaseDC(nullptr, screen);

    fhFunction.Create(*host_, L"fhFunction", 0, 0, 9300, kHeaderHeight);
    fhFunction.SetTitle(L"扫描");
    tabNavigator.Create(*host_, L"tabNavigator", 40, kHeaderHeight + 20, 2695, 4000);
    tabNavigator.SetTabFont(font);
    tabNavigator.SetCoolTabs(controls::kCoolTabsFlat);
    // The tree and the shortcut list get the same rectangle; ShowTargetView shows one of them and
    // hides the other.
    fvTargets.Create(*host_, L"fvTargets", 100, kHeaderHeight + 440, 2575, 3500);
    fvTargets.SetFont(font);
    lvShortcuts2.Create(*host_, L"lvShortcuts2", 100, kHeaderHeight + 440, 2575, 3500);
    lvShortcuts2.SetFont(font);
    srScanResult.Create(*host_, L"srScanResult", 2795, kHeaderHeight + 20, 6400, 4000);
    picScanProgress.Create(form_, nullptr, L"picScanProgress", 16, 4800, kBoxSide, kBoxSide);
    picScanProgress.SetBorderStyle(0);
    // A plain window takes pixels, where the control classes around it take twips, hence the
    // conversions.
    txtProgress = CreateWindowExW(0, L"Edit", L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL,
                                  PixelsX(376), PixelsY(4800), PixelsX(8800), PixelsY(kBoxSide),
                                  form_, nullptr, GetModuleHandleW(nullptr), nullptr);
    controls::SetControlName(txtProgress, L"txtProgress");
    SendMessageW(txtProgress, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    subclass_core::Install(txtProgress, ProgressProc, this);  // ends with the box
    tbCommands.Create(*host_, L"tbCommands", 0, 5200, 9300, 480);
    // The tree and the list lie over the tab control: each paints only its own part.
    for (HWND w : {tabNavigator.hwnd(), fvTargets.hwnd(), lvShortcuts2.hwnd()})
      SetWindowLongPtrW(w, GWL_STYLE, GetWindowLongPtrW(w, GWL_STYLE) | WS_CLIPSIBLINGS);
    tbCommands.SetFont(font);
    basHelper::ApplyFlatBorders(form_, borders_, true);

    // 2. F7 rebuilds the tree.
    fvTargets.SetRefreshKey(VK_F7);
    // 3. The page's own scanner.
    m_ucmThreatScanner = std::make_unique<cThreatScanner>();
    // 4 to 6. The toolbar and the speed and after-scan menus.
    BuildToolbar();
    BuildMenus();
    // Has to follow both builders: SetProgressMode returns at once while its menu is missing, and
    // it writes the caption of the speed button.
    SetProgressMode(basDefender::Settings().ScanProgressMode);
    // 7. The captions of the first button.
    scan_caption_ = L"扫描";
    stop_caption_ = L"停止！";
    // 8. The welcome text.
    ShowProgress(kWelcome, true);
    // 9. Page set-up.
    InitPage();
    // 10. The result control for on-demand scans.
    srScanResult.SetThreatScanMethod(0);
    srScanResult.InitUI();
    srScanResult.SetListState(false);
    // 11. The scan animation, centred in its box.
    animation_ = std::make_unique<controls::cAnimControl>();
    animation_->SetCentre(true);
    animation_->SetTransparent(true);
    animation_->SetResourceId(kClip);
    animation_->SetOwner(picScanProgress.hwnd());
    // 12. The quick-scan list.
    SetUpShortcutList();
    // The rows need the columns and images that the set-up just made.
    LoadShortcuts();
    // 13. The two tabs, the tree in front.
    tabNavigator.AddTab(L"系统目录", -1, -1, L"", 1);
    tabNavigator.AddTab(L"快捷方式", -1, -1, L"", 2);
    tabNavigator.SelectTab(1, true);
    // The tab's click event is not linked until ConnectEvents below, so the view is switched by
    // hand here.
    ShowTargetView(1);
    ConnectEvents();
    // 14. Custom targets, the report after the scan, shortened paths.
    target_kind_ = system_scan::kKindCustom;
    SetFinishAction(1);
    shorten_ = true;
    ArrangeControls();
  } catch (...) {
    LogTag(L"(SystemScan.Load)");
  }
  // Stands outside the try block, so it also runs when a step above has thrown.
  language::LoadActiveLanguage(form_);
}

void frmSystemScan::InitPage() {
  try {
    basDefender::InitTargetTree(fvTargets);
    FocusTargets();
    view_refresh::ScanFinished();
    view_refresh::QuarantineChanged();
    UpdateScanner();
    // Comes after UpdateScanner so that safe mode has the last word over the settings applied
    // there.
    if (basDefender::Switches().SafeMode && m_ucmThreatScanner)
      m_ucmThreatScanner->SetIncludePEStreams(false);
  } catch (...) {
    LogTag(L"(SystemScan.Init)", true);
  }
}

// A click reports a button's position, so the order of these calls must match Command: the
// separator takes 3, which makes speed 4, finish 5 and settings 6. The second argument is not the
// command; the settings button passes 3 and is still command 6.
void frmSystemScan::BuildToolbar() {
  const int size = Scaled(24);
  tbCommands.Initialize(size, true, true, true);
  page_parts::ShareToolbarIcons(tbCommands, {std::begin(kToolbarIcons), std::end(kToolbarIcons)},
                                size);
  using controls::kToolbarButton;
  using controls::kToolbarSeparator;
  using controls::kToolbarWholeDropDown;
  tbCommands.AddButton(L"扫描", 1, L"", kToolbarButton, true);          // 1
  tbCommands.AddButton(L"卫犀！", 2, L"", kToolbarButton, true);        // 2
  tbCommands.AddButton(L"", -1, L"", kToolbarSeparator);                // 3
  tbCommands.AddButton(L"速度：", 4, L"", kToolbarWholeDropDown, true);  // 4
  tbCommands.AddButton(L"完成后：", 5, L"", kToolbarWholeDropDown, true);  // 5
  tbCommands.AddButton(L"详细设置", 3, L"", kToolbarButton, true);      // 6
  tbCommands.SetParentForm(form_);
  UpdateCommands();
  // Stays off until UpdateScanCommands(true) turns it on.
  tbCommands.SetButtonEnabled(kDefend, false);
}

// Each identifier is a base plus the index, which RunMenuCommand subtracts again: mode 2 is 102,
// action 6 is 116. The finish actions start at 110 and the tree's commands at 120, so there is
// room for ten actions before the numbers collide. The menus belong to no window, so the
// destructor has to free them.
void frmSystemScan::BuildMenus() {
  mnuProgressModes = CreatePopupMenu();
  for (int32_t i = 0; i < 3; ++i)
    AppendMenuW(mnuProgressModes, MF_STRING, kMenuProgressMode + i,
                basDefender::GetScanSpeedDescription(i).c_str());
  mnuFinishActions = CreatePopupMenu();
  for (int32_t i = 0; i < basDefender::kFinishActionCount; ++i)
    AppendMenuW(mnuFinishActions, MF_STRING, kMenuFinishAction + i,
                basDefender::GetFinishActionName(i).c_str());
  mnuTargetsPopup = CreatePopupMenu();
  AppendMenuW(mnuTargetsPopup, MF_STRING, kMenuTargetsRefresh, L"刷新(&R)\tF7");
  AppendMenuW(mnuTargetsPopup, MF_STRING, kMenuTargetsUncheckAll, L"全不选(&U)");
}

void frmSystemScan::SetUpShortcutList() {
  lvShortcuts2.Initialize();
  lvShortcuts2.SetViewMode(0);
  lvShortcuts2.SetHeaderHide(true);
  lvShortcuts2.SetBorderStyle(1);
  lvShortcuts2.SetFullRowSelect(true);
  // One row at a time, because the scan commands read just the current item.
  lvShortcuts2.SetMultiSelect(false);
  lvShortcuts2.SetHideSelection(false);
  lvShortcuts2.AllowClear = false;
  lvShortcuts2.AllowColumnPopupMenu = false;
  lvShortcuts2.AllowExport = false;
  lvShortcuts2.IgnoreListviewColumns = true;
  lvShortcuts2.ParentForm = MainWindow().hWnd();
  const int small = Scaled(16), large = Scaled(32);
  lvShortcuts2.InitializeImageListSmall(small, small);
  lvShortcuts2.InitializeImageListLarge(large, large);
  lvShortcuts2.InitializeImageListHeader(Scaled(16), Scaled(16));
  HMODULE module = GetModuleHandleW(nullptr);
  for (size_t i = 0; i < std::size(kShortcutIconsSmall); ++i) {
    lvShortcuts2.ImageListSmall_AddResourceIcon(module, kShortcutIconsSmall[i]);
    lvShortcuts2.ImageListLarge_AddResourceIcon(module, kShortcutIconsLarge[i]);
  }
  basHelper::AddHeaderArrows(lvShortcuts2);
  lvShortcuts2.ColumnAdd(0, L"名称", static_cast<int16_t>(Scaled(150)));
  // This column has no width but carries data: LoadShortcuts writes the record's index into it,
  // and the scan methods read it back.
  lvShortcuts2.ColumnAdd(1, L"索引", 0);
  // The first text is the key that comes back in ShortcutCommand, so the two places must change
  // together.
  lvShortcuts2.AddUserFunction(L"Scan", L"开始扫描");
  lvShortcuts2.AddUserFunction(L"Management", L"管理");
  lvShortcuts2.AddUserFunctionHR();
  lvShortcuts2.InitUserFunctions();
}

// The handlers capture this, so their links are kept in links_ and dropped by Unload and the
// destructor before the page goes.
void frmSystemScan::ConnectEvents() {
  links_.push_back(Link(tabNavigator.TabClick, [this](int32_t tab) { ShowTargetView(tab); }));
  links_.push_back(Link(fvTargets.NodeCheck, [this](HTREEITEM) { NodeCheck(); }));
  links_.push_back(Link(fvTargets.RightClick, [this] { ShowTargetsMenu(); }));
  links_.push_back(Link(fvTargets.RequireRefresh, [this] { RefreshTargets(); }));
  fvTargets.SetOLEDropMode(1);
  links_.push_back(Link(fvTargets.OLEDragDrop,
                        [this](IDataObject* data, DWORD& effect, int16_t, int16_t, float, float) {
                          // The handler is called from within a drag-and-drop callback, which an
                          // exception must not cross.
                          try {
                            DropTargets(DroppedPaths(data));
                          } catch (...) {
                            LogTag(L"(Targets.Ole)");
                          }
                          // Set after the try block, so it holds on failure as well. A copy
                          // effect, unlike a move, does not tell the source to delete its files.
                          effect = DROPEFFECT_COPY;
                        }));
  links_.push_back(Link(lvShortcuts2.DblClick, [this] { ScanSelectedShortcut(true); }));
  links_.push_back(Link(lvShortcuts2.UserFunctionClick,
                        [this](const std::wstring& key) { ShortcutCommand(key); }));
  links_.push_back(Link(tbCommands.ButtonClick, [this](int32_t b) { ToolbarClick(b); }));
  links_.push_back(Link(tbCommands.ButtonDropDown,
                        [this](int32_t b, int32_t, int32_t) { ToolbarDropDown(b); }));
  links_.push_back(Link(srScanResult.Reboot, [] { basHelper::RebootSystem(); }));
  links_.push_back(Link(srScanResult.AddFile, [this](const std::wstring& f, int32_t c,
                                                     bool& cancel) { ResultAddFile(f, c, cancel); }));
  links_.push_back(
      Link(srScanResult.SearchPath, [this](const std::wstring& folder) { SearchFolder(folder); }));
  links_.push_back(
      Link(srScanResult.Progress, [this](const std::wstring& text) { ShowProgress(text, true); }));
  // Rows acted on here may be rows of the pending-threats window too.
  links_.push_back(
      Link(srScanResult.ActionPerformed, [] { PendingThreatsWindow().UpdateResultList(); }));
  ConnectScanEvents();
}

// Gathers the present sizes in twips, has the rules compute the places, then moves the controls.
// layout_ keeps the result for LastLayout.
void frmSystemScan::ArrangeControls() {
  // form_ is assigned when CreateWindowExW returns and host_ after that, so size messages sent
  // during creation stop here.
  if (!form_ || !host_) return;
  RECT rc;
  GetClientRect(form_, &rc);
  system_scan::LayoutInput in;
  in.width = static_cast<float>(rc.right * controls::TwipsPerPixelX());
  in.height = static_cast<float>(rc.bottom * controls::TwipsPerPixelY());
  in.header = {fhFunction.Left(), fhFunction.Top(), fhFunction.Width(), fhFunction.Height()};
  // A toolbar that reports no height yet counts as one pixel, which is 15 twips at 96 dpi.
  in.toolbar_height =
      static_cast<float>(std::max(tbCommands.ToolbarHeight(), 1) * controls::TwipsPerPixelY());
  in.box_width = picScanProgress.Width();
  in.box_height = picScanProgress.Height();
  if (txtProgress) {
    // The box's real height is measured and handed to the layout, instead of the height it was
    // created with being assumed.
    RECT line;
    GetWindowRect(txtProgress, &line);
    in.progress_height = static_cast<float>((line.bottom - line.top) * controls::TwipsPerPixelY());
  }
  layout_ = system_scan::ArrangeControls(in);
  // Each step alone: a control that refuses its place keeps the old one.
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  fhFunction.Move(0, 0, in.width, kHeaderHeight);
  step([&] { tbCommands.Move(layout_.toolbar.left, layout_.toolbar.top, layout_.toolbar.width, layout_.toolbar.height); });
  step([&] { picScanProgress.Move(layout_.box.left, layout_.box.top, layout_.box.width, layout_.box.height); });
  step([&] {
    controls::PlaceWindow(txtProgress, PixelsX(layout_.progress.left), PixelsY(layout_.progress.top),
               PixelsX(layout_.progress.width), PixelsY(layout_.progress.height), TRUE);
  });
  step([&] { tabNavigator.Move(layout_.tabs.left, layout_.tabs.top, layout_.tabs.width, layout_.tabs.height); });
  step([&] { fvTargets.Move(layout_.tree.left, layout_.tree.top, layout_.tree.width, layout_.tree.height); });
  step([&] { lvShortcuts2.Move(layout_.shortcuts.left, layout_.shortcuts.top, layout_.shortcuts.width, layout_.shortcuts.height); });
  step([&] { srScanResult.Move(layout_.result.left, layout_.result.top, layout_.result.width, layout_.result.height); });
  // The shortened path depends on the line's width, so it is worked out again after a resize.
  RedrawProgress();
}

void frmSystemScan::ResizeFormEx(float width, float height) {
  if (!form_) return;
  SetWindowPos(form_, nullptr, 0, 0, PixelsX(width), PixelsY(height),
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  // Called directly because Windows sends no size message when the size did not change.
  ArrangeControls();
}

// A window counts as visible only when its parents are too, so the focus is not moved while the
// shortcut list is in front or the page is hidden.
void frmSystemScan::FocusTargets() {
  if (fvTargets.TreeHwnd() && IsWindowVisible(fvTargets.hwnd())) SetFocus(fvTargets.TreeHwnd());
}

void frmSystemScan::UpdateCommands() {
  tbCommands.SetButtonEnabled(kScan, basCoreEngine::IsThreatDBLoaded());
}

// The program's scanner and the page's own get the same settings; either may be missing, the
// page's until Load has made it.
void frmSystemScan::UpdateScanner() {
  if (cThreatScanner* program = basDefender::ProgramScanner())
    basCoreEngine::ApplyScanSettings(*program, basDefender::SystemScanSettings());
  if (m_ucmThreatScanner) {
    basCoreEngine::ApplyScanSettings(*m_ucmThreatScanner, basDefender::SystemScanSettings());
    // The settings clear the scanner's stop; a running run's stop holds.
    m_ucmThreatScanner->SetCancel(searching_ && SystemScanCancelled());
  }
}

// Lists the drives with their types and lets the rules join the roots of the wanted type. An error
// is logged and gives an empty text.
std::wstring frmSystemScan::GetTargetDisks(int32_t drive_type) {
  try {
    cDisk drives;
    std::vector<std::pair<std::wstring, uint32_t>> roots;
    for (const std::wstring& root : drives.GetDiskDrives())
      roots.emplace_back(root, drives.GetDriveTypeEx(root));
    return system_scan::JoinRootsOfType(roots, static_cast<uint32_t>(drive_type));
  } catch (...) {
    LogTag(L"(Shortcuts.Targets)");
    return {};
  }
}

// The page is brought up and messages are pumped first, so that it can paint before
// StartSystemScan, which returns when the run has ended.
void frmSystemScan::GetDisksAndScan(int32_t kind, int32_t drive_type, bool start) {
  MainWindow().ViewSystemScan();
  cpu_platform::PumpMessages();
  std::wstring targets = GetTargetDisks(drive_type);
  if (start)
    StartSystemScan(targets, true, true, 1, false, kind);
  else
    SetScanTargets(targets, kind);
}

// Kinds 0 to 2 stand for drive types and are resolved from the drives present now; kinds 3 to 7
// get their text from the rules. Other kinds start and load nothing. Without a start the tree
// comes to the front, so that the user sees what was ticked.
void frmSystemScan::ScanTargetsEx(int32_t kind, const std::wstring& targets, bool start) {
  if (!hwnd()) return;
  try {
    if (kind >= 0 && kind <= 2) {
      GetDisksAndScan(kind, system_scan::DriveTypeOfKind(kind), start);
    } else if (kind >= 3 && kind <= 7) {
      MainWindow().ViewSystemScan();
      cpu_platform::PumpMessages();
      std::wstring text =
          system_scan::FixedTargetsOfKind(kind, SystemPaths().MyDocumentsFolder, targets);
      if (start)
        StartSystemScan(text, true, true, 1, false, kind);
      else
        SetScanTargets(text, kind);
    }
    if (!start) {
      tabNavigator.SelectTab(1, true);
      ShowTargetView(1);
    }
  } catch (...) {
    LogTag(L"(Shortcuts.Scan)");
  }
}

// Refills the list from the store. The first row is selected, so that the scan commands have a row
// to work on at once.
void frmSystemScan::LoadShortcuts() {
  lvShortcuts2.Clear();
  const auto& table = basShortcuts::Shortcuts();
  for (int32_t i = 0; i < table.Count(); ++i) {
    const ShortcutRecord& entry = table.Items[static_cast<size_t>(i)];
    lvShortcuts2.ItemAdd(i, entry.Name, 0, static_cast<int16_t>(entry.Icon));
    lvShortcuts2.SetSubItemText(i, 1, std::to_wstring(i));
  }
  if (lvShortcuts2.Count() > 0) {
    lvShortcuts2.SetCurrentItem(0);
    lvShortcuts2.SetItemSelected(0, true);
  }
}

void frmSystemScan::ScanSelectedShortcut(bool start) {
  try {
    if (!lvShortcuts2.IsItemValid()) {
      MessageBoxW(MainWindow().hWnd() ? MainWindow().hWnd() : form_, kChooseShortcut,
                  basDefender::GetAppTitle().c_str(), MB_OK | MB_ICONINFORMATION);
      return;
    }
    // A text without digits reads as 0, so this cannot report a bad cell; the range check below
    // covers numbers outside the table.
    const int32_t index =
        _wtoi(lvShortcuts2.SubItemText(lvShortcuts2.CurrentItem(), 1).c_str());
    const auto& table = basShortcuts::Shortcuts();
    if (index < 0 || index >= table.Count()) errors::Raise(9, L"No such scan shortcut");
    // A copy and not a reference: ScanTargetsEx pumps messages and a start lasts for the whole
    // run, during which the store may change.
    const ShortcutRecord entry = table.Items[static_cast<size_t>(index)];
    ScanTargetsEx(entry.ShortcutType, entry.Targets, start);
  } catch (...) {
    LogTag(L"(SystemScan.Shortcuts.Scan)");
  }
}

// Tab 1 is the tree and tab 2 the shortcut list; another number leaves the view as it is.
void frmSystemScan::ShowTargetView(int32_t tab) {
  controls::Surface* front = tab == 1 ? static_cast<controls::Surface*>(&fvTargets)
                             : tab == 2 ? static_cast<controls::Surface*>(&lvShortcuts2)
                                        : nullptr;
  if (!front) return;
  controls::Surface* back = tab == 1 ? static_cast<controls::Surface*>(&lvShortcuts2)
                                     : static_cast<controls::Surface*>(&fvTargets);
  back->SetVisible(false);
  front->SetVisible(true);
  // The view is a sibling of the tab control it lies over, so it has to be raised above it to be
  // seen.
  SetWindowPos(front->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A tick by the user turns whatever kind was loaded into custom, so that the next scan is not
// named after a quick link whose targets have changed.
void frmSystemScan::NodeCheck() {
  target_kind_ = system_scan::kKindCustom;
  tree_kind_ = system_scan::kKindCustom;
  SetScanState(system_scan::kKindCustom);
  StoreScanSettings();
}

void frmSystemScan::StoreScanSettings() {
  basDefender::SaveScanSettings(basDefender::SystemScanSettings(),
                                basDefender::Settings().SystemScanStrategyLevel, 0);
}

void frmSystemScan::RefreshTargets() {
  SetBusy(true);
  basDefender::RefreshTargetTree(fvTargets);
  SetBusy(false);
}

void frmSystemScan::SetBusy(bool busy) {
  // Set before the pump below, because messages handled there already see the flag through
  // FormProc.
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
  cpu_platform::PumpMessages();
}

void frmSystemScan::ShowTargetsMenu() {
  POINT at;
  GetCursorPos(&at);
  // With TPM_RETURNCMD the choice comes back as the result and no command message is sent. A
  // dismissed menu gives 0, which matches no branch in RunMenuCommand.
  RunMenuCommand(static_cast<UINT>(
      TrackPopupMenu(mnuTargetsPopup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, form_, nullptr)));
}

void frmSystemScan::UncheckAllTargets() {
  // Clearing the root clears every node below it; the kind and header stay.
  if (HTREEITEM root = fvTargets.RootNode()) {
    fvTargets.SetNodeChecked(root, false);
    fvTargets.CheckChildren(root, false);
  }
}

// Subtracting the base gives the index again: 102 becomes speed 2 and 111 becomes action 1. The
// speed also goes into the settings, from which Load marks it; the after-scan action lives in the
// menu's tick alone.
void frmSystemScan::RunMenuCommand(UINT id) {
  if (id >= kMenuProgressMode && id < kMenuProgressMode + 3) {
    SetProgressMode(static_cast<int32_t>(id - kMenuProgressMode));
    basDefender::Settings().ScanProgressMode = static_cast<int32_t>(id - kMenuProgressMode);
  } else if (id >= kMenuFinishAction && id < kMenuFinishAction + basDefender::kFinishActionCount) {
    SetFinishAction(static_cast<int32_t>(id - kMenuFinishAction));
  } else if (id == kMenuTargetsRefresh) {
    RefreshTargets();
  } else if (id == kMenuTargetsUncheckAll) {
    UncheckAllTargets();
  }
}

void frmSystemScan::ToolbarClick(int32_t button) {
  switch (button) {
    case kScan: ScanOrStop(); break;
    case kDefend: {
      const int32_t action = basDefender::SystemScanSettings().FoundAction;
      // A stored action of 0 stands for no fixed choice, so the window with the actions is opened;
      // another value is carried out at once on the ticked rows.
      if (action != 0)
        PerformDefendAction(action, false);
      else
        ShowDefendActions(MainWindow().hWnd() ? MainWindow().hWnd() : form_, false);
      break;
    }
    case kSettings:
      OptionsPage().SetReturnSystemScan(true);
      MainWindow().ShowOptionSettings(L"frmScanStrategy");
      break;
    default: break;
  }
}

void frmSystemScan::ToolbarDropDown(int32_t button) {
  HMENU menu = button == kSpeed ? mnuProgressModes : button == kFinish ? mnuFinishActions : nullptr;
  if (!menu) return;
  POINT at;
  GetCursorPos(&at);
  RunMenuCommand(static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, form_, nullptr)));
}

// "Scan" goes through ScanOrStop, so during a run the same command stops it.
void frmSystemScan::ShortcutCommand(const std::wstring& key) {
  if (key == L"Management")
    MainWindow().ViewShortcut();
  else if (key == L"Scan")
    ScanOrStop();
}

// A running scan is stopped whichever tab is in front. Otherwise tab 2 scans the selected shortcut
// and any other tab scans the tree.
void frmSystemScan::ScanOrStop() {
  if (searching_) {
    StopSystemScan();
  } else if (tabNavigator.SelectedTab() != 2) {
    // The empty text with set_targets off means that no targets are given and the run uses the
    // tree's ticks. target_kind_ supplies the name, for example that of a quick link loaded
    // earlier.
    StartSystemScan(L"", false, true, 1, false, target_kind_);
  } else {
    target_kind_ = GetSelectedShortcutKind();
    ScanSelectedShortcut(true);
  }
}

// Gives 0 when no row is valid, but the custom kind when the row's index lies outside the table.
int32_t frmSystemScan::GetSelectedShortcutKind() {
  if (!lvShortcuts2.IsItemValid()) return 0;
  try {
    const int32_t index = _wtoi(lvShortcuts2.SubItemText(lvShortcuts2.CurrentItem(), 1).c_str());
    const auto& table = basShortcuts::Shortcuts();
    if (index < 0 || index >= table.Count()) errors::Raise(9, L"No such scan shortcut");
    return table.Items[static_cast<size_t>(index)].ShortcutType;
  } catch (...) {
    LogTag(L"(SystemScan.Shortcut.GetType)");
    return system_scan::kKindCustom;
  }
}

// The argument goes in as the default and comes back as what was used: targets remembered for the
// kind win over the caller's text. Ticking is done with automatic child checks off, so that a tick
// does not spread; they are switched on again at the end.
void frmSystemScan::SetScanTargets(std::wstring& targets, int32_t kind) {
  fvTargets.SetAutoCheckChildren(false);
  cINI& ini = basDefender::SettingsINI();
  ini.SetKey(GetTargetsKey(kind));
  ini.SetDefault(targets);
  targets = ini.Value();
  // The settings object is shared and keeps its default, so without this a later reader of a
  // missing key would be given these targets.
  ini.SetDefault(L"");
  // What is ticked is what is scanned: a kind with nothing remembered
  // starts from an empty tree, not from another kind's ticks (a quick link's
  // "/Registry" scrolled out of sight would be scanned with the user's own).
  const int32_t tree_kind = kind >= 0 && kind < system_scan::kKindCustom ? kind : system_scan::kKindCustom;
  // Compare before the assignment below. If the tree holds custom ticks and kind 3 has no targets,
  // the tree is cleared; an empty text for the kind already shown leaves the ticks alone.
  if (targets.empty() && tree_kind != tree_kind_) UncheckAllTargets();
  tree_kind_ = tree_kind;
  basDefender::SetTargets(fvTargets, targets, basDefender::HasMemoryTarget(targets),
                          basDefender::HasRegistryTarget(targets),
                          basDefender::HasSystemTarget(targets));
  FocusTargets();
  fvTargets.SetAutoCheckChildren(true);
  // The 扫描 button then runs these targets under their own name (a tick
  // the user changes afterwards makes them custom).
  target_kind_ = kind;
  SetScanState(kind);
}

// Uses the same key rule as SetScanTargets, so the two must go on sharing GetTargetsKey.
void frmSystemScan::SaveScanTargets(int32_t kind, const std::wstring& targets) {
  basDefender::WriteText(GetTargetsKey(kind), targets);
}

void frmSystemScan::SetScanState(int32_t kind) {
  fhFunction.SetTitle(L"扫描:" + basDefender::GetTargetKindName(kind));
}

// While a scan runs the first button reads as stop and the defend button is off, because rows are
// still being added.
void frmSystemScan::UpdateScanCommands(bool idle) {
  tbCommands.SetButtonCaption(kScan, idle ? scan_caption_ : stop_caption_);
  tbCommands.SetButtonEnabled(kDefend, idle);
}

// The menu's tick is itself the stored state. An action out of range clears the ticks and leaves
// the caption, after which GetFinishAction answers 0.
void frmSystemScan::SetFinishAction(int32_t action) {
  if (!mnuFinishActions) return;
  const bool valid = action >= 0 && action < basDefender::kFinishActionCount;
  for (int32_t i = 0; i < basDefender::kFinishActionCount; ++i)
    CheckMenuItem(mnuFinishActions, kMenuFinishAction + i,
                  MF_BYCOMMAND | (valid && i == action ? MF_CHECKED : MF_UNCHECKED));
  if (valid)
    tbCommands.SetButtonCaption(kFinish, L"完成后：" + basDefender::GetFinishActionName(action));
}

// Without a menu GetMenuState returns 0xFFFFFFFF, which has the checked bit set at i = 0, so the
// answer is 0 in that case too.
int32_t frmSystemScan::GetFinishAction() const {
  for (int32_t i = 0; i < basDefender::kFinishActionCount; ++i)
    if (GetMenuState(mnuFinishActions, kMenuFinishAction + i, MF_BYCOMMAND) & MF_CHECKED) return i;
  return 0;
}

// Marks the menu and the button caption; progress_mode_, by which ShowProgress filters, is a
// separate field.
void frmSystemScan::SetProgressMode(int32_t mode) {
  if (!mnuProgressModes) return;
  for (int32_t i = 0; i < 3; ++i)
    CheckMenuItem(mnuProgressModes, kMenuProgressMode + i,
                  MF_BYCOMMAND | (i == mode ? MF_CHECKED : MF_UNCHECKED));
  tbCommands.SetButtonCaption(kSpeed, L"速度：" + basDefender::GetScanSpeedName(mode));
}

int32_t frmSystemScan::GetProgressMode() const {
  for (int32_t i = 0; i < 3; ++i)
    if (GetMenuState(mnuProgressModes, kMenuProgressMode + i, MF_BYCOMMAND) & MF_CHECKED) return i;
  return 0;
}

void frmSystemScan::ShowProgress(const std::wstring& text, bool important) {
  if (!system_scan::ShowsProgress(progress_mode_, important)) return;
  // A text given now replaces any older line still waiting for the timer.
  pending_line_.reset();
  progress_text_ = text;
  // An important text is drawn at once whatever the interval. Others wait, marked stale, until
  // ProgressTick draws the newest of them.
  if (!important && !LineDue()) {
    line_stale_ = true;
    return;
  }
  DrawProgress();
  // The pump can run other handlers, the stop button's among them, so a caller inside a run must
  // expect changed state on return.
  if (searching_) PumpDue();
}

// Outside a run a line is always due. With the last draw at 1000 ms, a line at 1150 waits and one
// at 1200 is drawn.
bool frmSystemScan::LineDue() const {
  return !searching_ || GetTickCount64() - last_drawn_ >= kObjectLineMs;
}

// Keeps the parts and builds no text unless a draw is due. If lines arrive at 1050, 1100 and 1150
// ms after a draw at 1000, each replaces the one before, and just the third is ever put together.
void frmSystemScan::ShowLine(PendingLine&& line) {
  pending_line_ = std::move(line);
  if (LineDue()) ProgressTick();
}

void frmSystemScan::DrawProgress() {
  last_drawn_ = GetTickCount64();
  line_stale_ = false;
  RedrawProgress();
}

void frmSystemScan::ProgressTick() {
  if (pending_line_) {
    // This reference points into pending_line_, so the reset below has to wait until the text has
    // been built.
    const PendingLine& l = *pending_line_;
    progress_text_ =
        l.object ? system_scan::ObjectProgressText(system_scan::ProgressLabel(l.content, l.text),
                                                   l.n, l.file)
                 : system_scan::ScannerProgressText(basCoreEngine::GetFileKindName(l.file_type),
                                                    l.n, l.file, l.current, l.total, l.message);
    pending_line_.reset();
    line_stale_ = true;
  }
  // Serves both sources, the line just built and a text ShowProgress left waiting. With nothing
  // newer the box is not repainted.
  if (line_stale_) DrawProgress();
}

void frmSystemScan::PumpDue() {
  const ULONGLONG now = GetTickCount64();
  // Whichever limit comes first triggers the pump: the 32nd call, even if 5 ms have passed, or the
  // first call 50 ms after the last pump.
  if (++calls_since_pump_ < kPumpCalls && now - last_pump_ < kPumpMs) return;
  // Both counters are reset before pumping, so a call made from a handler inside the pump starts
  // counting afresh and does not pump again at once.
  calls_since_pump_ = 0;
  last_pump_ = now;
  cpu_platform::PumpMessages();
}

void frmSystemScan::RedrawProgress() {
  if (!txtProgress) return;
  // The line as drawn; the parts it is built from stay whole.
  std::wstring shown = progress_text_;
  HDC dc = GetDC(txtProgress);
  // The width is measured with the font the box draws in; the old object is put back before the
  // context is released.
  HGDIOBJ old = SelectObject(dc, font_);
  basDefender::ShowPathInTextBox(txtProgress, shorten_ && !shown.empty(), shown, dc);
  SelectObject(dc, old);
  ReleaseDC(txtProgress, dc);
}

// With the focus in the box the whole text is shown, so a full path can be selected and copied;
// leaving it shortens the line again.
void frmSystemScan::ProgressFocus(bool focused) {
  shorten_ = !focused;
  RedrawProgress();
}

// The callers switch automatic child checks off first, since this ticks the node and its children
// itself. The ticks count as the user's own from here on.
void frmSystemScan::TickFolder(const std::wstring& path) {
  tree_kind_ = system_scan::kKindCustom;
  fvTargets.SetPath(path);
  // The lookup comes after SetPath has taken the tree to the folder. If no node carries that key,
  // nothing is ticked.
  HTREEITEM node = fvTargets.GetKeyNode(WithBackslash(path));
  if (!node) return;
  fvTargets.SetNodeChecked(node, true);
  // It is scanned whole: the sub-folders the tree has loaded show ticked too.
  fvTargets.CheckChildren(node, true);
}

void frmSystemScan::DropTargets(const std::vector<std::wstring>& paths) {
  fvTargets.SetAutoCheckChildren(false);
  // Paths the tree does not accept are skipped, and the others are still ticked.
  for (const std::wstring& path : paths)
    if (fvTargets.PathIsValid(path)) TickFolder(path);
  fvTargets.SetAutoCheckChildren(true);
}

void frmSystemScan::KeyDown(int16_t& KeyCode, int16_t Shift) {
  MainWindow().HandleMainKeys(KeyCode, Shift);
  // A code of 0 means the main window has used the key up. The modifier must be Ctrl alone, so
  // Ctrl+Shift+V does nothing here.
  if (KeyCode == 0 || Shift != controls::kCtrlMask) return;
  try {
    switch (KeyCode) {
      case 'V':
        // In each case the key is marked as used before the action, so it stays used if the action
        // throws or, as a scan does, runs for a long time.
        KeyCode = 0;
        PasteFiles();
        break;
      case 'S':
        KeyCode = 0;
        ScanOrStop();
        break;
      case 'L':
        KeyCode = 0;
        FocusTargets();
        break;
      case 'D':
        KeyCode = 0;
        AddClipboardFolders();
        break;
      default:
        break;
    }
  } catch (...) {
    LogTag(L"(SystemScan.Handle)");
  }
}

// Works outside a run: folders are walked and files go through the intake as forced. A path that
// no longer exists is passed over.
void frmSystemScan::PasteFiles() {
  for (const std::wstring& path : page_parts::ClipboardFiles(form_)) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      SearchFolder(path);
    else
      AddFile(path, system_scan::kContentFiles, L"", true, false);
  }
}

void frmSystemScan::AddClipboardFolders() {
  cCustomClipboard clipboard;
  if (clipboard.ClipboardOpen(form_)) {
    std::wstring text;
    if (clipboard.GetTextData(CF_UNICODETEXT, text) && !text.empty()) {
      // In both branches the clipboard is closed before the tree is touched, because other
      // programs cannot open it in the meantime.
      clipboard.ClipboardClose();
      if (fvTargets.PathIsValid(text)) {
        fvTargets.SetAutoCheckChildren(false);
        TickFolder(text);
        fvTargets.SetAutoCheckChildren(true);
      }
    } else {
      std::vector<std::wstring> files;
      int32_t count = 0;
      clipboard.GetFileList(files, count);
      clipboard.ClipboardClose();
      DropTargets(files);
    }
  }
  // TickFolder changes tree_kind_ alone, so the name of the next scan and the header are set here.
  target_kind_ = system_scan::kKindCustom;
  SetScanState(system_scan::kKindCustom);
}

// The control links go first, so that no event starts new work. A running scan is stopped while
// its scanner and search objects still exist, then their links are dropped and the objects
// released. The window goes last, which clears form_; the menus and the font are left to the
// destructor.
void frmSystemScan::Unload() {
  try {
    links_.clear();
    if (animation_) animation_->StopPlay();
    animation_.reset();
    if (searching_) StopSystemScan();
    scan_links_.clear();
    search_links_.clear();
    // The timer is switched off and unlinked before it is released, so that no tick reaches a page
    // half taken down.
    if (m_ucmScanProgress) m_ucmScanProgress->SetEnabled(false);
    timer_link_.reset();
    m_ucmScanProgress.reset();
    m_ucmSearch.reset();
    m_ucmSearchEx.reset();
    m_ucmThreatScanner.reset();
    borders_.clear();
    if (form_) DestroyWindow(form_);
  } catch (...) {
    LogTag(L"(SystemScan.Unload)", true);
  }
}

namespace {
std::unique_ptr<frmSystemScan> g_page;

// The host's handle on the one instance.
class SystemScanPageRef final : public IHostedPage {
 public:
  // The handle holds no state: each call looks the page up again, so the host can keep or drop it
  // without affecting the page, and a call after an unload makes a new one.
  bool IsInitialized() const override { return SystemScanPage().IsInitialized(); }
  void SetIsInitialized(bool on) override { SystemScanPage().SetIsInitialized(on); }
  HWND hwnd() override { return SystemScanPage().hwnd(); }
  void ResizeFormEx(float width, float height) override {
    SystemScanPage().ResizeFormEx(width, height);
  }
  void KeyDown(int16_t& KeyCode, int16_t Shift) override {
    SystemScanPage().KeyDown(KeyCode, Shift);
  }
  void Unload() override { UnloadSystemScanPage(); }
};
}  // namespace

// There is no lock, because the page belongs to the user-interface thread. A reference from before
// UnloadSystemScanPage must not be kept, since the next call makes another object.
frmSystemScan& SystemScanPage() {
  if (!g_page) g_page = std::make_unique<frmSystemScan>();
  return *g_page;
}

void UnloadSystemScanPage() {
  // g_page is still set while Unload runs, so code called from there that asks for SystemScanPage
  // gets this instance and does not create a second one.
  if (g_page) g_page->Unload();
  g_page.reset();
}

std::unique_ptr<IHostedPage> MakeSystemScanPage() { return std::make_unique<SystemScanPageRef>(); }

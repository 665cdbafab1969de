#include "windows/analysis/frm_provocative_heuristic.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/dialogs/common_dialogs.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/function_header.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "controls/tabs/tab_control.h"
#include "controls/toolbar/toolbar.h"
#include "detection/user_threat_list.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_search.h"
#include "foundation/shell_link.h"
#include "foundation/text_codec.h"
#include "scanner/road/threat_scanner.h"
#include "startup/entry_services.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "windows/analysis/analysis_rows.h"
#include "windows/analysis/analysis_views.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/options/options_page.h"
#include "windows/page_parts/form_page_members.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"
#include "windows/report_threat/report_threat_page.h"
#include "windows/user_threats/user_threats_page.h"

using namespace analysis_page;
using page_parts::ChildSpec;
using page_parts::Scaled;

namespace {

constexpr wchar_t kClass[] = L"KorvantaProvocativeHeuristicPage";
constexpr wchar_t kCaption[] = L"可疑分析";
constexpr wchar_t kHintText[] =
    L"当您的Windows系统遇到疑似木马/间谍/蠕虫/广告/恶意软件等威胁的时候，您先使用本功能检测该可"
    L"疑文件的行为，然后上传该疑似文件，以帮助我们分析未知的威胁，然后为您提供数据更新，实现对威"
    L"胁的清除。\r\n";
// Twips: the title strip; the hint's gap under the toolbar; the margins and
// gaps around the list and the tabs; the tabs' own height.
constexpr float kHeaderHeight = 375;
constexpr float kHintGap = 30;
constexpr float kMargin = 60;
constexpr float kTabsHeight = 2700;
// The page and row icon, and the toolbar's pictures in image order.
constexpr int32_t kPageIcon = 148;
constexpr int32_t kToolbarIcons[] = {128, 129, 119, 108, 120, 160, 102, 104, 105};
constexpr int32_t kShortcutType = 3;
// The list window lays out every row again at each title change.
constexpr ULONGLONG kTitleEveryMs = 100;
constexpr uint32_t kResolveFlags = 3;
constexpr const wchar_t* kTabCaptions[] = {L"分析结果", L"可疑资源", L"可疑捆绑", L"NTFS流"};

enum ChildIndex { kTxtHint, kTxtBody };

const std::vector<ChildSpec>& Children() {
  static const std::vector<ChildSpec> table = {
      {L"txtHint", L"Edit", kHintText, ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0, 0},
      {L"txtBody", L"Edit", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
       0, 0},
  };
  return table;
}

// The list's own popup entries, in order.
constexpr page_parts::UserEntry kUserEntries[] = {
    {L"SelectFiles", L"添加文件(&F)..."},
    {L"SelectFolder", L"添加文件夹(&D)..."},
    {L"RemoveData", L"移除勾选文件..."},
    {L"HR", L"-"},
};

cThreatScanner& Scanner() {
  cThreatScanner* scanner = basDefender::ProgramScanner();
  return scanner ? *scanner : basDefender::CreateProgramScanner();
}

std::function<std::vector<std::wstring>(HWND)>& FilesChooser() {
  static std::function<std::vector<std::wstring>(HWND)> chooser;
  return chooser;
}
std::function<std::wstring(HWND)>& FolderChooser() {
  static std::function<std::wstring(HWND)> chooser;
  return chooser;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The open dialog of the add command: the full paths of the files picked.
std::vector<std::wstring> AskForFiles(HWND owner) {
  return basHelper::PickFiles(owner, basHelper::kSuspectFilesTitle);
}

// The list buttons of the toolbar and the names the export writes under.
constexpr page_parts::ListButtons kListButtons{
    frmProvocativeHeuristic::kSearch, frmProvocativeHeuristic::kCheckAll,
    frmProvocativeHeuristic::kClearAll, frmProvocativeHeuristic::kExport, L"DetectFiles",
    L"DetectFile"};

}  // namespace

struct frmProvocativeHeuristic::Parts : page_parts::FormParts {
  ucFunctionHeader fhFunction;
  controls::ucToolbar tbCommands;
  controls::ucListView lvFiles;
  controls::ucTabControl tabItems;
  cAnalysisViews views;
  HMENU mnuPopupSelectTargets = nullptr;
  // The lower-case paths of the rows, for the duplicate test of an add.
  ListedPaths listed;
  bool busy = false;
  bool spreading = false;
  int32_t tab = 1;
  int32_t shown_row = -1;  // the row whose details show
  // Adds under way, and when the file column's title last changed: within a
  // batch the title follows at most every kTitleEveryMs, and at its end.
  int32_t batch = 0;
  ULONGLONG title_at = 0;
  // The folder search in progress (m_ucmSearch), and the mark that the page
  // is still there when a message pump of an add returns.
  std::shared_ptr<cSearchCore> m_ucmSearch;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::vector<int32_t> sort_orders = std::vector<int32_t>(kColumnCount, 0);
  std::vector<int32_t> sort_types = std::vector<int32_t>(kColumnCount, 0);
  HWND Get(ChildIndex i) const { return children[static_cast<size_t>(i)]; }
  ~Parts() {
    *alive = false;
    if (m_ucmSearch) {
      m_ucmSearch->SetCancel(true);
      cpu_platform::PumpMessages();
    }
    links.clear();
    borders.clear();
    views.Destroy();
    if (mnuPopupSelectTargets) DestroyMenu(mnuPopupSelectTargets);
    Close();
  }
};

template class page_parts::FormPage<frmProvocativeHeuristic>;

frmProvocativeHeuristic::frmProvocativeHeuristic() = default;
frmProvocativeHeuristic::~frmProvocativeHeuristic() { Unload(); }

void frmProvocativeHeuristic::SetFilesChooser(
    std::function<std::vector<std::wstring>(HWND)> chooser) {
  FilesChooser() = std::move(chooser);
}
void frmProvocativeHeuristic::SetFolderChooser(std::function<std::wstring(HWND)> chooser) {
  FolderChooser() = std::move(chooser);
}

controls::ucListView* frmProvocativeHeuristic::List() { return parts_ ? &parts_->lvFiles : nullptr; }
controls::ucToolbar* frmProvocativeHeuristic::Toolbar() {
  return parts_ ? &parts_->tbCommands : nullptr;
}
controls::ucTabControl* frmProvocativeHeuristic::Tabs() {
  return parts_ ? &parts_->tabItems : nullptr;
}
cAnalysisViews* frmProvocativeHeuristic::Views() { return parts_ ? &parts_->views : nullptr; }
HWND frmProvocativeHeuristic::Body() const { return parts_ ? parts_->Get(kTxtBody) : nullptr; }
HWND frmProvocativeHeuristic::Hint() const { return parts_ ? parts_->Get(kTxtHint) : nullptr; }
HMENU frmProvocativeHeuristic::AddMenu() const {
  return parts_ ? parts_->mnuPopupSelectTargets : nullptr;
}

HWND frmProvocativeHeuristic::Owner() const {
  if (MainWindow().hWnd()) return MainWindow().hWnd();
  return parts_ ? GetAncestor(parts_->form, GA_ROOT) : nullptr;
}

page_parts::FormState frmProvocativeHeuristic::FormLooks() const {
  // The hint is one of the children, which stand once Load has made them.
  return {.hint = parts_->children.empty() ? nullptr : parts_->Get(kTxtHint), .busy = parts_->busy};
}

void frmProvocativeHeuristic::Load() {
  if (!OpenForm(kClass, kCaption, Scaled(760), Scaled(520), kPageIcon)) return;
  Parts& p = *parts_;
  const HWND form = p.form;
  try {
    p.fhFunction.Create(p.host, L"fhFunction", 0, 0, 9000, kHeaderHeight);
    p.fhFunction.SetTitle(kCaption);

    p.mnuPopupSelectTargets = CreatePopupMenu();
    AppendMenuW(p.mnuPopupSelectTargets, MF_STRING, mnuPopupSelectFiles, L"添加文件(&F)...");
    AppendMenuW(p.mnuPopupSelectTargets, MF_STRING, mnuPopupSelectFolder, L"添加文件夹(&D)...");

    // The toolbar: flat, captions beside the icons, no divider.
    controls::ucToolbar& tb = p.tbCommands;
    page_parts::MakePageToolbar(p.host, tb, kHeaderHeight, 9000,
                                {std::begin(kToolbarIcons), std::end(kToolbarIcons)},
                                {{L"添加", 0, L"", controls::kToolbarDropDown},  // 1
                                 {L"上报威胁", 1},                               // 2
                                 {L"", 2, L"添加到自定义"},                      // 3
                                 page_parts::kToolSeparator,                     // 4
                                 {L"搜索", 3},                                   // 5
                                 {L"", 4, L"勾选全部项目"},                      // 6
                                 {L"", 5, L"取消勾选全部项目"},                  // 7
                                 {L"移除勾选", 6},                               // 8
                                 {L"导出", 7},                                   // 9
                                 page_parts::kToolSeparator,                     // 10
                                 {L"取消", 8}},                                  // 11
                                {.wrap = true});
    // The user threat list's button only for a user who keeps one.
    tb.SetButtonVisible(kAddToUser, !basUserThreatDB::UserThreats.Entries.empty());
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { ToolbarCommand(button); }));
    p.links.push_back(Link(tb.ButtonDropDown, [this](int32_t button, int32_t x, int32_t y) {
      if (button != kAdd || !parts_) return;
      POINT at{x, y};
      GetCursorPos(&at);
      const UINT id = static_cast<UINT>(TrackPopupMenu(parts_->mnuPopupSelectTargets,
                                                       TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y,
                                                       0, parts_->form, nullptr));
      if (id) MenuCommand(id);
    }));

    // The file list.
    controls::ucListView& lv = p.lvFiles;
    lv.Create(p.host, L"lvFiles", kMargin, 1500, 6000, 2000);
    lv.Initialize();
    page_parts::ShareListIcons(lv, {kPageIcon}, Scaled(16));
    lv.SetViewMode(1);
    for (size_t c = 0; c < Columns().size(); ++c) {
      const ColumnSpec& spec = Columns()[c];
      lv.ColumnAdd(static_cast<int16_t>(c), spec.title,
                   static_cast<int16_t>(spec.width ? Scaled(spec.width) : 0));
      p.sort_types[c] = spec.sort_type;
    }
    for (int16_t c = 0; c < kColumnCount; ++c) lv.SetColumnIcon(c, -1);
    page_parts::SetUpTickList(lv);
    lv.RaiseSubItemPrePaint = true;
    page_parts::AddUserEntries(lv, kUserEntries);
    // Its own remembered widths: the report page's file list is "lvFiles" too.
    lv.ClientName = L"frmProvocativeHeuristic.lvFiles";
    lv.InitUserFunctions();
    page_parts::SetListTip(p.form, lv, L"双击上报文件");
    lv.SetOLEDropMode(1);
    p.links.push_back(Link(lv.OLEDragDrop, [this](IDataObject* data, DWORD& effect, int16_t,
                                                  int16_t, float, float) {
      effect = DROPEFFECT_NONE;
      DropFiles(basHelper::DroppedFiles(data));
    }));
    p.links.push_back(Link(lv.DblClick, [this] {
      controls::ucListView& list = parts_->lvFiles;
      if (list.Count() > 0 && list.CurrentItem() >= 0) ReportFiles(list.CurrentItem());
    }));
    p.links.push_back(Link(lv.ItemClick, [this](int32_t& row) { ShowItem(row); }));
    // A click on a row that changes only its selection reports no item click
    // when the list has tick boxes (the tick box's state travels with it);
    // the cell click names the row then.
    lv.RaiseSubItemClick = true;
    p.links.push_back(Link(lv.SubItemClick, [this](int32_t& row, int32_t&) {
      if (row != parts_->shown_row) ShowItem(row);
    }));
    // A key that moves the current row reports no item click either.
    p.links.push_back(Link(lv.KeyUp, [this](int16_t&, int16_t&) {
      if (!parts_) return;  // a key let go while the page goes
      const int32_t row = parts_->lvFiles.ItemFindState(-1, LVNI_FOCUSED);
      if (row >= 0 && row != parts_->shown_row) ShowItem(row);
    }));
    p.links.push_back(Link(lv.ItemCheck, [this](int32_t& row) { RowTicked(row); }));
    p.links.push_back(
        Link(lv.UserFunctionClick, [this](const std::wstring& key) { UserFunction(key); }));
    p.links.push_back(page_parts::LinkColumnSort(lv, p.sort_orders, p.sort_types, [this](int16_t) {
      parts_->shown_row = -1;
      return true;
    }));
    p.links.push_back(Link(lv.OnSubItemPrePaint, [this](int32_t item, int16_t, uint32_t& back,
                                                        uint32_t& fore, bool& apply) {
      const int32_t threshold = basDefender::SystemScanSettings().ProvocativeHeuristic;
      if (threshold >= 1 && Highlighted(threshold, parts_->lvFiles.SubItemText(item, kColRisk)))
        apply = basHelper::SetHighlightColors(true, fore, back);
    }));

    // The tabs, the analysis text on them and the detail lists.
    p.tabItems.Create(p.host, L"tabItems", kMargin, 4000, 6000, kTabsHeight);
    // The tab strips' look: flat cool tabs in Tahoma 9.
    controls::FontDescription tab_font;
    tab_font.Name = L"Tahoma";
    tab_font.Size = 9;
    p.tabItems.SetTabFont(tab_font);
    p.tabItems.SetCoolTabs(controls::kCoolTabsFlat);
    HWND tabs = p.tabItems.hwnd();
    SetWindowLongPtrW(tabs, GWL_STYLE, GetWindowLongPtrW(tabs, GWL_STYLE) | WS_CLIPSIBLINGS);
    p.children = page_parts::MakeChildren(Children(), {form}, p.font);
    p.views.Create(form, MainWindow().hWnd() ? MainWindow().hWnd() : form, p.font);
    // A segment removed in place changes its file's kind (the row, wherever it is now).
    p.views.SegmentsRelisted = [this](const std::wstring& file, const std::wstring& kind) {
      controls::ucListView& files = parts_->lvFiles;
      for (int32_t row = 0; row < files.Count(); ++row)
        if (text::EqualsNoCase(files.ItemText(row), file)) files.SetSubItemText(row, kColKind, kind);
    };
    // Everything in the tabs' page area lies above the tabs, which clip them out of their painting.
    SetWindowPos(tabs, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    basHelper::ApplyFlatBorders(form, p.borders, true);
    p.links.push_back(Link(p.tabItems.TabClick, [this](int32_t tab) { ShowTab(tab); }));
    for (const wchar_t* caption : kTabCaptions) p.tabItems.AddTab(caption);
    // The captions in the page's font: the control's own font names a face
    // without a character set, which the platform may match with a font
    // that has no Chinese letters.
    SendMessageW(p.tabItems.TabCtrlhWnd(), WM_SETFONT, reinterpret_cast<WPARAM>(p.font), TRUE);
    RefreshTitle();
    if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
    p.tabItems.SelectTab(1, true);
    ShowTab(1);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.Load)");
  }
}

void frmProvocativeHeuristic::Layout() {
  Parts& p = *parts_;
  if (p.children.empty()) return;
  RECT rc{};
  GetClientRect(p.form, &rc);
  const float tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  const float width = static_cast<float>(rc.right) * tx;
  const float height = static_cast<float>(rc.bottom) * ty;
  p.fhFunction.Move(0, 0, width, kHeaderHeight);
  const int bar = page_parts::PlaceToolbar(p.tbCommands, static_cast<int>(rc.right), 0, kHeaderHeight);
  const float inner = std::max(width - 2 * kMargin, 0.0f);

  // The hint as high as its text at this width (a line more for the break it ends with).
  HWND hint = p.Get(kTxtHint);
  const int hint_px_width = std::max(static_cast<int>(inner / tx) - Scaled(24), Scaled(40));
  RECT measure{0, 0, hint_px_width, 0};
  HDC dc = GetDC(hint);
  HGDIOBJ old = SelectObject(dc, p.font);
  DrawTextW(dc, kHintText, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(dc, old);
  ReleaseDC(hint, dc);
  const float hint_top = kHeaderHeight + static_cast<float>(bar) * ty + kHintGap;
  const float hint_height = static_cast<float>(measure.bottom + Scaled(6)) * ty;
  controls::PlaceWindow(hint, static_cast<int>(kMargin / tx), static_cast<int>(hint_top / ty),
             static_cast<int>(inner / tx), static_cast<int>(hint_height / ty), TRUE);

  // The tabs at the bottom with their own height; the list between.
  const float list_top = hint_top + hint_height + kMargin;
  const float tabs_height = std::min(kTabsHeight, std::max(height - list_top - 3 * kMargin, 0.0f) / 2);
  const float tabs_top = std::max(height - kMargin - tabs_height, list_top);
  p.lvFiles.Move(kMargin, list_top, inner, std::max(tabs_top - kMargin - list_top, 0.0f));
  p.tabItems.Move(kMargin, tabs_top, inner, tabs_height);

  const float left = p.tabItems.ClientLeft(), top = p.tabItems.ClientTop();
  const float area_width = p.tabItems.ClientWidth(), area_height = p.tabItems.ClientHeight();
  RECT area{static_cast<LONG>(left / tx), static_cast<LONG>(top / ty),
            static_cast<LONG>((left + std::max(area_width, 0.0f)) / tx),
            static_cast<LONG>((top + std::max(area_height, 0.0f)) / ty)};
  controls::PlaceWindow(p.Get(kTxtBody), area.left, area.top, area.right - area.left, area.bottom - area.top,
             TRUE);
  p.views.Layout(area);
}

void frmProvocativeHeuristic::KeyDown(int16_t& KeyCode, int16_t Shift) {
  page_parts::PageKeys(
      KeyCode, Shift, [this] { return parts_ != nullptr; },
      {{'V', [this] { PasteFiles(); }},
       {'A',
        [this] {
          // In the analysis text the key also selects its text, once the
          // dialog has closed.
          const HWND focus = GetFocus();
          SelectFiles();
          if (parts_ && focus == parts_->Get(kTxtBody)) SendMessageW(focus, EM_SETSEL, 0, -1);
        }},
       {'F', [this] { ReportFiles(-1); }},
       {'U', [this] { AddCheckedToUserThreats(); }},
       {'R', [this] { RemoveCheckedFiles(); }}},
      L"(PH.Key)");
}

void frmProvocativeHeuristic::ToolbarCommand(int32_t button) {
  if (!parts_ ||
      page_parts::RunListButton(parts_->lvFiles, button, kListButtons, &parts_->spreading))
    return;
  switch (button) {
    case kAdd: SelectFiles(); break;
    case kReport: ReportFiles(-1); break;
    case kAddToUser: AddCheckedToUserThreats(); break;
    case kRemove: RemoveCheckedFiles(); break;
    case kCancel: OptionsPage().Quit(); break;
    default: break;
  }
}

void frmProvocativeHeuristic::MenuCommand(UINT entry) {
  if (entry == mnuPopupSelectFiles)
    SelectFiles();
  else if (entry == mnuPopupSelectFolder)
    SelectFolder();
}

void frmProvocativeHeuristic::UserFunction(const std::wstring& key) {
  if (key == L"SelectFiles")
    SelectFiles();
  else if (key == L"SelectFolder")
    SelectFolder();
  else if (key == L"RemoveData")
    RemoveCheckedFiles();
}

void frmProvocativeHeuristic::SetBusy(bool busy) {
  if (!parts_) return;
  parts_->busy = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void frmProvocativeHeuristic::RefreshTitle() {
  controls::ucListView& lv = parts_->lvFiles;
  lv.SetColumnText(kColFile, FileColumnTitle(static_cast<size_t>(lv.Count())));
  parts_->title_at = GetTickCount64();
}

// One way of adding files: the busy pointer while it lasts, and the file
// column's title brought up to date at its end (unless the page went).
class frmProvocativeHeuristic::AddBatch {
 public:
  explicit AddBatch(frmProvocativeHeuristic& page) : page_(page), alive_(page.parts_->alive) {
    ++page_.parts_->batch;
    page_.SetBusy(true);
  }
  ~AddBatch() {
    if (!*alive_ || !page_.parts_) return;
    if (--page_.parts_->batch > 0) return;
    page_.RefreshTitle();
    page_.SetBusy(false);
  }
  AddBatch(const AddBatch&) = delete;
  AddBatch& operator=(const AddBatch&) = delete;

 private:
  frmProvocativeHeuristic& page_;
  std::shared_ptr<bool> alive_;
};

void frmProvocativeHeuristic::RowTicked(int32_t row) {
  if (!parts_ || parts_->spreading) return;
  page_parts::SpreadRowTick(parts_->lvFiles, row, parts_->spreading);
}

void frmProvocativeHeuristic::DetectFile(const std::wstring& strFile) {
  const std::wstring given = TrimmedPath(strFile);
  if (given.empty() || !hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvFiles;
  std::wstring path = given;
  try {
    // The index follows the rows (rows only go through this page's commands,
    // but a count that differs rebuilds it from the rows themselves).
    if (p.listed.Size() != static_cast<size_t>(lv.Count())) {
      std::vector<std::wstring> rows;
      for (int32_t row = 0; row < lv.Count(); ++row) rows.push_back(lv.ItemText(row));
      p.listed.Assign(rows);
    }
    if (p.listed.Contains(given)) return;
    cThreatScanner& scanner = Scanner();
    int32_t size = FileFuncs().GetFileSize(given);
    const int32_t type = scanner.GetFileType(size, given);
    if (type == kShortcutType) {
      cShellLink link;
      if (link.Resolve(given, kResolveFlags, nullptr, 0)) {
        const std::wstring target = link.TargetFile();
        if (!target.empty()) {
          path = target;
          size = FileFuncs().GetFileSize(path);
        }
      }
    }
    const int32_t row = lv.Count();
    lv.ItemAdd(row, path, 0, 0);
    p.listed.Add(path);
    BehaviorVerdict verdict;
    scanner.ScanBehaviors(path, size, type, verdict);
    lv.SetSubItemText(row, kColRisk, std::to_wstring(verdict.lngRisks));
    lv.SetSubItemText(row, kColResult, verdict.strResults);
    if (p.batch == 0 || GetTickCount64() - p.title_at >= kTitleEveryMs) RefreshTitle();
  } catch (...) {
    basCoreEngine::LogCaught(L"(DetectFile)File=" + path);
    if (parts_) {
      SetWindowTextW(parts_->Get(kTxtBody), ReadErrorText(errors::Current().description).c_str());
      SetBusy(false);
    }
  }
}

void frmProvocativeHeuristic::SelectFiles() {
  if (!hwnd()) return;
  const std::shared_ptr<bool> alive = parts_->alive;
  try {
    const HWND owner = Owner();
    const std::vector<std::wstring> files =
        FilesChooser() ? FilesChooser()(owner) : AskForFiles(owner);
    if (files.empty() || !*alive) return;
    AddBatch batch(*this);
    for (const std::wstring& file : files) {
      DetectFile(file);
      cpu_platform::PumpMessages();
      if (!*alive) return;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.SelectFiles)");
  }
}

void frmProvocativeHeuristic::SelectFolder() {
  if (!hwnd()) return;
  const std::shared_ptr<bool> alive = parts_->alive;
  try {
    const HWND owner = Owner();
    const std::wstring folder =
        FolderChooser() ? FolderChooser()(owner)
                        : basHelper::BrowseForFolder(owner, L"请选择您认为是包含木马/间谍/恶意的文件夹");
    if (folder.empty() || !*alive) return;
    AddBatch batch(*this);
    SearchFolder(folder);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.SelectFolder)");
  }
}

// Every file of the folder and its subfolders, each analysed as it is found.
void frmProvocativeHeuristic::SearchFolder(const std::wstring& folder) {
  const std::shared_ptr<bool> alive = parts_->alive;
  // The search keeps its own hold: an exit during one of its message pumps
  // cancels it and lets the page go underneath.
  const std::shared_ptr<cSearchCore> search = std::make_shared<cSearchCore>();
  parts_->m_ucmSearch = search;
  int32_t seen = 0;
  auto found = search->FileFound.Subscribe(
      [this, alive, &seen](const std::wstring& file, int32_t, int32_t, bool& cancel) {
        if (*alive) DetectFile(file);
        if (*alive && ++seen % 2 == 0) cpu_platform::PumpMessages();
        if (!*alive) cancel = true;
      });
  search->SearchForFiles(folder, true, L"*.*", L"");
}

void frmProvocativeHeuristic::DropFiles(const std::vector<std::wstring>& paths) {
  if (paths.empty() || !hwnd()) return;
  const std::shared_ptr<bool> alive = parts_->alive;
  try {
    AddBatch batch(*this);
    for (size_t i = 0; i < paths.size(); ++i) {
      if (IsFolder(paths[i]))
        SearchFolder(paths[i]);
      else if (IsFile(paths[i]))
        DetectFile(paths[i]);
      if (!*alive) return;
      if (i % 2 == 0) cpu_platform::PumpMessages();  // after the first, third, ... path
      if (!*alive) return;
    }
  } catch (...) {
    // Nothing to log: a drop that failed leaves the rows it added.
  }
}

void frmProvocativeHeuristic::PasteFiles() {
  if (!hwnd()) return;
  const std::shared_ptr<bool> alive = parts_->alive;
  const std::vector<std::wstring> files = page_parts::ClipboardFiles(parts_->form);
  if (files.empty()) return;
  AddBatch batch(*this);
  for (const std::wstring& file : files) {
    DetectFile(file);
    cpu_platform::PumpMessages();
    if (!*alive) return;
  }
}

void frmProvocativeHeuristic::ShowTab(int32_t tab) {
  if (!parts_ || tab < 1 || tab > 4) return;
  parts_->tab = tab;
  HWND body = parts_->Get(kTxtBody);
  if (tab == 1) SetWindowPos(body, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(body, tab == 1 ? SW_SHOW : SW_HIDE);
  parts_->views.ShowTab(tab);
}

void frmProvocativeHeuristic::ShowItem(int32_t row) {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvFiles;
  if (lv.Count() == 0 || row < 0 || row >= lv.Count()) return;
  try {
    SetBusy(true);
    parts_->shown_row = row;
    const std::wstring path = lv.ItemText(row);
    SetWindowTextW(parts_->Get(kTxtBody), lv.SubItemText(row, kColResult).c_str());
    parts_->views.ListResources(path);
    lv.SetSubItemText(row, kColKind, parts_->views.ListPEStreams(path));
    parts_->views.ListNTFSStreams(path);
    SetBusy(false);
  } catch (...) {
    SetBusy(false);
    basCoreEngine::LogCaught(L"(PH.Item)");
  }
}

void frmProvocativeHeuristic::ReportFiles(int32_t row) {
  if (!hwnd()) return;
  controls::ucListView& lv = parts_->lvFiles;
  try {
    std::vector<bool> ticked;
    for (int32_t i = 0; i < lv.Count(); ++i) ticked.push_back(lv.ItemChecked(i));
    std::vector<std::wstring> paths;
    for (int32_t i : RowsToReport(ticked, row)) paths.push_back(lv.ItemText(i));
    for (const std::wstring& path : paths) ReportThreatPage().AddFile(path, false);
    if (!paths.empty()) {
      MainWindow().ShowReportThreat();
    } else if (lv.Count() > 0) {
      page_parts::ShowMessage(Owner(), L"请勾选要上报的文件。", MB_OK | MB_ICONINFORMATION);
    } else if (page_parts::ShowMessage(Owner(), L"您还没有添加可疑文件。是否马上添加？",
                                       MB_YESNO | MB_ICONQUESTION) == IDYES) {
      SelectFiles();
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.ReportFiles)");
  }
}

void frmProvocativeHeuristic::AddCheckedToUserThreats() {
  if (!hwnd()) return;
  controls::ucListView& lv = parts_->lvFiles;
  try {
    // The rows first: the user threat list's messages may let this list change.
    std::vector<std::pair<std::wstring, int32_t>> rows;
    for (int32_t i = 0; i < lv.Count(); ++i)
      if (lv.ItemChecked(i)) rows.emplace_back(lv.ItemText(i), KindOf(lv.SubItemText(i, kColKind)));
    for (const auto& [path, kind] : rows) ThreatUserDBPage().AddUserThreatFileUI(path, kind);
    if (!rows.empty()) MainWindow().ShowThreatUserDB();
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.AddUserThreat)");
  }
}

void frmProvocativeHeuristic::RemoveCheckedFiles() {
  if (!hwnd()) return;
  controls::ucListView& lv = parts_->lvFiles;
  try {
    int32_t ticked = 0;
    for (int32_t i = 0; i < lv.Count(); ++i)
      if (lv.ItemChecked(i)) ++ticked;
    if (ticked == 0) {
      page_parts::ShowMessage(Owner(), L"请选择要移除的文件", MB_OK | MB_ICONINFORMATION);
      return;
    }
    if (page_parts::ShowMessage(Owner(), L"您真的要移除勾选的文件吗？", MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
      return;
    if (!parts_) return;
    for (int32_t i = lv.Count() - 1; i >= 0; --i)
      if (lv.ItemChecked(i)) lv.ItemRemove(i);
    parts_->shown_row = -1;
    std::vector<std::wstring> rows;
    for (int32_t row = 0; row < lv.Count(); ++row) rows.push_back(lv.ItemText(row));
    parts_->listed.Assign(rows);
    RefreshTitle();
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.Remove)");
  }
}

frmProvocativeHeuristic& ProvocativeHeuristicPage() {
  return page_parts::OnePage<frmProvocativeHeuristic>::Get();
}

std::unique_ptr<IHostedPage> MakeProvocativeHeuristicPage() {
  return page_parts::OnePage<frmProvocativeHeuristic>::Ref();
}

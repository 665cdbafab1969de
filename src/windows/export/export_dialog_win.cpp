/*
 * Shows a window with a tickable copy of another list's visible columns and saves the ticked or
 * selected rows as text, a BIFF sheet or XML. ShowExportDialog unloads a dialog still open, gives
 * a new one the source list and the XML names, and shows it; Load then builds the controls and
 * CopyList fills the copy, on which the later commands work. FormProc and the toolbar event turn
 * user input into calls such as Filter, Save or a posted WM_CLOSE. While busy_ is set, OnItemCheck
 * ignores tick changes, so those made by code do not spread to the selected rows. g_open owns the
 * current dialog until Unload hands it to g_closed.
 */
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/dialogs/common_dialogs.h"
#include "controls/edit/key_filter.h"
#include "controls/frames/flat_border.h"
#include "controls/frames/resize_limits.h"
#include "controls/headers/header_banner.h"
#include "controls/images/picture.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/version_info.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"
#include "windows/export/dialog_rules.h"
#include "windows/export/export_dialog.h"
#include "windows/export/list_export.h"
#include "windows/export/list_marking.h"
#include "windows/export/listview_rows.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/window_helpers.h"
#include "windows/page_parts/page_parts.h"

using list_dialogs::MakeChild;
using list_dialogs::PlaceChild;

namespace {
constexpr wchar_t kClass[] = L"KorvantaListExport";
constexpr wchar_t kFormName[] = L"frmExport";
// Layout in twips (inner size at opening; the outer size never below the limits).
constexpr float kFormWidth = 8400, kFormHeight = 5400;
constexpr int32_t kMinWidth = 5500, kMinHeight = 3720;
constexpr float kMargin = 60, kBannerHeight = 900, kToolbarHeight = 495;
constexpr float kRowHeight = 330, kHintHeight = 540;
constexpr int kFilterId = 1101, kKeyS = 'S', kCtrlOnly = 2;

// Owns the dialog on show. Unload moves it out, which leaves this null.
std::unique_ptr<frmExport> g_open;
// The dialog closed last, freed at the next opening: its button may still be
// inside its own message when it closes.
std::unique_ptr<frmExport> g_closed;

// The buffer has one place more than the text because GetWindowTextW also writes a terminator. The
// result is then cut to the count really copied: for "abc" the buffer holds 4 characters and the
// string ends with 3.
std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// The comments of the running program's version data (the maker's address).
std::wstring VersionComments() {
  FileVersionInfoRecord record;
  basFileVerInfo::GetFileInfo(os::ProgramFilePath(), record);
  return record.Comments;
}
}  // namespace

// What exists only while a window does: the handles, the controls and the event connections. The
// frmExport object itself outlives the window for a while, so its methods ask Loaded() before they
// reach in here.
struct frmExport::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucToolbar tbCommands;
  controls::ucListView lvExports;
  HWND cboSplitter = nullptr, chkIncludeHeader = nullptr, txtHint = nullptr, lblKeywords = nullptr,
       txtKeywords = nullptr, chkIncrement = nullptr, cmdFilter = nullptr, tips = nullptr;
  controls::OwnedFont font;
  bool modal = false;
  controls::cResize limits;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  // Declared last, so destroyed first: the subscriptions end before the toolbar and the list whose
  // events they listen to.
  std::vector<std::shared_ptr<void>> links;
  // Members are destroyed only after this body has run, so the borders are cleared by hand to have
  // them gone before the tooltip window.
  ~Parts() {
    borders.clear();
    if (tips) DestroyWindow(tips);
  }
};

frmExport::frmExport() = default;
// Matters only for an object dropped without Unload; after Unload the window is gone and Loaded()
// is false. parts_ still exists during DestroyWindow, so FormProc can use it for the messages sent
// meanwhile.
frmExport::~frmExport() {
  if (Loaded()) DestroyWindow(parts_->form);
}

// The pointer is borrowed from g_open and null when no window exists. Callers should fetch it
// afresh instead of keeping it, since the next opening replaces the object.
frmExport* ExportDialog() { return g_open && g_open->Loaded() ? g_open.get() : nullptr; }

// Asks Windows about the handle instead of testing it for null: after the window is destroyed,
// parts_ and the old handle value are still there.
bool frmExport::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmExport::hwnd() const { return Loaded() ? parts_->form : nullptr; }
// This and the accessors below give null without a window. The pointers lead into parts_ and are
// valid no longer than it is.
controls::ucListView* frmExport::lvExports() { return Loaded() ? &parts_->lvExports : nullptr; }
controls::ucToolbar* frmExport::tbCommands() { return Loaded() ? &parts_->tbCommands : nullptr; }
ucHeader* frmExport::hdrMain() { return Loaded() ? &parts_->hdrMain : nullptr; }
HWND frmExport::cboSplitter() const { return Loaded() ? parts_->cboSplitter : nullptr; }
HWND frmExport::chkIncludeHeader() const { return Loaded() ? parts_->chkIncludeHeader : nullptr; }
HWND frmExport::txtHint() const { return Loaded() ? parts_->txtHint : nullptr; }
HWND frmExport::txtKeywords() const { return Loaded() ? parts_->txtKeywords : nullptr; }
HWND frmExport::chkIncrement() const { return Loaded() ? parts_->chkIncrement : nullptr; }
HWND frmExport::cmdFilter() const { return Loaded() ? parts_->cmdFilter : nullptr; }

// Builds the window and its controls. An exception on the way is logged and the window stays with
// what it has by then, so OnResize checks the header, the toolbar and the list for a window before
// moving them.
void frmExport::Load(HWND owner) {
  HWND form = list_dialogs::OpenForm(kClass, FormProc, list_dialogs::kSizeableWindow,
                                     WS_EX_CONTROLPARENT, kFormWidth, kFormHeight, owner, this);
  if (!form) return;
  // Until parts_ holds this form, FormProc finds the window not to be its own and leaves its
  // messages, those of the creation included, to DefWindowProcW.
  Parts& p = form_parts::Make(parts_, form);
  p.font = list_dialogs::MakeDialogFont(form);
  busy_ = true;
  try {
    // 1. Caption, icon, banner, toolbar and the controls.
    list_dialogs::SetFormIcons(form, list_dialogs::kIconExport);
    p.hdrMain.Create(p.host, L"hdrMain", 0, 0, kFormWidth, kBannerHeight);
    p.hdrMain.SetTitle(L"Korvanta");
    p.hdrMain.SetDescripton(L"导出");
    // CopyIcon makes a duplicate, so the picture receives a handle of its own and not the one
    // ResourceIcon returned.
    p.hdrMain.SetLogo({L"", mDeclares::IconToPicture(CopyIcon(
                                 list_dialogs::ResourceIcon(list_dialogs::kIconExport, 32)))});

    p.tbCommands.Create(p.host, L"tbCommands", kMargin, kBannerHeight, kFormWidth - 2 * kMargin,
                        kToolbarHeight);
    p.tbCommands.Initialize(24, true, true, false);
    // The order fixes the image numbers used by AddButton below: search 0, tick all 1, clear 2,
    // close 3, rename 4, save 5. Separators pass -1. An icon inserted in the middle would shift
    // the images of the buttons after it.
    for (int icon : {list_dialogs::kIconSearch, list_dialogs::kIconTickAll,
                     list_dialogs::kIconClearTicks, list_dialogs::kIconClose,
                     list_dialogs::kIconRename, list_dialogs::kIconSave})
      p.tbCommands.AddIcon(list_dialogs::ResourceIcon(icon, 24));
    p.tbCommands.AddButton(L"搜索", 0);
    p.tbCommands.AddButton(L"", 1, L"选择全部项目");
    p.tbCommands.AddButton(L"", 2, L"取消选择全部项目");
    p.tbCommands.AddButton(L"", 3, L"关闭");
    p.tbCommands.AddButton(L"", -1, L"", controls::kToolbarSeparator);
    p.tbCommands.AddButton(L"重命名列", 4);
    p.tbCommands.AddButton(L"", -1, L"", controls::kToolbarSeparator);
    p.tbCommands.AddButton(L"保存", 5, L"保存内容到文件");
    // Kept in links so that the connection lasts as long as the controls; the handler captures
    // this.
    p.links.push_back(std::make_shared<Event<int32_t>::Connection>(
        p.tbCommands.ButtonClick.Subscribe([this](int32_t button) { OnButton(button); })));

    // The positions given here and below are provisional, as OnResize sets the real ones. A combo
    // box's height includes its dropped list, hence 2000 for a single-line control.
    p.cboSplitter = MakeChild(form, L"ComboBox", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                              0, 0, 3000, 2000, p.font, L"cboSplitter");
    p.chkIncludeHeader = MakeChild(form, L"Button", L"包括列名", WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                                   0, 1500, 300, p.font, L"chkIncludeHeader");
    SendMessageW(p.chkIncludeHeader, BM_SETCHECK, BST_CHECKED, 0);
    p.txtHint = MakeChild(form, L"Edit",
                          L"请从下面列表中选择要导出的项目，然后点击“导出到文件”按钮，选择要导出"
                          L"的文件，点击确定便可。\r\n",
                          ES_MULTILINE | ES_READONLY, 0, 0, 3000, kHintHeight, p.font, L"txtHint");
    p.lblKeywords = MakeChild(form, L"Static", L"过滤(&L)：", SS_LEFT, 0, 0, 900, 255, p.font,
                              L"lblKeywords");
    // Starts with the shared search text, which Filter stores, so the last keyword filtered for is
    // offered again at the next opening.
    p.txtKeywords = MakeChild(form, L"Edit", basHelper::SearchText(), WS_TABSTOP | ES_AUTOHSCROLL,
                              0, 0, 3000, kRowHeight, p.font, L"txtKeywords", 0, WS_EX_CLIENTEDGE);
    p.chkIncrement = MakeChild(form, L"Button", L"增量过滤(&I)", WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                               0, 1500, 300, p.font, L"chkIncrement");
    SendMessageW(p.chkIncrement, BM_SETCHECK, BST_CHECKED, 0);
    p.cmdFilter = MakeChild(form, L"Button", L"过滤(&F)", WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 1100,
                            kRowHeight + 30, p.font, L"cmdFilter", kFilterId);
    basHelper::ApplyFlatBorders(form, p.borders, true);

    // 2. The copied list.
    CopyList();
    // SaveTo passes the chosen index to ExportSeparator, so the order counts: 0 is the comma, 1
    // the semicolon, 2 the tab. A new entry needs its counterpart there.
    for (const wchar_t* entry :
         {L"用逗号(“,”)分隔内容", L"用分号(“;”)分隔内容", L"用Tab分隔内容"})
      SendMessageW(p.cboSplitter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendMessageW(p.cboSplitter, CB_SETCURSEL, 0, 0);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Export.Load)");
  }
  busy_ = false;

  // 3. Size limits, the tooltip, the remembered window state.
  p.limits.SetMinX(kMinWidth);
  p.limits.SetMinY(kMinHeight);
  // No upper limit but the system's own (a zero maximum would forbid maximising).
  p.limits.SetMaxX(static_cast<int32_t>(GetSystemMetrics(SM_CXMAXTRACK) * controls::TwipsPerPixelX()));
  p.limits.SetMaxY(static_cast<int32_t>(GetSystemMetrics(SM_CYMAXTRACK) * controls::TwipsPerPixelY()));
  p.limits.RestrictFrmResize(form);
  p.tips = list_dialogs::MakeToolTips(form);
  list_dialogs::AddToolTip(p.tips, form, p.chkIncrement, L"每次过滤，并不取消勾选了的项目");
  // Gives the controls their first real places. It runs before the stored state is applied; a size
  // change from that comes back through WM_SIZE.
  OnResize();
  basHelper::RestoreWindowState(form, kFormName);
}

// Creates the list control and copies columns and rows from lists_. Without a source list the
// control stays empty but is still set up and subscribed.
void frmExport::CopyList() {
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvExports;
  lv.Create(p.host, L"lvExports", kMargin, 3000, kFormWidth - 2 * kMargin, 2000);
  // The copy of a list of many thousand rows: kept by the control, shown on
  // demand, so copying costs no window message per row.
  lv.OwnerData = true;
  lv.Initialize();
  lv.InitializeImageListHeader();
  basHelper::AddHeaderArrows(lv);
  lv.SetViewMode(1);
  lv.SetBorderStyle(1);
  lv.SetFullRowSelect(true);
  lv.SetMultiSelect(true);
  lv.SetCheckBoxes(true);
  // Hidden while columns and rows go in and shown again once the copy is complete, so the
  // half-filled states are not painted.
  lv.SetVisible(false);
  lv.ParentForm = p.form;
  lv.AllowExport = false;
  lv.AllowClear = true;
  if (lists_) {
    // The columns the list shows: a column kept at no width holds the page's
    // own keys (an index, a second state), nothing the user reads.
    std::vector<int> shown;
    for (int16_t c = 0, n = lists_->ColumnCount(); c < n; ++c)
      if (lists_->ColumnWidth(c) > 0) shown.push_back(c);
    // Copy columns are numbered by their place in shown, not by their source number. With source
    // widths 1200, 0 and 900, shown is {0, 2} and copy column 1 takes its title, width and
    // alignment from source column 2. ItemAddRowsOf gets the same list, which keeps the cells
    // under their titles.
    for (size_t at = 0; at < shown.size(); ++at) {
      const auto c = static_cast<int16_t>(shown[at]);
      lv.ColumnAdd(static_cast<int16_t>(at), lists_->ColumnText(c), lists_->ColumnWidth(c),
                   lists_->ColumnAlign(c));
    }
    lv.ItemAddRowsOf(*lists_, &shown);
    // Done after the rows are in and before ItemCheck is subscribed below, so this ticking does
    // not reach OnItemCheck.
    lv.SetItemChecked(-1, true);
  }
  lv.SetVisible(true);
  lv.InitUserFunctions();
  p.links.push_back(std::make_shared<Event<int32_t&>::Connection>(
      lv.ItemCheck.Subscribe([this](int32_t& item) { OnItemCheck(item); })));
  p.links.push_back(std::make_shared<Event<IDataObject*, DWORD&>::Connection>(lv.OLEStartDrag.Subscribe(
      [this](IDataObject* data, DWORD& effects) { StartDrag(data, effects); })));
}

// Lays the controls out from top to bottom in twips, with top as the running edge: toolbar at 930,
// separator row at 1455, hint at 1845, filter row at 2445, list at 2865. The list takes the rest:
// an inner height of 5400 leaves it 5400 - 2865 - 60 = 2475.
void frmExport::OnResize() {
  if (!parts_) return;
  Parts& p = *parts_;
  RECT inner;
  GetClientRect(p.form, &inner);
  // A minimised window has an empty client area; the last layout is kept then.
  if (inner.right <= 0 || inner.bottom <= 0) return;
  const float width = static_cast<float>(inner.right * controls::TwipsPerPixelX());
  const float height = static_cast<float>(inner.bottom * controls::TwipsPerPixelY());
  const float usable = std::max(width - 2 * kMargin, 600.0f);
  if (p.hdrMain.hwnd()) p.hdrMain.Move(0, 0, width, kBannerHeight);
  // The toolbar across the window, the separator choice and the header tick under it.
  const float check_width = 1320, combo_width = 2880;
  float top = kBannerHeight + 30;
  if (p.tbCommands.hwnd()) p.tbCommands.Move(kMargin, top, usable, kToolbarHeight);
  top += kToolbarHeight + 30;
  PlaceChild(p.cboSplitter, kMargin, top, combo_width, 2000);
  PlaceChild(p.chkIncludeHeader, kMargin + combo_width + 120, top + 30, check_width, 300);
  top += kRowHeight + 60;
  // The frame: the hint, the filter row with the button at the right, the list.
  PlaceChild(p.txtHint, kMargin, top, usable, kHintHeight);
  top += kHintHeight + 60;
  const float button_width = 1100, increment_width = 1560, label_width = 900;
  // The keyword box gets what the fixed widths leave. At width 8400, usable is 8280 and the box
  // 8280 - 900 - 1560 - 1100 - 180 = 4540, so it runs from 1020 to 5560, the tick box from 5620 to
  // 7180, and the button starts at 7240. The 600 floor keeps the box usable in a narrow window.
  const float text_width =
      std::max(usable - label_width - increment_width - button_width - 3 * 60, 600.0f);
  PlaceChild(p.lblKeywords, kMargin, top + 45, label_width, 255);
  PlaceChild(p.txtKeywords, kMargin + label_width + 60, top, text_width, kRowHeight);
  PlaceChild(p.chkIncrement, kMargin + label_width + text_width + 120, top + 15, increment_width,
             300);
  PlaceChild(p.cmdFilter, width - kMargin - button_width, top - 15, button_width, kRowHeight + 30);
  top += kRowHeight + 90;
  if (p.lvExports.hwnd()) p.lvExports.Move(kMargin, top, usable, std::max(height - top - kMargin, 300.0f));
}

// Loads on first use; the second test catches a window that could not be created. The modal flag
// is stored before RunModal because Unload needs it to enable the owner again. RunModal comes
// last, and no member is touched after it, as the dialog may have been unloaded by then.
void frmExport::Show(HWND owner, bool modal) {
  if (!Loaded()) Load(owner);
  if (!Loaded()) return;
  parts_->modal = modal;
  HWND form = parts_->form;
  if (!IsWindowVisible(form)) ShowWindow(form, SW_SHOW);
  SetForegroundWindow(form);
  SetFocus(parts_->txtKeywords);
  if (modal) list_dialogs::RunModal(form, owner);
}

// The order matters: the state is saved and the borders, size limits and search link are released
// while the window and list still exist, and only then is the window destroyed. A second call
// finds no window and does nothing.
void frmExport::Unload() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  basHelper::SaveWindowState(p.form, kFormName);
  p.limits.ReleaseRestrictFrmReisze(p.form);
  p.borders.clear();
  SearchDialog().ForgetList(&p.lvExports);
  // The owner can be asked for only while the form exists. It is enabled before the form goes,
  // since Windows does not activate a disabled window and would bring another one forward.
  HWND owner = GetWindow(p.form, GW_OWNER);
  if (p.modal && owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  DestroyWindow(p.form);
  // The object is discarded: the next opening starts with empty names.
  if (g_open.get() == this) g_closed = std::move(g_open);
}

// Gives the selected rows the tick state of the row just changed: with three rows selected,
// ticking one ticks all three. Those changes raise the same event, and busy_ stops them from
// starting another round. The catch makes sure that busy_ is cleared even after a failure.
void frmExport::OnItemCheck(int32_t item) {
  if (busy_ || !Loaded()) return;
  controls::ucListView& lv = parts_->lvExports;
  busy_ = true;
  try {
    basHelper::SetSelectedItemsChecked(lv, lv.ItemChecked(item));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Export.ItemCheck)");
  }
  busy_ = false;
}

void frmExport::OnButton(int button) {
  if (!Loaded()) return;
  controls::ucListView& lv = parts_->lvExports;
  switch (button) {
    case kSearch:
      // The search's marking is the dialog's own change: no spreading.
      busy_ = true;
      basHelper::SearchListItems(lv, parts_->form, true, L"");
      busy_ = false;
      break;
    case kTickAll:
    case kClearTicks:
      busy_ = true;
      basHelper::SetAllItemsChecked(lv, button == kTickAll);
      busy_ = false;
      break;
    case kClose:
      // Posted, not sent, so the window is not destroyed while the toolbar is still inside its own
      // click event.
      PostMessageW(parts_->form, WM_CLOSE, 0, 0);
      break;
    case kRename:
      lv.ShowCustomizeNames();
      break;
    case kSave:
      Save();
      break;
    default:
      break;
  }
}

// Changes ticks only; no row is hidden or removed. An empty keyword leaves the ticks as they are
// and does not replace the remembered one.
void frmExport::Filter() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const std::wstring keyword = WindowText(p.txtKeywords);
  if (keyword.empty()) return;
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  basHelper::SearchText() = keyword;
  busy_ = true;
  try {
    const bool increment = SendMessageW(p.chkIncrement, BM_GETCHECK, 0, 0) == BST_CHECKED;
    cListViewRows rows(p.lvExports);
    const basHelper::cKeywordMatcher matcher(keyword, false);
    for (int32_t r = 0, n = rows.Count(); r < n; ++r) {
      const bool matched = matcher.RowMatches(rows, r);
      // With increment on, matches are added and other ticks stay; with it off, each row's tick
      // becomes its match result. If A is ticked and only B matches, the first way ends with A and
      // B ticked, the second with B alone. Rows already in the right state are not written again.
      if (matched || !increment)
        if (rows.ItemChecked(r) != matched) rows.SetItemChecked(r, matched);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Export.Filter)");
  }
  busy_ = false;
  SetCursor(before);
}

// GetListViewColumnNames gives at least one entry even for a list without columns, so after the
// first call the stored names are no longer empty.
std::vector<std::wstring> frmExport::ColumnNames() {
  // The first save of a showing settles the names; later saves keep them.
  if (customize_names_.empty()) {
    cListViewRows rows(parts_->lvExports);
    customize_names_ = basHelper::GetListViewColumnNames(rows);
  }
  std::vector<std::wstring> names = customize_names_;
  // Only lengthens, never cuts: 2 names for 4 columns get two empty ones behind them.
  names.resize(std::max<size_t>(names.size(),
                                static_cast<size_t>(parts_->lvExports.ColumnCount())));
  return names;
}

// Asks for a file and passes it on with the filter chosen, which decides the format. FilterIndex
// goes in as 1, the text format, and is read back after the dialog. An empty name ends the save
// without a message.
void frmExport::Save() {
  if (!Loaded()) return;
  cDlgEx dialog;
  dialog.hOwner = parts_->form;
  dialog.DialogTitle = L"请选择要导出到的文件";
  dialog.Filter = basHelper::kExportFilter;
  dialog.FilterIndex = 1;
  // With a default extension the dialog adds the chosen type's extension
  // before it asks about replacing a file.
  dialog.DefaultExt = L"txt";
  dialog.flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  try {
    dialog.ShowSave();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Export.Save)");
    return;
  }
  if (dialog.FileName.empty()) return;
  SaveTo(dialog.FileName, dialog.FilterIndex);
}

// Filter 2 writes a BIFF sheet, 3 XML, and other values delimited text. Only ticked or selected
// rows go out, since all_rows is false in each call. The separator and column-name choices count
// for text alone; the sheet always gets a row of names. False comes back for a missing window or
// an empty name without a message, and for a failed write after one.
bool frmExport::SaveTo(const std::wstring& chosen, int32_t filter_index) {
  if (!Loaded() || chosen.empty()) return false;
  Parts& p = *parts_;
  const std::wstring file = basHelper::ExportFileName(chosen, filter_index);
  bool written = false;
  try {
    const std::vector<std::wstring> names = ColumnNames();
    cListViewRows rows(p.lvExports);
    // The savers replace the file only with a complete export.
    if (filter_index == 2) {
      const basHelper::BiffPageTexts texts{basDefender::GetAppTitle(), VersionComments()};
      written = basHelper::ExportListViewToBiff(rows, names, false, file, texts.page_header, false,
                                                true, L"宋体", 12, texts);
    } else if (filter_index == 3) {
      written = basHelper::SaveListViewToXML(rows, names, root_name_, item_name_, false, file);
    } else {
      const int index = static_cast<int>(SendMessageW(p.cboSplitter, CB_GETCURSEL, 0, 0));
      const bool header = SendMessageW(p.chkIncludeHeader, BM_GETCHECK, 0, 0) == BST_CHECKED;
      written = basHelper::SaveListViewToText(rows, names, header, basHelper::ExportSeparator(index),
                                              false, file);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Export.Save)");
    written = false;
  }
  if (!written)
    MessageBoxW(p.form, (L"导出文件失败：" + file).c_str(), basDefender::GetAppTitle().c_str(),
                MB_OK | MB_ICONINFORMATION);
  return written;
}

// Offers the rows as comma-separated text with a header line, whatever the separator box says, and
// takes the current column titles, not the names settled by ColumnNames. Exceptions end here and
// do not reach the control that raised the event.
void frmExport::StartDrag(IDataObject* data, DWORD& allowed_effects) {
  if (!Loaded()) return;
  try {
    cListViewRows rows(parts_->lvExports);
    const std::wstring text =
        basHelper::ExportListViewToText(rows, basHelper::GetListViewColumnNames(rows), true, L",",
                                        false);
    basHelper::HandleOleStartDrag(text, L"卫犀列表数据.txt", data, allowed_effects);
  } catch (...) {
    basCoreEngine::LogCaught(L"(HandleOleStartDrag)");
  }
}

LRESULT CALLBACK frmExport::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmExport*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False for messages that arrive before parts_ is filled; those take the default path.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_SIZE:
      if (mine) {
        self->OnResize();
        // Sizes set before the window is visible are laid out but not stored, so building the
        // dialog does not overwrite the remembered state.
        if (IsWindowVisible(hwnd)) basHelper::SaveWindowState(hwnd, kFormName);
      }
      break;
    case WM_COMMAND:
      if (mine && LOWORD(wParam) == kFilterId && HIWORD(wParam) == BN_CLICKED) {
        self->Filter();
        return 0;
      }
      // Esc in a dialog message loop arrives as IDCANCEL even without a button of that id. Posting
      // WM_CLOSE sends it the same way as the toolbar's close button.
      if (mine && LOWORD(wParam) == IDCANCEL) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (mine && wParam == kKeyS && controls::GetShiftState() == kCtrlOnly) {
        self->Save();
        return 0;
      }
      break;
    // DefWindowProcW would give the focus to the form itself on activation. Returning 0 keeps it
    // in the keyword box, so that the user can type at once.
    case WM_ACTIVATE:
      if (mine && LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
        SetFocus(self->parts_->txtKeywords);
        return 0;
      }
      break;
    // The hint is a read-only edit control, and those ask for their colours with this message and
    // not with WM_CTLCOLOREDIT.
    case WM_CTLCOLORSTATIC:
      // The hint in the tooltip colours.
      if (mine && reinterpret_cast<HWND>(lParam) == self->parts_->txtHint) {
        return page_parts::HintColours(wParam);
      }
      break;
    // Kept from DefWindowProcW, which would destroy the window without the steps in Unload, such
    // as enabling the owner.
    case WM_CLOSE:
      if (mine) return list_dialogs::CloseForm(hwnd, self);
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

namespace basHelper {

void ShowExportDialog(controls::ucListView& list, HWND owner, bool modal,
                      const std::wstring& root_name, const std::wstring& item_name) {
  // A second opening brings the dialog forward with the new list copied.
  if (g_open) g_open->Unload();
  g_open = std::make_unique<frmExport>();
  frmExport& dialog = *g_open;
  // The list and the names must be set before Show, because loading copies the list at once.
  dialog.SetLists(&list);
  dialog.SetRootName(root_name);
  dialog.SetItemName(item_name);
  dialog.Show(owner, modal);
}

void ShowExportDialogModal(controls::ucListView& list, HWND owner, const std::wstring& root_name,
                           const std::wstring& item_name) {
  ShowExportDialog(list, owner, true, root_name, item_name);
}

}  // namespace basHelper

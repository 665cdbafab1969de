/*
 * Builds the find window at run time, steps through the matching rows of one list and can tick the
 * matches when the window closes. SetLists loads the window hidden and fills the column choice;
 * Show then places it, gives it an owner and, when modal, waits in RunModal. The window procedure
 * passes button clicks to FindNext and Unload. The last match and the saved tick live in the
 * dialog object, the keyword in SearchText(), so they outlast the window, while the controls live
 * in a Parts that is built anew at the next load.
 */
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "controls/images/picture.h"
#include "controls/listview/listview.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"
#include "windows/export/dialog_rules.h"
#include "windows/export/list_marking.h"
#include "windows/export/listview_rows.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/form_parts.h"

using list_dialogs::MakeChild;

namespace {
constexpr wchar_t kClass[] = L"KorvantaListSearch";
// Layout in twips (inner size of the window).
constexpr float kFormWidth = 5820, kFormHeight = 3540;
constexpr float kBannerHeight = 900;
constexpr float kLabelLeft = 180, kLabelWidth = 1320, kFieldLeft = 1560, kFieldWidth = 4080;
constexpr float kButtonWidth = 1560, kButtonHeight = 405;
// The two push buttons take IDOK and IDCANCEL instead, the ids FormProc tests.
constexpr int kFieldsId = 1001, kCheckAllId = 1002, kAllMatchId = 1003;
}  // namespace

// What one loaded window owns. Unload moves it to closed_ instead of freeing it, so references to
// it stay valid until the next Load.
struct frmSearch::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  HWND lblKeywords = nullptr, txtKeywords = nullptr, lbl = nullptr, cboFields = nullptr,
       chkCheckAll = nullptr, chkAllMatch = nullptr, cmdSearch = nullptr, cmdCancel = nullptr;
  controls::OwnedFont font;
  bool modal = false;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  // The borders go first, while the font, banner and host they were made beside still exist.
  ~Parts() { borders.clear(); }
};

namespace {
// The program's dialog while it exists (lists that go away tell it).
frmSearch* g_dialog = nullptr;
}  // namespace

// Defined here, where Parts is complete: the unique_ptr members need its destructor.
frmSearch::frmSearch() = default;
// Destroys an open window directly rather than through Unload, so no tick is saved and no list is
// marked at program end. The window goes while parts_ still exists, since members are freed after
// this body.
frmSearch::~frmSearch() {
  if (g_dialog == this) g_dialog = nullptr;
  mark_at_closing_ = false;
  if (Loaded()) DestroyWindow(parts_->form);
}

frmSearch& SearchDialog() {
  static frmSearch form;
  // Runs once, after form is constructed. Until then g_dialog is null, so a list that goes away
  // does not create the dialog just to be forgotten.
  static const bool known = (g_dialog = &form, true);
  (void)known;
  return form;
}

// Tests the window as well as the pointer: Parts whose window has been destroyed count as not
// loaded, and the accessors below then answer null.
bool frmSearch::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmSearch::hwnd() const { return Loaded() ? parts_->form : nullptr; }
HWND frmSearch::txtKeywords() const { return Loaded() ? parts_->txtKeywords : nullptr; }
HWND frmSearch::cboFields() const { return Loaded() ? parts_->cboFields : nullptr; }
HWND frmSearch::chkCheckAll() const { return Loaded() ? parts_->chkCheckAll : nullptr; }
HWND frmSearch::chkAllMatch() const { return Loaded() ? parts_->chkAllMatch : nullptr; }
HWND frmSearch::cmdSearch() const { return Loaded() ? parts_->cmdSearch : nullptr; }
HWND frmSearch::cmdCancel() const { return Loaded() ? parts_->cmdCancel : nullptr; }
ucHeader* frmSearch::hdrMain() { return Loaded() ? &parts_->hdrMain : nullptr; }

void frmSearch::SetLists(controls::ucListView* list) {
  if (list != lists_) last_match_ = -1;
  // Stored before Load, because Load itself fills the column choice from lists_. The second
  // filling below adds no duplicates, as FillFields empties the box first.
  lists_ = list;
  if (!Loaded()) Load();
  if (Loaded()) FillFields();
}

void frmSearch::ForgetList(const controls::ucListView* list) {
  if (list && list == lists_) {
    // Without this a later Unload would mark a list that no longer exists.
    mark_at_closing_ = false;
    lists_ = nullptr;
    last_match_ = -1;
    if (Loaded()) FillFields();
  }
}

// Entry order is the contract with FindNextMatchingRow: index 0 is the whole row and index n is
// column n - 1, so picking index 2 searches column 1. Sorting the box would break this. Refilling
// puts the choice back to index 0. Needs a loaded window.
void frmSearch::FillFields() {
  HWND combo = parts_->cboFields;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"所有列"));
  if (lists_) {
    for (int16_t i = 0, n = lists_->ColumnCount(); i < n; ++i) {
      const std::wstring entry = basHelper::SearchColumnEntry(lists_->ColumnText(i));
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
  }
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void frmSearch::Load() {
  // The previous window's Parts can be freed now, as its closing message is long finished.
  closed_.reset();
  const DWORD style = list_dialogs::kFixedDialog;
  HWND form = list_dialogs::OpenForm(kClass, FormProc, style, list_dialogs::kFixedDialogEx,
                                     kFormWidth, kFormHeight, nullptr, this);
  // parts_ is left alone here, so Loaded() stays false and callers must test it after Load.
  if (!form) return;
  Parts& p = form_parts::Make(parts_, form);
  p.font = list_dialogs::MakeDialogFont(form);
  try {
    // 1. Caption, icon and banner.
    list_dialogs::SetFormIcons(form, list_dialogs::kIconSearch);
    p.hdrMain.Create(p.host, L"hdrMain", 0, 0, kFormWidth, kBannerHeight);
    p.hdrMain.SetTitle(L"搜索");
    p.hdrMain.SetDescripton(L"请输入关键字并进行搜索");
    p.hdrMain.SetLogo(
        {L"", mDeclares::IconToPicture(CopyIcon(list_dialogs::ResourceIcon(list_dialogs::kIconSearch, 32)))});
    p.hdrMain.HideOEMLogo();

    const float row1 = 1140, row2 = 1620, row3 = 2070, row4 = 2400, row5 = 2910;
    p.lblKeywords = MakeChild(form, L"Static", L"查找什么(&F)：", SS_LEFT, kLabelLeft, row1 + 45,
                              kLabelWidth, 255, p.font, L"lblKeywords");
    p.txtKeywords = MakeChild(form, L"Edit", L"", WS_TABSTOP | ES_AUTOHSCROLL, kFieldLeft, row1,
                              kFieldWidth, 330, p.font, L"txtKeywords", 0, WS_EX_CLIENTEDGE);
    p.lbl = MakeChild(form, L"Static", L"列(&L)：", SS_LEFT, kLabelLeft, row2 + 45, kLabelWidth,
                      255, p.font, L"lbl");
    // A combo box's height includes its dropped list, hence 2400 here against 330 for the text
    // box.
    p.cboFields = MakeChild(form, L"ComboBox", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                            kFieldLeft, row2, kFieldWidth, 2400, p.font, L"cboFields", kFieldsId);
    p.chkCheckAll = MakeChild(form, L"Button", L"选中所有类似", WS_TABSTOP | BS_AUTOCHECKBOX,
                              kFieldLeft, row3, kFieldWidth, 300, p.font, L"chkCheckAll",
                              kCheckAllId);
    p.chkAllMatch = MakeChild(form, L"Button", L"只匹配完整字", WS_TABSTOP | BS_AUTOCHECKBOX,
                              kFieldLeft, row4, kFieldWidth, 300, p.font, L"chkAllMatch",
                              kAllMatchId);
    // Placed from the right edge: 5820 - 180 - 3120 - 120 puts this button at 2400 and the next at
    // 4080, 120 apart. The second ends at 5640, level with the fields (1560 + 4080).
    p.cmdSearch = MakeChild(form, L"Button", L"查找下一个(&S)", WS_TABSTOP | BS_DEFPUSHBUTTON,
                            kFormWidth - 180 - 2 * kButtonWidth - 120, row5, kButtonWidth,
                            kButtonHeight, p.font, L"cmdSearch", IDOK);
    p.cmdCancel = MakeChild(form, L"Button", L"取消(&C)", WS_TABSTOP | BS_PUSHBUTTON,
                            kFormWidth - 180 - kButtonWidth, row5, kButtonWidth, kButtonHeight,
                            p.font, L"cmdCancel", IDCANCEL);
    // 2. Flat borders for the text box, the combo box and the buttons.
    basHelper::ApplyFlatBorders(form, p.borders, true);
    // 3. and 4.
    SetWindowTextW(p.txtKeywords, basHelper::SearchText().c_str());
    // The saved tick is restored; the whole-cell box starts clear at each load.
    SendMessageW(p.chkCheckAll, BM_SETCHECK, check_all_ ? BST_CHECKED : BST_UNCHECKED, 0);
    FillFields();
  } catch (...) {
    // The window stays loaded with the controls made before the exception.
    basCoreEngine::LogCaught(L"(Search.Load)");
  }
}

// A window that SetLists has loaded but nobody has seen is reused, since CloseModeless passes over
// hidden ones. An open modeless one is destroyed, and Load then builds a new one.
void frmSearch::Show(HWND owner, bool modal) {
  if (modal) CloseModeless();
  if (!Loaded()) Load();
  if (!Loaded()) return;
  Parts& p = *parts_;
  p.modal = modal;
  // For a top-level window this index sets the owner, not a parent. Load creates the window
  // without one, and Unload reads it back to enable the owner again. A null owner leaves the
  // present one in place.
  if (owner) SetWindowLongPtrW(p.form, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  // Centred on the owner.
  RECT frame{};
  GetWindowRect(p.form, &frame);
  const POINT corner =
      controls::CentredOn(owner, frame.right - frame.left, frame.bottom - frame.top);
  SetWindowPos(p.form, nullptr, corner.x, corner.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(p.form, SW_SHOW);
  SetForegroundWindow(p.form);
  SetFocus(p.txtKeywords);
  // Unload has moved parts_ away by the time a closed dialog returns here, so nothing may go
  // through parts_ afterwards.
  if (modal) list_dialogs::RunModal(p.form, owner);
}

void frmSearch::CloseModeless() {
  // A modal window is left to its own loop, and a hidden one is still waiting for Show.
  if (Loaded() && IsWindowVisible(parts_->form) && !parts_->modal) Unload();
}

// Continues after the last match even when the keyword or column has changed since; a miss or
// another list resets that position.
void frmSearch::FindNext() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const int length = GetWindowTextLengthW(p.txtKeywords);
  if (length <= 0) {
    MessageBoxW(p.form, L"请输入要查找的内容", basDefender::GetAppTitle().c_str(),
                MB_OK | MB_ICONINFORMATION);
    return;
  }
  std::wstring keyword(static_cast<size_t>(length) + 1, L'\0');
  // The buffer has one place more than the text for the terminating null; cutting to the returned
  // count drops it. Three characters need four places and end as a string of three.
  keyword.resize(static_cast<size_t>(GetWindowTextW(p.txtKeywords, keyword.data(), length + 1)));
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  try {
    // Later marking and the next showing's text box use this, so text typed but not searched for
    // does not count.
    basHelper::SearchText() = keyword;
    const int choice = static_cast<int>(SendMessageW(p.cboFields, CB_GETCURSEL, 0, 0));
    const bool whole = SendMessageW(p.chkAllMatch, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (lists_) {
      cListViewRows rows(*lists_);
      const int32_t after = basHelper::SearchStartAfter(last_match_, rows.Count());
      // No selection in the box (a negative index) searches the whole row. With after at 4 the
      // first row tested is 5.
      const int32_t found =
          basHelper::FindNextMatchingRow(rows, after, choice < 0 ? 0 : choice, keyword, whole);
      if (found >= 0) {
        // Row -1 addresses the whole list, clearing the old selection before the hit is selected.
        // A miss leaves the selection as it was.
        lists_->SetItemSelected(-1, false);
        lists_->SetItemSelected(found, true);
        lists_->SetItemFocused(found, true);
        lists_->ItemEnsureVisible(found);
      }
      last_match_ = found;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Search.FindNext)");
  }
  SetCursor(before);
}

// Reads what it needs from the controls first, then gives up parts_, destroys the window and marks
// last, so marking a long list does not hold the dialog open.
void frmSearch::Unload() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  check_all_ = SendMessageW(p.chkCheckAll, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const bool mark = mark_at_closing_ && check_all_ && lists_;
  // The request holds for one showing; SearchListItems must set it again.
  mark_at_closing_ = false;
  p.borders.clear();
  HWND owner = GetWindow(p.form, GW_OWNER);
  // Enabled before the window is destroyed, otherwise Windows would activate some other window
  // instead of the disabled owner.
  if (p.modal && owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  HWND form = p.form;
  // Moved before DestroyWindow, so messages sent during destruction find parts_ empty and FormProc
  // gives them default handling.
  closed_ = std::move(parts_);
  DestroyWindow(form);
  if (mark) {
    try {
      cListViewRows rows(*lists_);
      basHelper::MarkMatchingItems(rows, basHelper::SearchText());
    } catch (...) {
      basCoreEngine::LogCaught(L"(Search.MarkMatchingItems)");
    }
  }
}

LRESULT CALLBACK frmSearch::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmSearch*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False while the window is being created and once Unload has begun destroying it; such messages
  // must not touch the controls.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_COMMAND:
      if (!mine) break;
      if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
        self->FindNext();
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
        self->Unload();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (mine && LOWORD(wParam) != WA_INACTIVE) {
        SetFocus(self->parts_->txtKeywords);
        // Returning here skips the default handling, which would move the focus from the text box
        // to the window itself.
        return 0;
      }
      break;
    case WM_CLOSE:
      if (mine) return list_dialogs::CloseForm(hwnd, self);
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

namespace basHelper {

void ForgetSearchedList(const controls::ucListView* list) {
  if (g_dialog) g_dialog->ForgetList(list);
}

bool ShowSearchDialog(controls::ucListView& list, HWND owner, bool modal,
                      const std::wstring& keyword) {
  frmSearch& dialog = SearchDialog();
  // Must come before the keyword and list are replaced: closing may mark the earlier list with the
  // earlier keyword.
  if (modal) dialog.CloseModeless();
  if (!keyword.empty()) SearchText() = keyword;
  dialog.SetLists(&list);
  dialog.Show(owner, modal);
  // After a modal showing this is the tick Unload just saved; after a modeless one it is still
  // that of an earlier closing.
  return dialog.CheckAllItems();
}

void SearchListItems(controls::ucListView& list, HWND owner, bool modal,
                     const std::wstring& keyword) {
  frmSearch& dialog = SearchDialog();
  if (!modal) {
    // The marking waits for the user's closing, with that session's tick.
    if (!keyword.empty()) SearchText() = keyword;
    dialog.SetLists(&list);
    dialog.SetMarkAtClosing(true);
    dialog.Show(owner, false);
    return;
  }
  // Closed before the flag is cleared, or the open modeless showing would lose the marking it was
  // asked for. The flag is then off because the modal path marks below, once Show has returned.
  dialog.CloseModeless();
  dialog.SetMarkAtClosing(false);
  if (ShowSearchDialog(list, owner, true, keyword)) {
    cListViewRows rows(list);
    MarkMatchingItems(rows, SearchText());
  }
}

}  // namespace basHelper

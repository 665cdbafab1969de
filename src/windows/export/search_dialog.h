// frmSearch: the find dialog of every list window. The user types a keyword,
// may limit the search to one column and to whole-cell matches, and steps
// through the matching rows of one list view with "查找下一个(&S)": each hit
// becomes the only selected row and is scrolled into view. "选中所有类似"
// asks the opener to tick every row holding the keyword once the dialog
// closes. One object serves the whole program: closing destroys the window,
// and the list, the tick and the last match stay for the next showing.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

namespace controls {
class ucListView;
}
class ucHeader;

class frmSearch {
 public:
  frmSearch();
  ~frmSearch();
  frmSearch(const frmSearch&) = delete;
  frmSearch& operator=(const frmSearch&) = delete;

  // The list searched (nullptr: none, only "所有列" is offered). Loads the
  // window without showing it and fills the column choice; another list
  // than before starts the search again at the first row.
  void SetLists(controls::ucListView* list);
  controls::ucListView* Lists() const { return lists_; }
  // The tick of "选中所有类似" saved at the last closing.
  bool CheckAllItems() const { return check_all_; }
  void SetCheckAllItems(bool on) { check_all_ = on; }
  // The row found last, -1 for none.
  int32_t LastMatch() const { return last_match_; }

  // Shows the loaded window owned by owner; a modal showing returns when the
  // dialog has closed. A modeless dialog that is open is closed first (its
  // tick saved) when a modal showing is asked for.
  void Show(HWND owner, bool modal);
  // Find next (cmdSearch).
  void FindNext();
  // Closes the window (cmdCancel, Esc, close box): the tick is saved; a
  // modeless showing that asked for it marks the list then.
  void Unload();
  bool Loaded() const;
  // Closes a modeless showing that is open (its tick saved, its marking done).
  void CloseModeless();
  // A list that goes away must not be searched or marked later.
  void ForgetList(const controls::ucListView* list);
  // The modeless showing of SearchListItems: marking at closing, when ticked.
  void SetMarkAtClosing(bool on) { mark_at_closing_ = on; }

  HWND hwnd() const;
  HWND txtKeywords() const;
  HWND cboFields() const;
  HWND chkCheckAll() const;
  HWND chkAllMatch() const;
  HWND cmdSearch() const;
  HWND cmdCancel() const;
  ucHeader* hdrMain();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void FillFields();

  controls::ucListView* lists_ = nullptr;
  bool check_all_ = false;
  bool mark_at_closing_ = false;
  int32_t last_match_ = -1;
  std::unique_ptr<Parts> parts_;
  // Parts of an earlier showing, freed at the next load: a button of the
  // dialog may still be inside its own message when the dialog closes.
  std::unique_ptr<Parts> closed_;
};

// The program's one search dialog.
frmSearch& SearchDialog();

namespace basHelper {

// Stores a non-empty keyword as the search text, sets the dialog's list and
// shows it owned by owner, modal or not; answers CheckAllItems as it stands
// when the showing returns.
bool ShowSearchDialog(controls::ucListView& list, HWND owner, bool modal,
                      const std::wstring& keyword);
// ShowSearchDialog; a modal showing that answers true marks the list with the
// search text at once; a modeless one marks it when the user closes the
// dialog with "选中所有类似" ticked.
void SearchListItems(controls::ucListView& list, HWND owner, bool modal,
                     const std::wstring& keyword);

// A list that goes away: the dialog neither searches nor marks it later.
void ForgetSearchedList(const controls::ucListView* list);

}  // namespace basHelper

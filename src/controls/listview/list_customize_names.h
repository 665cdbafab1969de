// frmListCustomizeNames: the dialog that renames the column titles of a list
// view. One row per column of the target list ("新标题" editable in place,
// "原标题" the title before editing); "确认" or Ctrl+S writes the titles back,
// "取消" closes without writing. Not modal, owned by the list's parent form.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

namespace controls {

class ucListView;
class ucToolbar;

class frmListCustomizeNames {
 public:
  frmListCustomizeNames();
  ~frmListCustomizeNames();
  frmListCustomizeNames(const frmListCustomizeNames&) = delete;
  frmListCustomizeNames& operator=(const frmListCustomizeNames&) = delete;

  // The list being edited, set before the dialog loads.
  void SetLists(ucListView* target) { lists_ = target; }
  ucListView* Lists() const { return lists_; }
  bool Modified() const { return false; }

  // Sets Lists, loads the dialog (again when it was open) and shows it.
  void Show(ucListView& target, HWND owner);
  // Closes the dialog now (its own buttons close it after their message).
  void Unload();
  bool Loaded() const;

  // Toolbar button 1 and Ctrl+S: write the titles and close; button 3: close.
  void Save();
  void Cancel();

  HWND hwnd() const;
  ucListView* lvCustomizeNames();
  ucToolbar* tbCommands();
  HWND txtHint() const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load(HWND owner);
  void FillList();
  void OnResize();
  void OnKeyDown(int key, int shift);
  void OnButton(int button);

  ucListView* lists_ = nullptr;
  std::unique_ptr<Parts> parts_;
  // Parts of an earlier showing, freed at the next load: a button of the
  // dialog may still be inside its own message when the dialog closes.
  std::unique_ptr<Parts> closed_;
};

// The program's one instance.
frmListCustomizeNames& ListCustomizeNames();

}  // namespace controls

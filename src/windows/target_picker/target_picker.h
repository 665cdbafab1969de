// frmTargets: the scan-target picker. A small window with the computer's
// drives, their folders and the three pseudo-targets as a tree with tick
// boxes; "确认" (or Ctrl+O) writes the targets text of the ticked nodes into
// the caller's text box, "关闭" leaves it. One instance for the program: a
// second request while it is open only replaces the members and brings it
// to the front. Win32, user-interface thread only.
//
//   frmTargets& picker = TargetPicker();
//   picker.ScanMemory = true;  picker.Targets = L"C:\\Windows\\|/Memory";
//   picker.TargetObject = txtTargets;
//   picker.Show(MainWindow().hWnd());   // returns at once
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "controls/toolbar/toolbar.h"
#include "controls/tree/folder_tree.h"

class frmTargets {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t { kOK = 1, kClose = 3 };

  frmTargets();
  ~frmTargets();

  // The text shown ticked when the window opens; the new text after OK.
  std::wstring Targets;
  // Pseudo-targets ticked when the window opens (with a non-empty Targets).
  bool ScanMemory = false, ScanRegistry = false, ScanSystem = false;
  // The caller's text box that receives the new text on OK.
  HWND TargetObject = nullptr;
  // True once the user confirmed; nothing sets it back.
  bool Modified() const { return modified_; }

  // Opens the window modeless, owned by owner and centred on it; an open
  // window keeps its tree and comes to the front.
  void Show(HWND owner);
  // "确认": the ticked targets into Targets and the text box, then closes.
  void Confirm();
  // "关闭".
  void Close();

  bool Loaded() const;
  HWND hwnd() const;
  controls::ucFolderView* Tree();
  controls::ucToolbar* Toolbar();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT TreeKeys(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load(HWND owner);
  void Layout();
  bool modified_ = false;
  std::unique_ptr<Parts> parts_;
  // A closed window until its destruction message arrives.
  std::unique_ptr<Parts> dying_;
};

// The program's one picker.
frmTargets& TargetPicker();

// frmProvocativeDefence: the behaviour-defence window. It shows the program
// files behaviour defence holds (basProvocativeDefence::PendingDefences), one
// at a time with its details, MD5, signature and the guarded folder it was
// written into, and offers delete, trust, ignore for now, quarantine and
// report; a countdown can run the configured automatic action, and one
// decision can apply to every undecided file. Closing with undecided files
// asks whether to let them go. One modeless window, made on first use.
//
//   frmProvocativeDefence& w = ProvocativeDefenceWindow();
//   w.SetPendingFile(item);
//   w.Show();               // or w.LoadItems() when it is shown already
//
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protection/pending_files.h"
#include "windows/provocative_defence/defence_alert_model.h"

class frmProvocativeDefence {
 public:
  // Inner size, twips.
  static constexpr float kWidth = 7440, kHeight = 6540;

  frmProvocativeDefence();
  ~frmProvocativeDefence();
  frmProvocativeDefence(const frmProvocativeDefence&) = delete;
  frmProvocativeDefence& operator=(const frmProvocativeDefence&) = delete;

  // Makes the window (hidden) with its list; false when it cannot be made.
  bool Load();
  bool Loaded() const;
  void Show();
  HWND hWnd() const;
  // A child control by its name ("cmdDelete", "txtDetail", ...); null when none.
  HWND Control(const std::wstring& name) const;

  // The current item (PendingFile).
  void SetPendingFile(const PendingFileRef& item);
  const PendingFileRef& PendingFile() const { return current_; }
  int32_t Position() const { return position_; }
  // Rebuilds the position list from the held files and selects the current one.
  void LoadItems();
  // The 0-based position chosen in the list.
  void SelectItem(int32_t position);
  void Next();
  void Previous();
  // One decision (1 delete, 2 trust, 3 ignore for now, 4 quarantine, 5 report).
  void DoDefenceAction(int32_t action, bool applyToAll);
  // The countdown's tick.
  void m_ucmAutoDoAction_Timer();
  // The countdown box was clicked.
  void AutoDoActionClicked();
  // The "MD5" picture was clicked.
  void ToggleMd5();
  // A close: unload mode 0 the close box, 1 the program; 2 and higher the
  // session, the task manager or an owner. False when the window stays.
  bool Close(int32_t unload_mode = 0);
  void Unload();

  // --- Seams ---
  // The closing question: the message box's answer (6 Yes, 7 No, 2 Cancel,
  // 0 the count-down ran out). Default: the timed message box.
  std::function<int32_t(const std::wstring& prompt, HWND owner)> AskClose;
  // The file operations (default: the program's actions).
  void SetActionRunner(basDefenceAlert::IDefenceActionRunner* runner) { runner_ = runner; }
  // The protection page's count of held files (frmShield.UpdateMonitoredDefences).
  std::function<void()> UpdateMonitoredDefences;
  // The countdown timer runs (for tests).
  bool CountdownRunning() const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void ShowCurrentItem();
  void UpdateNavigation();
  void SetResultText(const std::wstring& text, bool store);
  void RemoveItemsByState(bool decided);
  void StopCountdown();
  // In front of the other windows (shown, or a countdown starting).
  void Raise();
  // Whether the user can see the window: shown, not minimised, and no
  // other window over it; the countdown waits while not.
  bool Seen() const;
  // Whether a command is offered for the current file (see UpdateCommands).
  bool Offered(int32_t action) const;
  // The commands the current file's state leaves (a file deleted or
  // quarantined has none); with the list box ticked, those of undecided files.
  void UpdateCommands();
  void FirstFocus();
  void ShowMoreMenu();
  basDefenceAlert::IDefenceActionRunner& Runner();

  std::unique_ptr<Parts> parts_;
  PendingFileRef current_;
  int32_t position_ = 0;
  int32_t elapsed_ = 0;
  bool focused_once_ = false;
  bool md5_as_held_ = false;
  basDefenceAlert::IDefenceActionRunner* runner_ = nullptr;
};

// The program's one behaviour-defence window.
frmProvocativeDefence& ProvocativeDefenceWindow();

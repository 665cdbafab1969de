// frmUpdateOptions: the dialog in which the user enters or changes one update
// server (title, host, port, information file, proxy, user, password,
// description, in use, browser settings). Not modal, owned by the main
// window; on save it writes the server through basUpdate::SaveUpdateServer
// and, when asked to, makes the update servers page reload its list.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class frmUpdateOptions {
 public:
  frmUpdateOptions();
  ~frmUpdateOptions();
  frmUpdateOptions(const frmUpdateOptions&) = delete;
  frmUpdateOptions& operator=(const frmUpdateOptions&) = delete;

  // The server's 1-based position in UpdateServers, -1 for a new one.
  int32_t UpdateServer() const { return update_server_; }
  void SetUpdateServer(int32_t lngUpdateServer) { update_server_ = lngUpdateServer; }
  // Reload the servers page after a save.
  void SetNeedUpdate(bool blnNeedUpdate) { need_update_ = blnNeedUpdate; }
  // Set by a successful save.
  bool Modified() const { return modified_; }

  // Loads the dialog (again when it was open) for the server set before and
  // shows it, not modal, centred on owner.
  void Show(HWND owner);
  // Closes the dialog without writing.
  void Unload();
  bool Loaded() const;

  // "保存(&O)" (Enter): checks the fields; writes the server and closes, or
  // names the failed check and stays open.
  void Save();
  // "默认属性(&D)".
  void SetDefaults();
  // "取消(&C)" (Esc).
  void Cancel();
  // The proxy picture's click: the example text into the proxy field.
  void InsertProxyExample();

  // The dialog's windows by control name ("txtTitle", "cmdSave", "picProxy",
  // "hdrMain", ...); nullptr when not loaded or unknown.
  HWND Control(const std::wstring& name) const;
  HWND hwnd() const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load(HWND owner);
  void Fill();
  void Focus(const wchar_t* name);
  std::wstring Text(const wchar_t* name) const;
  void SetText(const wchar_t* name, const std::wstring& text);
  bool Ticked(const wchar_t* name) const;
  void SetTicked(const wchar_t* name, bool on);

  int32_t update_server_ = -1;
  bool need_update_ = false;
  bool modified_ = false;
  std::unique_ptr<Parts> parts_;
  // Parts of an earlier showing, freed at the next load: a button of the
  // dialog may still be inside its own message when the dialog closes.
  std::unique_ptr<Parts> closed_;
};

// The program's one dialog.
frmUpdateOptions& UpdateOptionsDialog();

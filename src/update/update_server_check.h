// cUpdateCheck: the update check behind the update window. It finds out
// whether the computer is online, probes every update server by downloading
// its information archive, chooses a server, offers to remove hosts-file
// entries that block the update hosts when no server answered, extracts the
// information files and reads each server's state, then hands over to
// version detection and the download (through its view).
//
// The view is the update window: its log, its messages and questions, its
// message loop. Closing the window mid-check calls Abandon; the check then
// ends at its next pump and never calls the view again. One check runs at a
// time; a second start while one runs does nothing. A check works on a copy
// of the server list taken when it was prepared: the list the settings pages
// and a later window load again is never the one a closed window's run
// still holds. Win32 (the probe uses cHTTP); the rules it follows are in
// update_rules.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "update/update_servers.h"

class cHTTP;

class UpdateCheckView {
 public:
  virtual ~UpdateCheckView() = default;
  // A line of the event log (pumps the message loop).
  virtual void AddLog(const std::wstring& text, int32_t level) = 0;
  // A notice to the user (logged too); seconds > 0 counts down when visible.
  virtual void ShowMessage(const std::wstring& text, int32_t level, int32_t seconds) = 0;
  // A Yes/No question; true for Yes.
  virtual bool Ask(const std::wstring& question) = 0;
  virtual void Pump() = 0;
  virtual void SetBusy(bool busy) = 0;
  virtual void FlashTaskbar() = 0;
  virtual void ShowStartTime() = 0;
  // Version detection over the selected server's information file: the
  // number of new packages; false when it gave no result.
  virtual bool DetectVersion(int32_t& packages) = 0;
  // Downloads the new packages.
  virtual void DoUpdate() = 0;
  // A failed silent run closes the window.
  virtual void CloseWindow() = 0;
  // The user asked to configure the update servers now: they are shown and
  // the call returns once they are closed; true when the stored servers or
  // the update switches changed meanwhile.
  virtual bool ConfigureServers() { return false; }

  // The package list of the information file: cleared, then one row per
  // package that takes part (number: its place in the file), then the
  // description shown below it.
  virtual void ClearPackages() {}
  virtual void ListPackage(const std::wstring& /*title*/, int32_t /*size_kb*/,
                           const std::wstring& /*description*/, int32_t /*number*/) {}
  virtual void ShowDescription(const std::wstring& /*text*/) {}
  // A progress text for the main window ("P:", "I:", "A:...").
  virtual void SendProgress(const std::wstring& /*text*/) {}
  // The download bar (0 to 1) and its labels (empty: left as they are).
  virtual void ShowDownload(double /*fraction*/, const std::wstring& /*elapsed*/,
                            const std::wstring& /*remaining*/, const std::wstring& /*speed*/) {}
};

class cUpdateCheck {
 public:
  explicit cUpdateCheck(UpdateCheckView& view);
  ~cUpdateCheck();
  cUpdateCheck(const cUpdateCheck&) = delete;
  cUpdateCheck& operator=(const cUpdateCheck&) = delete;

  // Reloads the server list (built-in servers added when the file has none)
  // into the check's own copy and gives each server its cache file;
  // reset_lists clears their packages.
  void InitServers(bool reset_lists);
  // The check's servers, 1-based through Server(i) (nullptr outside the list).
  std::vector<cUpdateServer>& Servers() { return servers_; }
  const std::vector<cUpdateServer>& Servers() const { return servers_; }
  cUpdateServer* Server(int32_t index);
  // The whole check. False when one was running already, or it was abandoned.
  bool CheckUpdates();
  bool DetectNetwork(int32_t& packages);
  bool DetectServers();
  bool SelectFirstAvailableServer();
  bool CheckServers();
  bool ExtractInfoFile(int32_t index);
  // Whether a server may be used; without one, asks whether to configure
  // the servers now, and asks again over the servers loaded anew when the
  // user changed them.
  void CheckServerConfiguration();

  // The window is gone: stop at the next pump, touch nothing afterwards.
  void Abandon();
  bool Abandoned() const { return abandoned_; }
  // A check, or the servers' configuration the window's load asked for, is
  // on the stack.
  bool Running() const { return running_ || configuring_; }
  // A check has begun since this object was made.
  bool Started() const { return started_; }

  int32_t SelectedServer = 0;
  bool HasUsableServer = false;
  int32_t FinishStatus = 0;
  bool CloseAllowed = false;

 private:
  struct Stop {};  // thrown at a pump once abandoned
  void Log(const std::wstring& text, int32_t level);
  void LogFailure();
  void Tell(const std::wstring& text);
  void Pump();
  bool Ask(const std::wstring& question);
  bool RemoveBlockedHosts();
  void Probe();
  bool AnyUsableServer() const;

  UpdateCheckView& view_;
  std::vector<cUpdateServer> servers_;
  bool running_ = false;
  bool configuring_ = false;
  bool started_ = false;
  bool abandoned_ = false;
  bool probed_ = false;  // this check has the servers' probe results
  cHTTP* probe_http_ = nullptr;
  uint32_t answered_status_ = 0;  // a server answered the probe, without the file
};

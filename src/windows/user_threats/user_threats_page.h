// frmThreatUserDB: the options page "用户", the user's own threat list. A
// file added here is kept by the MD5 of its content; scans with the list
// switched on report a file of that MD5. Each showing reviews the list
// against the database (Notify): entries the database now knows are offered
// for removal, the others for a threat report. Every command saves at once;
// a batch of adds saves once. Hosted through IHostedPage.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/page_parts/form_page.h"

namespace controls {
class ucListView;
class ucToolbar;
}  // namespace controls

class frmThreatUserDB : public page_parts::FormPage<frmThreatUserDB> {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t {
    kRefresh = 1, kAdd, kRemove, kAnalyse, kReport, kSearch = 7, kCheckAll, kClearAll, kExport
  };
  enum Column : int16_t { kColFile = 0, kColType, kColMD5, kColIndex };
  // The kinds of an entry; 0 as an argument lets the page decide.
  enum Kind : int32_t { kDecide = 0, kSuspicious = 1, kInfected = 2 };

  frmThreatUserDB();
  ~frmThreatUserDB() override;
  frmThreatUserDB(const frmThreatUserDB&) = delete;
  frmThreatUserDB& operator=(const frmThreatUserDB&) = delete;

  // IHostedPage.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  bool Modified() const { return false; }
  // The review, each time the options page shows the page.
  void Notify();
  // Adds one file with messages (the analysis page hands its files in here).
  void AddUserThreatFileUI(const std::wstring& strFile, int32_t udeUserThreatType);
  void LoadUserThreatListToUI();
  void SelectFiles();
  void RemoveChecked();
  void AnalyseCurrent();
  void ReportChecked();
  void PasteFiles();
  void ToolbarCommand(int32_t button);

  // The files the Add dialog picks; the dialog unless a test sets its own
  // (nullptr: the dialog again).
  static void SetFilesChooser(std::function<std::vector<std::wstring>(HWND owner)> chooser);

  // The page's windows, for its tests (nullptr before the load).
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();

 private:
  friend class page_parts::FormPage<frmThreatUserDB>;
  struct Parts;
  enum class Added { kAdded, kKnown, kRefused };
  page_parts::FormState FormLooks() const;
  void Load();
  void Layout();
  void RowTicked(int32_t row);
  // Into the list in memory (the caller saves): refuses the maker's own
  // programs and files without an MD5, passes over a listed MD5 silently.
  Added AddUserThreatFile(const std::wstring& path, int32_t kind);
  // The files a drop or a paste offers, each asked for.
  void OfferFiles(const std::vector<std::wstring>& paths);
  // After a batch: one save, one reload, the switch-on question.
  void AfterAdds();
  void AskUseThreatUserDB();
  bool Commit();
  HWND Owner() const;

  std::unique_ptr<Parts> parts_;
};

// The page's one instance; the options page registers MakeThreatUserDBPage
// under "frmThreatUserDB" (its handle passes Notify on).
frmThreatUserDB& ThreatUserDBPage();
std::unique_ptr<IHostedPage> MakeThreatUserDBPage();

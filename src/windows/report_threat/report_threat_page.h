// frmReportThreat: the main window's page "上报威胁". The user gathers files
// that look malicious in a list (ticked rows go into the report mail), writes
// a subject and a description, and may append an automatic report of the
// computer's executables, services, drivers and autostart entries. Other
// windows hand files in through AddFile. Hosted through IHostedPage. Win32,
// user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/edit/rich_edit.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "windows/page_parts/form_page.h"

class frmReportThreat : public page_parts::FormPage<frmReportThreat> {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t {
    kAddFiles = 1,
    kSearch = 2,
    kCheckAll = 3,
    kUncheckAll = 4,
    kRemoveChecked = 5,
    kExport = 6,
    kSystemReport = 8,
    kSubmit = 9,
    kCancel = 11,
  };
  enum Column : int32_t { kFile = 0, kThreat = 1, kSize = 2, kKind = 3, kState = 4, kLocked = 5 };

  frmReportThreat();
  ~frmReportThreat() override;

  // IHostedPage.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  // Adds one file to the list (nothing for a missing path, a duplicate or a
  // media file). blnLocked: the behaviour defence holds the file locked; it is
  // released for the scan and held again afterwards.
  void AddFile(const std::wstring& strFile, bool blnLocked = false);
  void SelectFiles();
  void SelectFolder();
  void RemoveCheckedFiles();
  // Appends the system report to the body; on failure the body stays as it was.
  void BuildSystemReport();

  // Writes the report mail file from the subject, the body and the ticked
  // rows' scrambled copies; true when it was written.
  bool GenerateReport();
  // Generates the mail and opens it with the mail client, or offers to save it.
  void SubmitReport();
  // Saves the report mail under a name the user picks; blnCurrent: the
  // existing mail file is current and is copied without a new generation.
  void SaveReportAs(bool blnCurrent);
  // The submit folder (completed with "\" and stored back) + "~KorvantaRpt.eml".
  std::wstring GetReportFilePath();

  // The result of the last report-file generation.
  bool Modified() const { return modified_; }
  // True while the report mail file matches the list, subject and body.
  bool ReportFileCurrent() const { return report_file_current_; }

  // The page's windows, for its tests (nullptr before the load).
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();
  controls::cRichEdit* Body();
  HWND Child(const std::wstring& name) const;
  std::wstring StatusText() const;

 private:
  friend class page_parts::FormPage<frmReportThreat>;
  struct Parts;
  bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& answer);
  page_parts::FormState FormLooks() const;
  void Load();
  void Layout();
  void OnButton(int32_t button);
  void OnDropDown(int32_t button, int32_t x, int32_t y);
  void OnUserFunction(const std::wstring& key);
  void OnEdited();
  void SetStatus(const std::wstring& text);
  void RefreshFileTitle();
  std::wstring BuildReportText();
  bool modified_ = false;
  bool report_file_current_ = false;
  std::unique_ptr<Parts> parts_;
};

// The page's one instance; the host registers MakeReportThreatPage under "frmReportThreat".
frmReportThreat& ReportThreatPage();
std::unique_ptr<IHostedPage> MakeReportThreatPage();

namespace basHelper {

// The report's trusted-file test: a missing file is not trusted; the
// program's own executable is; with check_signature a file whose signature
// the platform verifies and whose signer names the system's vendor is; else
// a version company of the maker or the system vendor (any case). company
// receives the signer or company name read.
bool IsTrustedFile(const std::wstring& path, bool check_signature, std::wstring& company);

}  // namespace basHelper

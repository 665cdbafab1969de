// frmShield's visible half: the main window's protection page "卫犀防护".
// A header with the start, pause and stop pictures, the summary frame with
// three counters and the status line, the list of nine rows (program and
// database versions, threats, quarantine, protection) and the collapsible
// recommended-applications panel. It draws the controller's Look (header,
// pictures, status line, protection row) and fills the controller's page
// hooks. Hosted through IHostedPage. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "windows/hosted_page.h"

class frmShield;

namespace controls {
class ucFrame;
class ucListView;
class ucHyperLink;
class PictureBox;
}  // namespace controls

// The command pictures' icons (lit; drawn grey when off).
inline constexpr int32_t kShieldIconStart = 395;
inline constexpr int32_t kShieldIconPause = 396;
inline constexpr int32_t kShieldIconStop = 397;
// The summary's pictures: beside the three counters, then the status line's.
inline constexpr int32_t kShieldCounterIcons[] = {425, 426, 427, 428};

class frmShieldPage : public HostedPage {
 public:
  enum Row : int32_t {
    kRowProgram = 0,
    kRowEngine = 1,
    kRowThreatDB = 2,
    kRowRulesDB = 3,
    kRowHarmSites = 4,
    kRowThreats = 5,
    kRowPending = 6,
    kRowQuarantine = 7,
    kRowShield = 8,
  };
  enum Picture : int32_t { kStart = 0, kPause = 1, kStop = 2 };
  enum Link : int32_t { kThreatsLink = 0, kChangesLink = 1, kDefencesLink = 2 };

  // What the page asks of the rest of the program; each defaults to the
  // program's own, a test may record instead.
  struct Actions {
    std::function<void(bool blnStart)> SetupMonitor;
    std::function<void()> PauseResumeMonitor;
    // The page's share of protection at its load and unload.
    std::function<void()> LoadProtection, UnloadProtection;
    std::function<void()> ShowShieldResults;
    std::function<void()> ShowSystemChanges;
    std::function<void(bool blnParent)> ShowPendingThreats;
    // The behaviour-defence window for a non-empty list.
    std::function<void()> ShowDefenceWindow;
    // Counters read by the page.
    std::function<int32_t()> ShieldThreats, SystemChanges, PendingDefences, QuarantineCount,
        PendingThreats;
    // An address opened with the shell's "Open" verb.
    std::function<void(const std::wstring& address)> OpenAddress;
    // A message box with the information icon.
    std::function<void(const std::wstring& text)> ShowInformation;
    // The recommendation file (default: "KorvantaInfo.dat" in the program folder).
    std::function<std::wstring()> RecommendFile;
  };

  explicit frmShieldPage(frmShield& shield);
  ~frmShieldPage() override;
  frmShieldPage(const frmShieldPage&) = delete;
  frmShieldPage& operator=(const frmShieldPage&) = delete;

  // IHostedPage.
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;

  Actions& Act() { return actions_; }
  frmShield& Shield() { return shield_; }

  // --- The display members ---
  // Draws the controller's look: header title, pictures, status line, row 8.
  void ShowLook();
  void UpdateThreatDBsVersionInfo();
  void UpdateQuarantineCount();
  void UpdateShieldThreats();
  void UpdatePendingInfo();
  void UpdateSystemChangesInfo();
  void UpdateLastScanDateTime();
  void UpdateMonitoredDefences();
  void ShowLoad();
  void HideLoad();
  void ShowPendingThreats(bool blnParent);
  void ShowShieldResults();
  void ShowSystemChangesEx();
  void ShowPendingDefences();
  void ShowConfigureMonitor();
  // A row's activation (one click).
  void ItemClick(int32_t row);
  // The status line: shortened to the box while it does not have the focus.
  void ShowMonitorText(const std::wstring& text);

  // "RecommendationsState": 0 hidden, 1 collapsed, 2 expanded (default 2;
  // other values read as 2).
  static int32_t RecommendationsStateSetting();
  static void SetRecommendationsStateSetting(int32_t state);

  // --- The page's windows, for its tests (none before the load) ---
  controls::ucListView* Objects();
  controls::ucFrame* Recommendations();
  HWND CommandPicture(Picture which) const;
  bool CommandEnabled(Picture which) const;
  controls::ucHyperLink* SummaryLink(Link which);
  HWND CounterBox(Link which) const;
  // The picture beside a counter (0 to 2, as Link) or the status line's (3).
  HWND CounterImage(int32_t which) const;
  HWND MonitorBox() const;
  HWND Description() const;
  HWND LoadingPanel() const;
  std::wstring Title() const;
  int32_t LogoCount() const;
  controls::PictureBox* Logo(int32_t index);

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void ArrangeControls();
  void SizeColumns();
  void LoadRecommendLogos();
  void RecommendationsClicked();
  void DrawPicture(const DRAWITEMSTRUCT& item);
  void PictureClicked(Picture which);
  void SubItemPrePaint(int32_t item, int16_t sub_item, uint32_t& back, uint32_t& fore, bool& apply);
  void SetRow(int32_t row, int32_t column, const std::wstring& text);

  frmShield& shield_;
  Actions actions_;
  std::unique_ptr<Parts> parts_;
  bool shorten_ = true;
};

// The program's one protection page (over ShieldWindow()); the host
// registers MakeShieldPage under "frmShield".
frmShieldPage& ShieldPage();
std::unique_ptr<IHostedPage> MakeShieldPage();

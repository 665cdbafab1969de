// The parts of frmKorvanta's window: its controls, made from one table, the
// page host with the pages registered under their window-class names, the
// size limiter, the tray object and the start-up timer. The page table
// (MainPageTable) is the one place that says how each page is made. Win32.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/buttons/image_button.h"
#include "controls/frames/flat_border.h"
#include "controls/frames/resize_limits.h"
#include "controls/frames/status_panel.h"
#include "controls/headers/header_banner.h"
#include "controls/images/image_list.h"
#include "controls/taskpane/taskpane.h"
#include "controls/tray/tray_icon.h"
#include "foundation/timer.h"
#include "windows/hosted_page.h"
#include "windows/main/perspective.h"

// One control of the main window: its name and its place at the design size
// (twips; the layout moves most of them at once).
struct MainControl {
  const wchar_t* name;
  float left, top, width, height;
};
const std::vector<MainControl>& MainControlTable();

// One page of the main window: its key (the window class) and how it is made.
struct MainPage {
  const wchar_t* key;
  std::function<std::unique_ptr<IHostedPage>()> make;
};
const std::vector<MainPage>& MainPageTable();

// The history page is one program-wide window; the host holds it through
// this and lets it go at unload.
class HistoryPageRef final : public IHostedPage {
 public:
  bool IsInitialized() const override;
  void SetIsInitialized(bool on) override;
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;
};

// The 16-pixel icons of the task pane, in image-list order.
const std::vector<int>& PaneIconIds();

struct MainWindowParts {
  explicit MainWindowParts(HWND form) : host(form) {}
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucImageButton ibSettings, ibHelp;
  controls::isExplorerBar exbFunctions;
  controls::plixImageList il16;
  controls::PictureBox picPerspective;
  controls::ucStatus stWait;
  controls::cResize limits;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  cPerspective perspective;
  std::vector<std::unique_ptr<IHostedPage>> pages;
  std::wstring current_key = L"frmShield";
  std::wstring exit_question;
  int32_t last_window_state = 0;
  std::shared_ptr<cTimer> startup_timer;
  Event<>::Connection settings_click, help_click, startup_tick;
  std::vector<std::wstring> init_steps;  // the start-up steps done, for the tests
  // The pages registered by InitViews: the page table unless a test gives its own.
  const std::vector<MainPage>* page_table = nullptr;
  bool program = false;  // made by Load (the program's window), not LoadFrame
  std::unique_ptr<cSystray> tray;
  // The thread's key preview while the window lives.
  HHOOK key_hook = nullptr;
  Event<int16_t&>::Connection tray_up;
  Event<std::wstring, std::wstring>::Connection item_click;
  Event<int32_t, bool&>::Connection group_click;
  bool hiding = false;  // the window is being sent to the tray
  int tray_icon_id = 0;  // the resource of the tray icon shown
  int32_t tray_update_phase = 0;  // the tray icon's update animation (0 or 2)
  std::shared_ptr<cTimer> pending_update_close;  // m_ucmPendingUpdateClose
  Event<>::Connection pending_update_close_tick;
};

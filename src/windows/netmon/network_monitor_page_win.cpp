/*
 * Shows a page that lists processes with network connections, three list rows per process, and
 * counts captured packets against them. hwnd() makes the window on first use and runs Load, which
 * builds the controls, timers, packet capture and list; refreshes do nothing until loaded_ is set.
 * A refresh passes through LoadNetworkStat to model_, which writes back through the row functions
 * at the end of the class, while packets go from m_ucmRawSocket through the protocol plug-ins to
 * traffic_. Zero-width list columns carry the process id and threat mark that checking, painting
 * and ending rely on. Long work lets window messages run, so many functions can be entered again
 * before they finish. Unload stops the timers first and then the capture.
 */
#include "windows/netmon/network_monitor_page.h"

#include <algorithm>
#include <cwchar>

#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/text_helpers.h"
#include "foundation/windows_version.h"
#include "netmon/ports.h"
#include "scanner/road/threat_scanner.h"
#include "startup/command_line.h"
#include "startup/program_entry.h"
#include "startup/realtime_shield_options.h"
#include "windows/export/export_dialog.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/language/multi_language.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/page_parts.h"
#include "windows/shield_results/shield_results.h"

namespace {

constexpr const wchar_t* kTitle = L"网络连接";
constexpr const wchar_t* kHint =
    L"任何网络软件的网络连接都会在这里实时列举出来，包括详细的执行程序、TCP/UDP连接数、"
    L"数据包个数/总大小等等。您还可以随时中断任何可疑的网络连接。\r\n";
constexpr const wchar_t* kNoNetwork = L"(无网络连接)";
// The entries double as data: OnIntervalClick parses the selected text as the timer interval.
// Index 0 has to stay the entry without refresh, because that function treats it as zero without
// reading its text.
constexpr const wchar_t* kIntervals[] = {L"(不自动刷新)", L"2000",  L"3000",  L"5000", L"8000",
                                         L"10000",        L"15000", L"20000", L"30000"};
constexpr int32_t kCapturePort = 7000;
constexpr const wchar_t* kCaptureFailed = L"流量侦测未能启动：";
constexpr int32_t kNetworkContent = 6;  // the scan content of network findings
constexpr int32_t kExecutableType = 2;
// Stored as text in column 3. OnSubItemPrePaint leaves a row with this value in its normal
// colours, so it must stay distinct from the scanner's result indexes.
constexpr int32_t kNotAThreat = -3;
// Colours in COLORREF order, blue in the high byte and red in the low one, so 0x0000FF is red.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

using controls::PixelsX;
using controls::PixelsY;
// Pixels to twips, the unit the hosted controls' Move takes. At 96 DPI a pixel is 15 twips, so 100
// pixels give 1500.
float Tx(int pixels) { return static_cast<float>(pixels * controls::TwipsPerPixelX()); }
float Ty(int pixels) { return static_cast<float>(pixels * controls::TwipsPerPixelY()); }
// Pixel sizes given for a 96 DPI screen, for this screen.
int16_t ScaledPixels(int pixels) {
  // Scales by the ratio of 15 twips to this screen's twips per pixel and rounds to nearest. At 120
  // DPI a pixel is 12 twips: 200 becomes 250 and 500 becomes 625.
  return static_cast<int16_t>(pixels * 15.0 / controls::TwipsPerPixelX() + 0.5);
}

// Reads the leading decimal number, sign included, and ignores what follows it. Text without
// digits, an empty cell for instance, gives 0, so callers must not use 0 as a mark of its own.
int32_t Number(const std::wstring& text) {
  wchar_t* end = nullptr;
  const long value = std::wcstol(text.c_str(), &end, 10);
  return static_cast<int32_t>(value);
}

// Called from catch blocks. The unload paths pass force, which makes LogCaught's second argument
// true even outside debug mode.
void Log(const wchar_t* tag, bool force = false) {
  basCoreEngine::LogCaught(tag, force || basCoreEngine::DebugMode());
}

// Lets the window messages already waiting run (the page yields while it works).
void RunWaitingMessages() { cpu_platform::PumpMessages(); }

}  // namespace

// Fills in the platform's own source wherever the caller left one empty, so single sources can be
// replaced. The order of creation matters: the model refers to connections_ and to this page's
// rows, and the traffic counter works on the model's process list.
frmNetworkMonitor::frmNetworkMonitor(NetworkMonitorSources sources) : sources_(std::move(sources)) {
  if (!sources_.tables) sources_.tables = PlatformConnectionSource();
  if (!sources_.processes) sources_.processes = [] { return PlatformProcessList(); };
  if (!sources_.addresses) sources_.addresses = [] { return basWinsock::GetLocalAddresses(); };
  if (!sources_.shutting_down) sources_.shutting_down = [] { return AppRunState().ShuttingDown; };
  connections_ = std::make_unique<cNetworkConnections>(sources_.tables, sources_.processes);
  INetworkProcessRows& rows = *this;
  model_ = std::make_unique<cNetworkProcessModel>(*connections_, rows);
  traffic_ = std::make_unique<cTrafficCounter>(model_->Processes());
}

// Unload comes first because saving the window state needs a live form_. The window's pointer to
// this object is cleared before DestroyWindow, which sends messages synchronously, and the font
// and brush go last, once no child window uses them.
frmNetworkMonitor::~frmNetworkMonitor() {
  Unload();
  if (form_) {
    SetWindowLongPtrW(form_, GWLP_USERDATA, 0);
    DestroyWindow(form_);
  }
  if (font_) DeleteObject(font_);
  if (hint_brush_) DeleteObject(hint_brush_);
}

// Creates the window on the first call and returns the same handle afterwards. Load swallows its
// own errors, so a handle comes back even if the set-up stopped halfway.
HWND frmNetworkMonitor::hwnd() {
  if (form_) return form_;
  page_parts::RegisterPageClass(kClassName, WindowProc);
  // The design size is in twips: 8850 by 5250 is 590 by 350 pixels at 96 DPI. `this` travels as
  // the creation parameter, and form_ must be stored before Load, which uses it as the parent of
  // the controls.
  form_ = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, kTitle,
                          WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, PixelsX(8850),
                          PixelsY(5250), nullptr, nullptr, GetModuleHandleW(nullptr), this);
  Load();
  return form_;
}

LRESULT CALLBACK frmNetworkMonitor::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* page = page_parts::FormObjectOf<frmNetworkMonitor>(hwnd, msg, lParam);
  // Messages that arrive while CreateWindowExW is still running come before hwnd() has stored the
  // handle, so the comparison sends them to the default procedure.
  if (page && page->form_ == hwnd) return page->OnMessage(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT frmNetworkMonitor::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      ArrangeControls();
      return 0;
    case WM_COMMAND:
      // Windows sends this for a choice by the user, not for CB_SETCURSEL. Code that sets a
      // selection itself therefore has to call the matching handler, as Load and
      // LoadLocalAddresses do.
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        if (reinterpret_cast<HWND>(lParam) == cboAddress) OnAddressClick();
        if (reinterpret_cast<HWND>(lParam) == cboNetworkInterval) OnIntervalClick();
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // A read-only edit box asks for its colours with this message and not with WM_CTLCOLOREDIT.
      // The brush returned stays the page's property and has to live as long as the box does.
      if (reinterpret_cast<HWND>(lParam) == txtHint) {
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOBK));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOTEXT));
        return reinterpret_cast<LRESULT>(hint_brush_);
      }
      break;
    // Releases the timers and the capture but keeps the window: the message never reaches the
    // default procedure, which would destroy it. The destructor does that.
    case WM_CLOSE:
      Unload();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(form_, msg, wParam, lParam);
}

void frmNetworkMonitor::MakeControls() {
  HDC screen = GetDC(nullptr);
  // Nine points as a character height in pixels; the minus sign tells CreateFontW to leave out the
  // internal leading. At 96 DPI this is -12, at 120 DPI -15.
  const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"Tahoma");
  hint_brush_ = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  host_.SetWindow(form_);
  controls::FontDescription ambient = host_.AmbientFont().Description();
  ambient.Name = L"Tahoma";
  ambient.Size = 9;
  ambient.Charset = GB2312_CHARSET;
  host_.AmbientFont().SetDescription(ambient);

  fhFunction.Create(host_, L"fhFunction", 0, 0, 8850, 375);
  tbCommands.Create(host_, L"tbCommands", 0, 375, 8850, 495);
  lvNetworkStat.Create(host_, L"lvNetworkStat", 0, 1680, 8235, 3135);
  // Makes a plain child window from the design's twips. WM_SETFONT hands over the handle without
  // copying the font, so font_ must outlive these windows.
  auto child = [&](const wchar_t* cls, const wchar_t* name, const wchar_t* text, DWORD style,
                   float left, float top, float width, float h) {
    HWND w = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, PixelsX(left),
                             PixelsY(top), PixelsX(width), PixelsY(h), form_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    controls::SetControlName(w, name);
    // Above the toolbar, whose row they share.
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return w;
  };
  // A drop-down list's height is its open list's.
  cboAddress = child(L"ComboBox", L"cboAddress", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                     4560, 440, 1935, 2400);
  txtInterval = child(L"Edit", L"txtInterval", L"频率：", ES_READONLY, 6600, 485, 690, 315);
  cboNetworkInterval = child(L"ComboBox", L"cboNetworkInterval", L"",
                             CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 7320, 440, 975, 2400);
  txtHint = child(L"Edit", L"txtHint", kHint, ES_MULTILINE | ES_READONLY, 0, 840, 8850, 805);
  txtStatus = child(L"Edit", L"txtStatus", L"", ES_READONLY | ES_AUTOHSCROLL, 120, 4860, 8295, 315);
}

void frmNetworkMonitor::InitToolbar() {
  tbCommands.Initialize(24, true, true, false);
  int cx = 24, cy = 24;
  ImageList_GetIconSize(tbCommands.ImageList(), &cx, &cy);
  // Six icons for the six buttons below, whose second argument, 0 to 5, follows this order; the
  // separators pass -1.
  page_parts::ShareToolbarIcons(tbCommands, {161, 108, 117, 104, 102, 119}, cx);
  // Each button as wide as its own caption, so the row leaves room for the lists.
  tbCommands.AddButton(L"刷新", 0, L"", controls::kToolbarButton, true);
  tbCommands.AddButton(L"搜索", 1, L"", controls::kToolbarButton, true);
  tbCommands.AddButton(L"定位", 2, L"", controls::kToolbarButton, true);
  tbCommands.AddButton(L"导出列表", 3, L"", controls::kToolbarButton, true);
  tbCommands.AddButton(L"", -1, L"", controls::kToolbarSeparator);
  tbCommands.AddButton(L"中止", 4, L"终止勾选的网络连接", controls::kToolbarButton, true);
  tbCommands.AddButton(L"", -1, L"", controls::kToolbarSeparator);
  // A check button stays pressed after a click. ToggleCapture reads that state to choose between
  // starting and stopping, and the capture code changes it to match the outcome.
  tbCommands.AddButton(L"侦测", 5, L"开始/停止侦测网络进程", controls::kToolbarCheck, true);
  button_link_ = tbCommands.ButtonClick.Subscribe([this](int32_t button) { ButtonClick(button); });
}

// The steps depend on each other: the timers must exist before OnIntervalClick, the combo boxes
// before they are filled, and the list before the first refresh. An exception skips the remaining
// steps and, if it comes before loaded_ is set, leaves the page without refreshes; the language is
// applied either way.
void frmNetworkMonitor::Load() {
  try {
    MakeControls();
    fhFunction.SetTitle(kTitle);
    InitToolbar();
    basHelper::ApplyFlatBorders(form_, borders_, true);
    m_ucmNetworkStat = cTimer::Create();
    m_ucmNetworkTransfers = cTimer::Create();
    scan_retry_ = cTimer::Create();
    timer_links_.push_back(m_ucmNetworkStat->Timer.Subscribe([this] { OnRefreshTick(); }));
    timer_links_.push_back(m_ucmNetworkTransfers->Timer.Subscribe([this] { OnTrafficTick(); }));
    timer_links_.push_back(scan_retry_->Timer.Subscribe([this] { RunWaitingScans(); }));
    // This timer runs only while scans are waiting; ScanNewProcess switches it on and
    // RunWaitingScans off.
    scan_retry_->SetInterval(200);
    scan_retry_->SetEnabled(false);
    for (const wchar_t* interval : kIntervals)
      SendMessageW(cboNetworkInterval, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(interval));
    SendMessageW(cboNetworkInterval, CB_SETCURSEL, 0, 0);
    // Selecting index 0 by code raises no notification, so the handler is called directly. It
    // reads an interval of 0 and turns both the refresh and the traffic timer off.
    OnIntervalClick();
    system_images_.SetIconSizeX(32);
    system_images_.SetIconSizeY(32);
    system_images_.Create();
    const auto& switches = basDefender::Switches();
    // The list window is made with the list's set-up below. Every version
    // the program runs on has the connection tables; a system without them
    // says so in the status line at the refresh.
    const bool list_enabled = !switches.NoNetworkMonitor;
    basPorts::LoadPorts();
    // At load the first interval is selected, so both timers stay off.
    m_ucmNetworkStat->SetInterval(0);
    m_ucmNetworkTransfers->SetInterval(1000);
    m_ucmNetworkTransfers->SetEnabled(false);

    m_ucmRawSocket = std::make_unique<cRawSocket>(sources_.packets);
    m_ucmTCPDriver = std::make_shared<cTCPProtocol>();
    m_ucmUDPDriver = std::make_shared<cUDPProtocol>();
    m_ucmICMPDriver = std::make_shared<cICMPProtocol>();
    // The last argument is the protocol number in the IP header: 6 for TCP, 17 for UDP and 1 for
    // ICMP.
    m_ucmRawSocket->AddinProtocol(m_ucmTCPDriver, L"TCP", 6);
    m_ucmRawSocket->AddinProtocol(m_ucmUDPDriver, L"UDP", 17);
    m_ucmRawSocket->AddinProtocol(m_ucmICMPDriver, L"ICMP", 1);
    // The fourth argument tells the counter which protocol the ports belong to: 0 here for TCP, 1
    // in the UDP handler. Both handlers use traffic_ through `this`, so ReleaseAll disconnects
    // them before it drops the drivers.
    tcp_link_ = m_ucmTCPDriver->RecievedPacket.Subscribe(
        [this](std::shared_ptr<cIPHeader>& header, cTCPProtocol& tcp, const cPacketData& data) {
          traffic_->AddNetworkStatistics(*header, tcp.SourcePort(), tcp.DestPort(), 0, data);
        });
    udp_link_ = m_ucmUDPDriver->RecievedPacket.Subscribe(
        [this](std::shared_ptr<cIPHeader>& header, cUDPProtocol& udp, const cPacketData& data) {
          traffic_->AddNetworkStatistics(*header, udp.SourcePort(), udp.DestPort(), 1, data);
        });
    // ICMP packets belong to no endpoint: not counted. Every plug-in passes
    // on the capture's error; the page hears it once, from the capture.
    error_link_ = m_ucmRawSocket->SocketError.Subscribe(
        [this](const std::wstring& text) { ShowNetworkError(text); });

    // LoadLocalAddresses ends by calling OnAddressClick. With busy_ set, that call starts a
    // capture only if the network shield is on and the monitor is not switched off; without it,
    // opening the page would start one in any case.
    busy_ = true;
    LoadLocalAddresses();
    busy_ = false;
    basHelper::SetComboDropDownWidth(cboAddress, 40);
    basHelper::RestoreWindowState(form_, kClassName);
    InitNetworkList();
    lvNetworkStat.SetEnabled(list_enabled);
    // Has to come before the next line, since LoadNetworkStat returns at once while this is false.
    loaded_ = true;
    LoadNetworkStat(false, false);
  } catch (...) {
    busy_ = false;
    Log(L"(NetworkMonitor.Load)");
  }
  language::LoadActiveLanguage(form_);
}

void frmNetworkMonitor::InitNetworkList() {
  lvNetworkStat.Initialize();
  lvNetworkStat.InitializeImageListSmall();
  lvNetworkStat.InitializeImageListLarge();
  lvNetworkStat.InitializeImageListHeader();
  basHelper::AddHeaderArrows(lvNetworkStat);
  for (int id : {147, 157}) lvNetworkStat.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), id);
  lvNetworkStat.ColumnAdd(0, L"网络进程", ScaledPixels(200));
  lvNetworkStat.ColumnAdd(1, L"信息", ScaledPixels(500));
  // Columns 2 and 3 have no width and serve as storage. Column 2 holds the process id on a group's
  // first row, -1 on its second and -2 on its third; column 3 holds the threat index or
  // kNotAThreat.
  lvNetworkStat.ColumnAdd(2, L"索引", 0);
  lvNetworkStat.ColumnAdd(3, L"IsThreat", 0);
  lvNetworkStat.SetViewMode(1);
  lvNetworkStat.SetFullRowSelect(true);
  lvNetworkStat.SetBorderStyle(1);
  lvNetworkStat.SetCheckBoxes(true);
  lvNetworkStat.RaiseSubItemPrePaint = true;
  // Sorting would tear the groups of three rows apart, and OnItemCheck and LoadProcessIcons find
  // the rows of a process by their position.
  lvNetworkStat.AllowSort = false;
  lvNetworkStat.ParentForm = MainWindow().hWnd();
  lvNetworkStat.AllowClear = false;
  lvNetworkStat.InitUserFunctions();
  check_link_ = lvNetworkStat.ItemCheck.Subscribe([this](int32_t& item) { OnItemCheck(item); });
  paint_link_ = lvNetworkStat.OnSubItemPrePaint.Subscribe(
      [this](int32_t item, int16_t, uint32_t& back, uint32_t& fore, bool& apply) {
        OnSubItemPrePaint(item, back, fore, apply);
      });
  // A double click does the same as the end button: after a confirmation it acts on the checked
  // rows, not on the row that was clicked.
  dblclick_link_ = lvNetworkStat.DblClick.Subscribe([this] { KillCheckedProcesses(); });
}

void frmNetworkMonitor::ArrangeControls() {
  // WM_SIZE can arrive before the controls are made; without a toolbar window there is nothing to
  // lay out.
  if (!loaded_ && !tbCommands.hwnd()) return;
  RECT rc;
  GetClientRect(form_, &rc);
  // The hosted controls are moved in twips, the plain child windows in pixels. `width` is the
  // client width in twips, while the values taken from rc stay in pixels.
  const float width = Tx(rc.right);
  // Each placement on its own: one that fails leaves the others.
  try {
    fhFunction.Move(0, 0, width, fhFunction.Height());
    tbCommands.Move(0, fhFunction.Height(), width, tbCommands.Height());
  } catch (...) {
  }
  // Holds while the lists share the toolbar's row; it is replaced below if they need a row of
  // their own.
  int hint_top = PixelsY(tbCommands.Top() + tbCommands.Height() + 30);
  // The address and interval lists at the right end of the toolbar's row,
  // as in the design (the interval list ends 555 twips from the edge); the
  // interval list is widened to its longest entry.
  try {
    int interval_width = PixelsX(975);
    HDC dc = GetDC(cboNetworkInterval);
    // The text functions measure with the font selected into the device context, and a fresh one
    // carries the system font. The old font goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, font_);
    for (const wchar_t* entry : kIntervals) {
      SIZE size{};
      GetTextExtentPoint32W(dc, entry, static_cast<int>(wcslen(entry)), &size);
      // The scroll bar's width stands for the drop-down arrow beside the text. The result never
      // falls below the design width, 65 pixels at 96 DPI.
      interval_width =
          std::max<int>(interval_width, size.cx + GetSystemMetrics(SM_CXVSCROLL) + 10);
    }
    // The "频率：" box as wide as its text in the font the screen gives it
    // (the Chinese comes from another face than Tahoma, wider at 120 DPI),
    // with the box's margins and border.
    int label_width = PixelsX(690);
    {
      wchar_t text[32] = {};
      const int length = GetWindowTextW(txtInterval, text, 32);
      SIZE size{};
      GetTextExtentPoint32W(dc, text, length, &size);
      // The reply packs two widths in pixels: the left margin in the low word and the right margin
      // in the high word.
      const LRESULT margins = SendMessageW(txtInterval, EM_GETMARGINS, 0, 0);
      label_width = std::max<int>(label_width, size.cx + LOWORD(margins) + HIWORD(margins) + 6);
    }
    SelectObject(dc, old);
    ReleaseDC(cboNetworkInterval, dc);
    RECT box{};
    GetWindowRect(cboNetworkInterval, &box);
    const int list_height = box.bottom - box.top;
    RECT last{};
    // Finds where the buttons end, using the capture button as the last of the row. The toolbar
    // starts at the form's left edge, so its x values can be compared with the form's. If the call
    // fails, the rectangle stays empty.
    SendMessageW(tbCommands.ToolbarWindow(), TB_GETRECT, kCapture, reinterpret_cast<LPARAM>(&last));
    // Address list, gap, label, gap and interval list. At 96 DPI with the smallest widths this is
    // 129 + 7 + 46 + 2 + 65 = 249 pixels.
    const int lists_width =
        PixelsX(1935) + PixelsX(105) + label_width + PixelsX(30) + interval_width;
    // A page too narrow to hold them right of the last button (the main
    // window's default size) takes them onto a row of their own under the
    // toolbar, still right-aligned, so no list runs past the edge or covers
    // a command.
    const bool beside = last.right + PixelsX(60) + lists_width <= rc.right - PixelsX(60);
    int top = PixelsY(440);
    // The design position gives way if the address list would then cover the last button. With a
    // page 570 wide, a button end of 300 and 249 pixels of lists, 570 - 37 = 533 loses to 300 + 4
    // + 249 = 553, still within the 566 that `beside` allows.
    int interval_right = std::max<int>(rc.right - PixelsX(555), last.right + PixelsX(60) + lists_width);
    if (!beside) {
      top = PixelsY(tbCommands.Top() + tbCommands.Height()) + PixelsY(30);
      // Right-aligned with a margin of 60 twips. On a page narrower than the lists, the left end
      // holds at that margin instead, so the address list does not start at a negative position.
      interval_right = std::max<int>(rc.right - PixelsX(60), PixelsX(60) + lists_width);
      // Below the lists and the label, which reaches lower at 120 DPI.
      hint_top = std::max(top + list_height, top + PixelsY(45) + PixelsY(315)) + PixelsY(30);
    }
    const int interval_left = interval_right - interval_width;
    SetWindowPos(cboNetworkInterval, nullptr, interval_left, top, interval_width, list_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    const int label_left = interval_left - PixelsX(30) - label_width;
    SetWindowPos(txtInterval, nullptr, label_left, top + PixelsY(45), label_width, PixelsY(315),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(cboAddress, &box);
    SetWindowPos(cboAddress, nullptr, label_left - PixelsX(105) - PixelsX(1935), top,
                 PixelsX(1935), box.bottom - box.top, SWP_NOZORDER | SWP_NOACTIVATE);
  } catch (...) {
  }
  try {
    controls::PlaceWindow(txtHint, PixelsX(60), hint_top, std::max(0, PixelsX(width - 120)),
                          PixelsY(805), TRUE);
  } catch (...) {
  }
  RECT status{};
  GetWindowRect(txtStatus, &status);
  const int status_height = status.bottom - status.top;
  try {
    // Keeps its current height and sits 60 twips above the bottom edge; on a very low page it
    // stops at the top instead of going negative.
    controls::PlaceWindow(txtStatus, PixelsX(60), std::max<int>(0, rc.bottom - status_height - PixelsY(60)),
               std::max(0, PixelsX(width - 120)), status_height, TRUE);
  } catch (...) {
  }
  try {
    RECT hint{};
    // Reads back where the hint box really stands, so the list starts below it even if placing it
    // failed above. The rectangle is in screen coordinates, and MapWindowPoints converts its two
    // corners to the form's.
    GetWindowRect(txtHint, &hint);
    MapWindowPoints(nullptr, form_, reinterpret_cast<POINT*>(&hint), 2);
    const float top = Ty(hint.bottom) + 30;
    const float bottom = Ty(std::max<int>(0, rc.bottom - status_height - PixelsY(60)));
    // The list takes what is left between the hint and the status line, with 60 twips at each
    // side. The lower bounds of 0 keep a tiny page from asking for a negative size.
    lvNetworkStat.Move(60, top, std::max(0.0f, width - 120), std::max(0.0f, bottom - top - 60));
  } catch (...) {
  }
}

// Takes twips and does nothing before hwnd() has made the window.
void frmNetworkMonitor::ResizeFormEx(float width, float height) {
  if (!form_) return;
  // A new size was laid out by the form's WM_SIZE.
  if (!page_parts::SizeFormPixels(form_, PixelsX(width), PixelsY(height))) ArrangeControls();
}

void frmNetworkMonitor::KeyDown(int16_t& KeyCode, int16_t Shift) {
  MainWindow().HandleMainKeys(KeyCode, Shift);
}

// Refills the address list and selects an entry again, so an earlier choice is lost. A missing
// address list is raised as an error after the old entries are gone and ends in the log; an empty
// one gets the single entry for no network.
void frmNetworkMonitor::LoadLocalAddresses() {
  try {
    std::optional<std::vector<std::wstring>> addresses = sources_.addresses();
    SendMessageW(cboAddress, CB_RESETCONTENT, 0, 0);
    if (!addresses) errors::Raise(5, L"No local address list");
    for (const std::wstring& address : *addresses) {
      if (address == L"127.0.0.1") continue;
      // The entry reads "address [host]". StartCapture takes the address back out by cutting at
      // the first space, so the two formats must change together.
      const std::wstring entry = address + L" [" + basWinsock::GetHostNameFromText(address) + L"]";
      const LRESULT at =
          SendMessageW(cboAddress, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
      // Item data 1 marks a real address. The placeholder below gets 0, and StartCapture refuses
      // anything but 1.
      SendMessageW(cboAddress, CB_SETITEMDATA, at, 1);
    }
    if (SendMessageW(cboAddress, CB_GETCOUNT, 0, 0) == 0) {
      SendMessageW(cboAddress, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNoNetwork));
      SendMessageW(cboAddress, CB_SETITEMDATA, 0, 0);
    }
    const LRESULT count = SendMessageW(cboAddress, CB_GETCOUNT, 0, 0);
    // With two or more entries the second is selected, otherwise the first. The handler is then
    // called by hand, because this selection raises no notification.
    SendMessageW(cboAddress, CB_SETCURSEL, count >= 2 ? 1 : 0, 0);
    OnAddressClick();
  } catch (...) {
    Log(L"(LoadProtocols)");
  }
}

void frmNetworkMonitor::OnAddressClick() {
  const auto& switches = basDefender::Switches();
  const bool shield = basDefender::RealtimeShieldOptions().ShieldNetwork != 0;
  // Outside busy_ periods a capture starts in any case, which covers the user's own choice and the
  // refresh button. During Load both the command-line switch and the shield option must allow it.
  if ((!switches.NoNetworkMonitor && shield) || !busy_) StartCapture();
}

void frmNetworkMonitor::StartCapture() {
  try {
    // Closes the running capture first, so choosing another address moves the capture there. The
    // early returns below thus leave the capture stopped.
    StopCapture();
    if (!m_ucmRawSocket) return;
    const LRESULT selected = SendMessageW(cboAddress, CB_GETCURSEL, 0, 0);
    if (SendMessageW(cboAddress, CB_GETCOUNT, 0, 0) <= 0 || selected < 0) return;
    if (SendMessageW(cboAddress, CB_GETITEMDATA, selected, 0) != 1) return;
    // CB_GETLBTEXTLEN does not count the terminator that CB_GETLBTEXT writes; it lands on the
    // string's own terminator.
    std::wstring entry(static_cast<size_t>(SendMessageW(cboAddress, CB_GETLBTEXTLEN, selected, 0)),
                       L'\0');
    SendMessageW(cboAddress, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(entry.data()));
    const std::wstring address = entry.substr(0, entry.find(L' '));
    // A nonzero result counts as success: the button is shown pressed and an earlier failure text
    // is cleared. Failures reach the page through the SocketError event and ShowNetworkError.
    if (m_ucmRawSocket->CreateRawSocket(address, kCapturePort, form_) != 0) {
      tbCommands.SetButtonChecked(kCapture, true);
      ShowCaptureFailure(L"");
    }
  } catch (...) {
    Log(L"(LoadProtocols)");
  }
}

void frmNetworkMonitor::StopCapture() {
  // The socket object is absent until Load has made it and again after ReleaseAll.
  if (m_ucmRawSocket) m_ucmRawSocket->CloseRawSocket();
}

void frmNetworkMonitor::ToggleCapture() {
  if (tbCommands.ButtonChecked(kCapture))
    StartCapture();
  else
    StopCapture();
}

void frmNetworkMonitor::OnIntervalClick() {
  try {
    const LRESULT selected = SendMessageW(cboNetworkInterval, CB_GETCURSEL, 0, 0);
    int32_t interval = 0;
    // Index 0 and CB_ERR, which is -1, both leave the interval at 0. Index 2 holds "3000" and
    // gives 3000.
    if (selected > 0) {
      wchar_t text[32] = {};
      SendMessageW(cboNetworkInterval, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text));
      interval = Number(text);
    }
    if (interval < 1) {
      m_ucmNetworkStat->SetEnabled(false);
    } else {
      m_ucmNetworkStat->SetInterval(interval);
      m_ucmNetworkStat->SetEnabled(true);
    }
    // The traffic timer follows the refresh timer on and off but keeps its own interval from Load.
    m_ucmNetworkTransfers->SetEnabled(m_ucmNetworkStat->Enabled());
  } catch (...) {
    Log(L"(NetworkMonitor.Interval)");
  }
}

bool frmNetworkMonitor::ShuttingDown() const {
  return sources_.shutting_down && sources_.shutting_down();
}

void frmNetworkMonitor::OnRefreshTick() {
  if (ShuttingDown()) {
    m_ucmNetworkStat->SetEnabled(false);
    return;
  }
  LoadNetworkStat(true, false);
}

void frmNetworkMonitor::OnTrafficTick() {
  if (ShuttingDown()) {
    m_ucmNetworkTransfers->SetEnabled(false);
    return;
  }
  ShowNetworkTransfers();
}

void frmNetworkMonitor::ShowNetworkTransfers() {
  if (traffic_ && loaded_) traffic_->ShowNetworkTransfers(*this);
}

void frmNetworkMonitor::LoadNetworkStat(bool blnReset, bool blnReloadAddresses) {
  // A refresh lets messages run, so a timer tick or a click can call this again in the middle of
  // one. Such a nested call is dropped.
  if (!loaded_ || model_->Refreshing()) return;
  if (ShuttingDown()) return;
  if (cWindowsVersion().Platform() != 2) {
    SetStatus(L"您的系统不支持本功能。");
    // Three rows make one process, so 12 rows are counted as 4.
    SetColumnHeader(0, L"网络进程 (共" + std::to_wstring(RowCount() / 3) + L"个)");
    return;
  }
  if (blnReloadAddresses) LoadLocalAddresses();
  model_->SetYield(RunWaitingMessages);
  connections_->SetYield(RunWaitingMessages);
  // The row number is good only at the moment of the call. Code that lets messages run has to look
  // the row up again by process id.
  model_->SetScanRequest([this](cProcessConnection& process, size_t first_row) {
    ScanNewProcess(process, first_row);
  });
  model_->LoadNetworkStat(blnReset);
}

void frmNetworkMonitor::ScanNewProcess(const cProcessConnection& process, size_t first_row) {
  lvNetworkStat.SetSubItemText(static_cast<int32_t>(first_row), 3, std::to_wstring(kNotAThreat));
  cThreatScanner* scanner = basDefender::ProgramScanner();
  if (!scanner) return;
  // The scanner is the program's one: while another caller's scan yields to
  // the message loop, this one waits its turn rather than run inside it.
  if (scanner->Scanning() || !waiting_scans_.empty()) {
    waiting_scans_.push_back({process.ProcessID, process.FileName});
    if (scan_retry_) scan_retry_->SetEnabled(true);
    return;
  }
  ScanProgramFile(process.ProcessID, process.FileName);
}

// The file name is taken by value because the scan lets messages run, and a refresh during it
// could remove the process object the name came from.
void frmNetworkMonitor::ScanProgramFile(int32_t process_id, std::wstring file) {
  cThreatScanner* scanner = basDefender::ProgramScanner();
  if (!scanner) return;
  ThreatScanResult result;
  const bool found = scanner->ScanThreat2(file, L"", result, true);
  if (!found || result.strThreat.empty()) return;
  // The rows may have moved while the scan let messages run.
  const int32_t row = FirstRowOf(process_id);
  // The index stored here decides the row's colour at the next paint. If the process has left the
  // list, the finding still goes to the results window.
  if (row >= 0) lvNetworkStat.SetSubItemText(row, 3, std::to_wstring(result.lngIndex));
  frmShieldResults& results = ShieldResultsWindow();
  results.AddThreat(file, true, result.strFullPathInfo, result.lngIndex, result.lngStreamIndex, 0,
                    result.strThreat, kExecutableType, kNetworkContent, -1);
  results.ShowThreatInfo(0);
}

// Compares column 2, where the second and third rows of a group hold -1 and -2, so a positive
// process id can match only a first row. Returns -1 if there is none.
int32_t frmNetworkMonitor::FirstRowOf(int32_t process_id) const {
  for (int32_t i = lvNetworkStat.Count() - 1; i >= 0; --i)
    if (Number(lvNetworkStat.SubItemText(i, 2)) == process_id) return i;
  return -1;
}

void frmNetworkMonitor::RunWaitingScans() {
  cThreatScanner* scanner = basDefender::ProgramScanner();
  if (scanner && scanner->Scanning()) return;  // still busy: the next tick tries again
  // Off before the loop, because a scan lets messages run and a tick would enter this function
  // again. It comes back on at the end if entries are left.
  if (scan_retry_) scan_retry_->SetEnabled(false);
  while (!waiting_scans_.empty() && scanner && !scanner->Scanning()) {
    // Copied and removed before the scan, so a nested call cannot take the same entry and the loop
    // keeps no reference into the queue.
    WaitingScan next = waiting_scans_.front();
    waiting_scans_.pop_front();
    const cProcessConnection* process =
        model_->Processes().Find(cNetworkProcessList::Key(next.process_id));
    // A process that left the list meanwhile is not scanned.
    if (process && process->FileName == next.file && FirstRowOf(next.process_id) >= 0)
      ScanProgramFile(next.process_id, next.file);
  }
  if (!scanner) waiting_scans_.clear();
  if (!waiting_scans_.empty() && scan_retry_) scan_retry_->SetEnabled(true);
}

void frmNetworkMonitor::LoadProcessIcons() {
  try {
    const int32_t count = lvNetworkStat.Count();
    // Steps from one group's first row to the next; only these rows have the program's path in
    // column 1.
    for (int32_t row = 0; row < count; row += 3) {
      const std::wstring path = lvNetworkStat.SubItemText(row, 1);
      int32_t image = lvNetworkStat.FindImageListSmall(path);
      // System icons are fetched only until a first pass over a filled list has finished. Later
      // passes just use images the list already has, which keeps repeated refreshes cheap.
      if (image < 0 && !icons_loaded_) {
        HICON icon = system_images_.ItemCopyOfIcon(controls::ImageKey(path));
        if (icon) {
          image = lvNetworkStat.ImageListSmall_AddIcon(icon);
          // The icon is a copy that belongs to this loop; without this each fetched icon would
          // leak a handle.
          DestroyIcon(icon);
        }
      }
      if (image < 0) {
        if (!icons_loaded_) lvNetworkStat.SetItemIcon(row, 0);
        continue;
      }
      if (lvNetworkStat.ItemIcon(row) != image)
        lvNetworkStat.SetItemIcon(row, static_cast<int16_t>(image));
    }
    if (count > 0) icons_loaded_ = true;
  } catch (...) {
    Log(L"(NetworkMonitor.Icons)");
  }
}

void frmNetworkMonitor::OnItemCheck(int32_t item) {
  // Setting the other rows' boxes below raises this event again; busy_ stops those nested calls.
  if (busy_) return;
  busy_ = true;
  try {
    const int32_t kind = Number(lvNetworkStat.SubItemText(item, 2));
    const bool checked = lvNetworkStat.ItemChecked(item);
    // Finds the first row of the group from the mark in column 2. If row 8 holds -2, the group
    // starts at 6, and rows 6 and 7 take over the state of row 8.
    const int32_t first = kind == -2 ? item - 2 : kind == -1 ? item - 1 : item;
    for (int32_t row = first; row <= first + 2; ++row)
      if (row != item && row >= 0 && row < lvNetworkStat.Count())
        lvNetworkStat.SetItemChecked(row, checked);
  } catch (...) {
    Log(L"(NetworkMonitor.Item)");
  }
  busy_ = false;
}

void frmNetworkMonitor::OnSubItemPrePaint(int32_t item, uint32_t& back, uint32_t& fore,
                                          bool& apply) {
  // An empty cell reads as 0 and would be painted as a threat, which is why AppendGroup writes
  // kNotAThreat into all three rows.
  const int32_t threat = Number(lvNetworkStat.SubItemText(item, 3));
  if (threat == kNotAThreat) {
    apply = false;
    return;
  }
  // Replaces only black, so a text colour set earlier stays. Index -1 is painted blue, the other
  // threat indexes red.
  if (fore == 0) {
    fore = threat == -1 ? kBlue : kRed;
    back = kWhite;
  }
  apply = true;
}

void frmNetworkMonitor::ButtonClick(int32_t button) {
  switch (button) {
    case kRefresh:
      // Unlike the timer's refresh, this one reads the local addresses again, which also restarts
      // the capture.
      LoadNetworkStat(true, true);
      break;
    case kSearch:
      lvNetworkStat.ShowSearch();
      break;
    case kLocate:
      LocateProcessFile();
      break;
    case kExport:
      basHelper::ShowExportDialog(lvNetworkStat, form_, true, L"", L"");
      break;
    case kEnd:
      KillCheckedProcesses();
      break;
    case kCapture:
      ToggleCapture();
      break;
    default:
      break;
  }
}

void frmNetworkMonitor::LocateProcessFile() {
  const int32_t row = lvNetworkStat.CurrentItem();
  if (lvNetworkStat.Count() > 0 && row >= 0 && row < lvNetworkStat.Count())
    basHelper::ShowInExplorer(lvNetworkStat.SubItemText(row, 1));
}

void frmNetworkMonitor::KillCheckedProcesses() {
  try {
    // The message box runs its own message loop, so the list may be refreshed while it is open.
    // The check marks are read only after the answer.
    if (MessageBoxW(form_, L"您真的要中止勾选中的网络连接吗?", basDefender::GetAppTitle().c_str(),
                    MB_ICONQUESTION | MB_YESNO) != IDYES)
      return;
    if (!process_) process_ = std::make_unique<cProcess>();
    const int32_t own = static_cast<int32_t>(GetCurrentProcessId());
    int32_t ended = 0;
    for (int32_t row = lvNetworkStat.Count() - 1; row >= 0; --row) {
      if (!lvNetworkStat.ItemChecked(row)) continue;
      const int32_t process_id = Number(lvNetworkStat.SubItemText(row, 2));
      // The program never ends itself.
      if (process_id <= 0 || process_id == own) continue;
      // Ends the whole process, not a single connection. The outcome is not looked at, so `ended`
      // counts attempts.
      process_->KillProcessById(process_id);
      ++ended;
    }
    if (ended == 0)
      MessageBoxW(form_, L"请勾选要中止的网络连接", basDefender::GetAppTitle().c_str(),
                  MB_ICONINFORMATION);
    else
      LoadNetworkStat(true, true);
  } catch (...) {
    Log(L"(NetworkMonitor.Kills)");
  }
}

void frmNetworkMonitor::ShowNetworkError(const std::wstring& strError) {
  MainWindow().ShowSysTrayPopup(L"网络监控：" + strError);
  // Releases the button, so that the next click presses it again and ToggleCapture makes a new
  // attempt.
  tbCommands.SetButtonChecked(kCapture, false);
  ShowCaptureFailure(strError);
}

// The balloon goes by itself: the status line keeps saying that no traffic
// is counted until a capture starts.
void frmNetworkMonitor::ShowCaptureFailure(const std::wstring& reason) {
  // An empty reason clears the failure text; StartCapture uses this after a success.
  capture_failure_ = reason.empty() ? L"" : kCaptureFailed + reason;
  // Passes the last plain status back in, so the line is rebuilt with the new failure text or
  // without the old one.
  SetStatus(status_);
}

// Stops and drops the timers, then lets waiting messages run while the rest of the page still
// exists, so that leftovers do not arrive after ReleaseAll. From here on scan_retry_ is null,
// which the scan functions check for.
void frmNetworkMonitor::QueryUnload() {
  try {
    for (auto* timer : {&m_ucmNetworkStat, &m_ucmNetworkTransfers, &scan_retry_}) {
      if (*timer) (*timer)->SetEnabled(false);
      timer->reset();
    }
    timer_links_.clear();
    RunWaitingMessages();
  } catch (...) {
    Log(L"(NetworkMonitor.Unload)", true);
  }
}

// Stops the capture before cutting the event links, and cuts the links before dropping the objects
// that raise the events. Its own try block lets it run even if QueryUnload failed.
void frmNetworkMonitor::ReleaseAll() {
  try {
    StopCapture();
    tcp_link_.Disconnect();
    udp_link_.Disconnect();
    error_link_.Disconnect();
    m_ucmRawSocket.reset();
    m_ucmTCPDriver.reset();
    m_ucmUDPDriver.reset();
    m_ucmICMPDriver.reset();
    process_.reset();
    if (form_) basHelper::SaveWindowState(form_, kClassName);
    borders_.clear();
  } catch (...) {
    Log(L"(NetworkMonitor.Unload)", true);
  }
}

void frmNetworkMonitor::Unload() {
  if (unloaded_ || !form_) return;
  // Set before the work starts, because QueryUnload runs waiting messages and one of them may be
  // another WM_CLOSE. The destructor's later call then returns at once as well.
  unloaded_ = true;
  QueryUnload();
  ReleaseAll();
  loaded_ = false;
}

// The list control as the rows of the process model.

size_t frmNetworkMonitor::RowCount() const {
  // A negative count would turn into a huge size_t; it becomes 0 instead.
  return static_cast<size_t>(std::max(0, lvNetworkStat.Count()));
}

int32_t frmNetworkMonitor::RowIndexValue(size_t row) const {
  return Number(lvNetworkStat.SubItemText(static_cast<int32_t>(row), 2));
}

// Removes a single row. A process takes three, so all of them have to go for the position
// arithmetic elsewhere to stay right.
void frmNetworkMonitor::RemoveRow(size_t row) { lvNetworkStat.ItemRemove(static_cast<int32_t>(row)); }

// Adds a process as three neighbouring rows at the end: one for the program and two whose texts
// are filled in later through SetRowTexts. The marks written to columns 2 and 3 are what the other
// functions identify the rows by.
void frmNetworkMonitor::AppendGroup(const cProcessConnection& process) {
  const int32_t first = lvNetworkStat.Count();
  const size_t slash = process.FileName.find_last_of(L'\\');
  // The part after the last backslash, so "C:\Tools\a.exe" shows as "a.exe". A name without a
  // backslash is shown whole, and the unknown process gets a fixed name.
  const std::wstring name = process.ProcessID == kUnknownProcessId ? kUnknownProcessName
                            : slash == std::wstring::npos          ? process.FileName
                                                                   : process.FileName.substr(slash + 1);
  lvNetworkStat.ItemAdd(first, name, 0, 0);
  lvNetworkStat.SetSubItemText(first, 1, process.FileName);
  lvNetworkStat.SetSubItemText(first, 2, std::to_wstring(process.ProcessID));
  lvNetworkStat.SetSubItemText(first, 3, std::to_wstring(kNotAThreat));
  lvNetworkStat.ItemAdd(first + 1, L"", 2, 0);
  lvNetworkStat.SetSubItemText(first + 1, 2, L"-1");
  lvNetworkStat.SetSubItemText(first + 1, 3, std::to_wstring(kNotAThreat));
  lvNetworkStat.ItemAdd(first + 2, L"", 2, 1);
  lvNetworkStat.SetSubItemText(first + 2, 2, L"-2");
  lvNetworkStat.SetSubItemText(first + 2, 3, std::to_wstring(kNotAThreat));
}

int32_t frmNetworkMonitor::CurrentRow() const { return lvNetworkStat.CurrentItem(); }

void frmNetworkMonitor::SelectRow(size_t row) {
  lvNetworkStat.SetCurrentItem(static_cast<int32_t>(row));
  lvNetworkStat.SetItemSelected(static_cast<int32_t>(row), true);
}

// Leaves columns 2 and 3 alone, so a row keeps its identity and its threat colour when its texts
// change.
void frmNetworkMonitor::SetRowTexts(size_t row, const std::wstring& text,
                                    const std::wstring& info) {
  lvNetworkStat.SetItemText(static_cast<int32_t>(row), text);
  lvNetworkStat.SetSubItemText(static_cast<int32_t>(row), 1, info);
}

void frmNetworkMonitor::SetColumnHeader(int32_t column, const std::wstring& text) {
  lvNetworkStat.SetColumnText(static_cast<int16_t>(column), text);
}

void frmNetworkMonitor::SetStatus(const std::wstring& text) {
  // Keeps the text without the failure part, so ShowCaptureFailure can rebuild the line without
  // adding that part twice.
  status_ = text;
  const std::wstring shown =
      capture_failure_.empty() ? text : text + (text.empty() ? L"" : L"　") + capture_failure_;
  SetWindowTextW(txtStatus, shown.c_str());
  // Lets the new text appear during long work. Other handlers may run inside this call, so callers
  // cannot count on the list being unchanged afterwards.
  RunWaitingMessages();
}

std::unique_ptr<IHostedPage> MakeNetworkMonitorPage() {
  // Without sources given, the constructor falls back on the platform's own. The window is not
  // made until hwnd() is first called.
  return std::make_unique<frmNetworkMonitor>();
}

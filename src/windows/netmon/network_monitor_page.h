// frmNetworkMonitor, the main window's "网络连接" page: the processes that own
// TCP or UDP endpoints in groups of three rows (the process, its TCP and its
// UDP endpoints), refreshed on a timer of the user's choice; the program file
// of every new process is scanned; the traffic of one chosen local address is
// captured and counted per process. Commands refresh, search, locate, export,
// end the checked processes and switch the capture on and off.
//
// What the page reads from the system comes through NetworkMonitorSources,
// so tests can give a fixed connection table, a replaying packet source and
// fixed local addresses. Win32, user-interface thread only.
#pragma once
#include <winsock2.h>
#include <windows.h>
// The system's old Yield macro would rename the process model's member.
#undef Yield

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/function_header.h"
#include "controls/images/system_image_list.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/timer.h"
#include "inspection/process.h"
#include "netmon/capture_socket.h"
#include "netmon/connection_table.h"
#include "netmon/net_process_list.h"
#include "netmon/traffic_count.h"
#include "netmon/transport_decoders.h"
#include "windows/hosted_page.h"

struct NetworkMonitorSources {
  // The connection tables (the IP Helper when empty).
  std::shared_ptr<IConnectionTableSource> tables;
  // The running processes, for the program files (the system's when empty).
  cNetworkConnections::ProcessListSource processes;
  // Where captured packets come from (the raw socket when empty).
  std::shared_ptr<IPacketSource> packets;
  // The local IPv4 addresses (the system's interface list when empty).
  std::function<std::optional<std::vector<std::wstring>>()> addresses;
  // Whether the program is shutting down (never, when empty).
  std::function<bool()> shutting_down;
};

class frmNetworkMonitor : public HostedPage, private INetworkProcessRows {
 public:
  static constexpr const wchar_t* kClassName = L"frmNetworkMonitor";
  // Toolbar positions (separators included).
  enum Command : int32_t {
    kRefresh = 1,
    kSearch = 2,
    kLocate = 3,
    kExport = 4,
    kEnd = 6,
    kCapture = 8,
  };

  explicit frmNetworkMonitor(NetworkMonitorSources sources = {});
  ~frmNetworkMonitor() override;
  frmNetworkMonitor(const frmNetworkMonitor&) = delete;
  frmNetworkMonitor& operator=(const frmNetworkMonitor&) = delete;

  // The hosted-page contract. hwnd() makes and loads the page on first use.
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  // Closes the page as the main window's close does (query-unload, unload).
  void Unload();

  // The toolbar's commands by position.
  void ButtonClick(int32_t button);
  // The refresh (address reload first when asked).
  void LoadNetworkStat(bool blnReset, bool blnReloadAddresses);
  // The once-a-second traffic display.
  void ShowNetworkTransfers();

  // What the tests look at.
  controls::ucListView& List() { return lvNetworkStat; }
  controls::ucToolbar& Toolbar() { return tbCommands; }
  ucFunctionHeader& TitleStrip() { return fhFunction; }
  HWND AddressList() const { return cboAddress; }
  HWND IntervalList() const { return cboNetworkInterval; }
  HWND IntervalLabel() const { return txtInterval; }
  HWND HintBox() const { return txtHint; }
  HWND StatusLine() const { return txtStatus; }
  const cRawSocket* Capture() const { return m_ucmRawSocket.get(); }
  const cTimer* RefreshTimer() const { return m_ucmNetworkStat.get(); }
  const cTimer* TrafficTimer() const { return m_ucmNetworkTransfers.get(); }
  const cNetworkProcessList& Processes() const { return model_->Processes(); }
  // Scans waiting for the program-wide scanner to be free.
  size_t WaitingScans() const { return waiting_scans_.size(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void MakeControls();
  void InitToolbar();
  void InitNetworkList();
  void ArrangeControls();
  void LoadLocalAddresses();
  void OnAddressClick();
  void OnIntervalClick();
  void StartCapture();
  void StopCapture();
  void ToggleCapture();
  void KillCheckedProcesses();
  void LocateProcessFile();
  void ShowNetworkError(const std::wstring& strError);
  void ShowCaptureFailure(const std::wstring& reason);
  void LoadProcessIcons();
  void OnItemCheck(int32_t item);
  void OnSubItemPrePaint(int32_t item, uint32_t& back, uint32_t& fore, bool& apply);
  void ScanNewProcess(const cProcessConnection& process, size_t first_row);
  void ScanProgramFile(int32_t process_id, std::wstring file);
  int32_t FirstRowOf(int32_t process_id) const;
  void RunWaitingScans();
  void OnRefreshTick();
  void OnTrafficTick();
  bool ShuttingDown() const;
  void QueryUnload();
  void ReleaseAll();

  // INetworkProcessRows over the list control.
  size_t RowCount() const override;
  int32_t RowIndexValue(size_t row) const override;
  void RemoveRow(size_t row) override;
  void AppendGroup(const cProcessConnection& process) override;
  int32_t CurrentRow() const override;
  void SelectRow(size_t row) override;
  void SetRowTexts(size_t row, const std::wstring& text, const std::wstring& info) override;
  void SetColumnHeader(int32_t column, const std::wstring& text) override;
  void SetStatus(const std::wstring& text) override;
  void AfterRefresh() override { LoadProcessIcons(); }

  NetworkMonitorSources sources_;
  HWND form_ = nullptr;
  HFONT font_ = nullptr;
  bool loaded_ = false;
  bool unloaded_ = false;
  controls::ControlHost host_;
  ucFunctionHeader fhFunction;
  controls::ucToolbar tbCommands;
  controls::ucListView lvNetworkStat;
  HWND cboAddress = nullptr;
  HWND txtInterval = nullptr;
  HWND cboNetworkInterval = nullptr;
  HWND txtHint = nullptr;
  HWND txtStatus = nullptr;
  HBRUSH hint_brush_ = nullptr;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders_;

  std::unique_ptr<cRawSocket> m_ucmRawSocket;
  std::shared_ptr<cTCPProtocol> m_ucmTCPDriver;
  std::shared_ptr<cUDPProtocol> m_ucmUDPDriver;
  std::shared_ptr<cICMPProtocol> m_ucmICMPDriver;
  std::shared_ptr<cTimer> m_ucmNetworkStat;
  std::shared_ptr<cTimer> m_ucmNetworkTransfers;
  std::shared_ptr<cTimer> scan_retry_;
  std::unique_ptr<cNetworkConnections> connections_;
  std::unique_ptr<cNetworkProcessModel> model_;
  std::unique_ptr<cTrafficCounter> traffic_;
  std::unique_ptr<cProcess> process_;
  controls::cPLIXSysImageList system_images_;
  bool busy_ = false;
  bool icons_loaded_ = false;
  // The status line's text, and why the capture did not start (empty once one did).
  std::wstring status_;
  std::wstring capture_failure_;
  // Processes whose scan waits for the scanner (id and program file).
  struct WaitingScan {
    int32_t process_id;
    std::wstring file;
  };
  std::deque<WaitingScan> waiting_scans_;
  std::vector<Event<>::Connection> timer_links_;
  Event<int32_t>::Connection button_link_;
  Event<int32_t&>::Connection check_link_;
  Event<int32_t, int16_t, uint32_t&, uint32_t&, bool&>::Connection paint_link_;
  Event<>::Connection dblclick_link_;
  Event<std::shared_ptr<cIPHeader>&, cTCPProtocol&, const cPacketData&>::Connection tcp_link_;
  Event<std::shared_ptr<cIPHeader>&, cUDPProtocol&, const cPacketData&>::Connection udp_link_;
  Event<const std::wstring&>::Connection error_link_;
};

// The page the main window registers under "frmNetworkMonitor".
std::unique_ptr<IHostedPage> MakeNetworkMonitorPage();

// The network monitor page embedded as the main window embeds it, with one
// group (this demo's own process, named by a fixed connection table) and its
// traffic from a replaying packet source: the rows, headers and toolbar as
// the user sees them once the capture has counted a few packets.
#include <windows.h>

#include <memory>
#include <vector>

#include "../../netmon/connection_table_fixed.h"
#include "../../netmon/page_packets.h"
#include "demo_page.h"
#include "netmon/capture_socket_replay.h"
#include "startup/realtime_shield_options.h"
#include "windows/netmon/network_monitor_page.h"

void BuildPage_network_monitor(DemoPage& page) {
  using netmon_test::Addr;
  using netmon_test::Packet;
  using netmon_test::Port;
  const uint32_t local = Addr(10, 0, 0, 5), remote = Addr(1, 2, 3, 4);
  auto tables = std::make_shared<netmon_test::FixedSource>();
  const auto own = static_cast<uint32_t>(GetCurrentProcessId());
  tables->tcp = {{5, local, Port(1050), remote, Port(80), own}};
  tables->udp = {{local, Port(5353), own}};
  auto replay = std::make_shared<cReplayPacketSource>(std::vector<std::vector<uint8_t>>{
      Packet(6, local, 1050, remote, 80, 1500), Packet(6, remote, 80, local, 1050, 700),
      Packet(6, remote, 80, local, 1050, 900), Packet(17, local, 5353, remote, 53, 40)});
  NetworkMonitorSources sources;
  sources.tables = tables;
  sources.packets = replay;
  sources.addresses = [] {
    return std::optional<std::vector<std::wstring>>({L"127.0.0.1", L"10.0.0.5"});
  };
  // The capture starts from the toolbar once the group is listed.
  basDefender::RealtimeShieldOptions().ShieldNetwork = 0;
  auto& monitor = page.Make<frmNetworkMonitor>(sources);
  HWND window = monitor.hwnd();
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  SetParent(window, page.form);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  monitor.SetIsInitialized(true);
  ShowWindow(window, SW_SHOW);
  monitor.Toolbar().SetButtonChecked(frmNetworkMonitor::kCapture, true);
  monitor.ButtonClick(frmNetworkMonitor::kCapture);
  const ULONGLONG end = GetTickCount64() + 5000;
  while (replay->Remaining() > 0 && GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  monitor.ShowNetworkTransfers();
  page.kept.push_back(replay);
}

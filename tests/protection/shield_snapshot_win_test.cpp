// The registry snapshot end to end: protection started against the
// registered KorvantaShield.exe, a Run value added by Wine's own reg, the
// server's change event compared with the snapshot on this thread and the
// new line handed to the system-changes window's place (recorded here).
// It runs before the controller's tests (the test program registers its
// files' tests in reverse order of their names): their last kills the server,
// whose class registration then stays in the prefix's COM service and no
// server starts again in that run.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "inspection/autostart.h"
#include "protection/registry_snapshot.h"
#include "protection/shield_controller.h"
#include "shield_test_support.h"
#include "startup/command_line.h"
#include "startup/realtime_shield_options.h"
#include "startup/settings_files.h"
#include "support/call_log.h"
#include "support/test_support.h"
#include "windows/main/main_window_services.h"

namespace {

using namespace shield_test;

const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Shown {
  int32_t kind, index;
  std::vector<std::wstring> lines;
};

class RegistrySnapshotServer : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(RunToEnd(L"\"" + ServerPath() + L"\" /REGSERVER"), 0u); }

  void SetUp() override {
    KeepApartment();
    old_base_ = BaseFolder();
    SetBaseFolder(folder_.path());
    FileFuncs().MakePath(ConfigFolder());
    basDefender::OpenSettingsFiles();
    basDefender::ParseCommandLine(L"");
    RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
    o = RealtimeShieldOptionsRecord{};
    o.ShieldIESettings = 0;
    testing_support::MainCalls().clear();
    page_.SetServerPath(ServerPath());
    ShieldHooks& h = page_.Hooks();
    auto none = [] {};
    h.StartClipboardViewer = h.StopClipboardViewer = none;
    h.StartShellNotifier = h.StopShellNotifier = none;
    h.StartProcessWatch = h.StopProcessWatch = none;
    h.FileSystemChanged = [](const std::wstring&, int32_t) {};
    h.ShowInformation = [](const std::wstring&) {};
    basRegistrySnapshot::InstallSnapshotHooks(
        page_, [this](int32_t kind, int32_t index, const std::vector<std::wstring>& lines) {
          shown_.push_back({kind, index, lines});
        });
  }
  void TearDown() override {
    page_.UnloadProtection();
    EXPECT_TRUE(EndServers()) << "a server process did not end";
    for (const wchar_t* name : {L"KvSnapA", L"KvSnapB"})
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey.c_str(), name);
    SetBaseFolder(old_base_);
  }
  bool ShownValue(const std::wstring& name) const {
    for (const Shown& s : shown_)
      for (const std::wstring& line : s.lines)
        if (line.find(L"\"" + name + L"\"=") != std::wstring::npos) return true;
    return false;
  }
  int Times(const std::wstring& name) const {
    int n = 0;
    for (const Shown& s : shown_)
      for (const std::wstring& line : s.lines)
        if (line.find(L"\"" + name + L"\"=") != std::wstring::npos) ++n;
    return n;
  }

  testing_support::TempFolder folder_;
  std::wstring old_base_;
  frmShield page_;
  std::vector<Shown> shown_;
};

TEST_F(RegistrySnapshotServer, NewRunValueReachesTheWindowOnce) {
  page_.LoadProtection();
  ASSERT_TRUE(WaitFor([&] { return page_.IsMonintoring(); })) << "the monitor did not start";
  ASSERT_EQ(RunToEnd(L"reg add HKCU\\" + kRunKey + L" /v KvSnapA /d C:\\kv_a.exe /f"), 0u);
  ASSERT_TRUE(WaitFor([&] { return ShownValue(L"KvSnapA"); })) << "no change shown";
  EXPECT_EQ(shown_.at(0).kind, kChangeAutoStartup);
  EXPECT_EQ(shown_.at(0).index, 1);
  EXPECT_EQ(shown_.at(0).lines,
            (std::vector<std::wstring>{L"[HKEY_CURRENT_USER\\" +
                                       cSystemAutoStartup::AutoStartupBases().at(0).Key +
                                       L"]\"KvSnapA\"=\"C:\\\\kv_a.exe\""}));
  ASSERT_EQ(RunToEnd(L"reg add HKCU\\" + kRunKey + L" /v KvSnapB /d C:\\kv_b.exe /f"), 0u);
  ASSERT_TRUE(WaitFor([&] { return ShownValue(L"KvSnapB"); })) << "the second change not shown";
  EXPECT_EQ(Times(L"KvSnapA"), 1);
}

}  // namespace

// The update window's question when no server may be used, answered Yes:
// the update servers page in a window of its own, modal to the update
// window, used with the real pointer (xdotool); the check reads the servers
// again when they changed there, and asks again while none may be used.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/ini.h"
#include "controls/modal_dialog_driver.h"
#include "page_check.h"
#include "startup/general_settings.h"
#include "startup/settings_env.h"
#include "support/gui_support.h"
#include "update/update_boxes.h"
#include "update/update_servers.h"
#include "windows/message_box_answers.h"
#include "windows/update/update_window.h"
#include "windows/update_servers/update_options.h"
#include "windows/update_servers/update_servers_page.h"
#include "xdo_input.h"

namespace {

constexpr const wchar_t* kFirstBuiltIn = L"澄岚工坊更新服务器#2(双线)";

// The servers' window of this thread, shown (nullptr when none).
HWND ServersWindow() {
  HWND found = FindWindowW(L"KorvantaUpdateServersWindow", nullptr);
  return found && IsWindowVisible(found) &&
                 GetWindowThreadProcessId(found, nullptr) == GetCurrentThreadId()
             ? found
             : nullptr;
}

HWND ChildNamed(HWND root, const std::wstring& name) {
  for (const page_check::Item& item : page_check::Texts(root))
    if (item.name == name) return item.hwnd;
  return nullptr;
}

// The stored list: one server, not in use (a settings file of its own).
void StoreOneUnusedServer(const SettingsEnv& env) {
  cINI ini;
  ini.SetPath(env.file());
  ini.SetSection(L"DavazezUpdate");
  ini.SetKey(L"UpdateServerCount");
  ini.SetValue(L"0");
  ini.SetKey(L"Version");
  ini.SetValue(L"2");
  basUpdate::SaveUpdateServer(-1, L"未启用", L"127.0.0.1", 9, L"/none.zip", false, false, false,
                              L"", L"", L"", L"");
}

std::vector<std::wstring> ServerTitles(const std::vector<cUpdateServer>& servers) {
  std::vector<std::wstring> titles;
  for (const auto& s : servers) titles.push_back(s.strTitle);
  return titles;
}

class UpdateWindowServersTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = basDefender::Settings();
    basDefender::Settings().UpdateTryUnSelectedServers = false;
    StoreOneUnusedServer(env_);
  }
  void TearDown() override {
    UpdateOptionsDialog().Unload();
    UpdateServersPage().Unload();
    basUpdate::UpdateServers().clear();
    basDefender::Settings() = saved_;
  }

  SettingsEnv env_;
  GeneralSettings saved_;
  // The window's questions are answered Yes.
  update_test::UpdateBoxes boxes_{[](const std::wstring&) { return true; }};
  std::vector<std::wstring>& questions_ = boxes_.questions;
  // The servers page's own questions (the program's title) are answered Yes.
  box_answers::Answers page_boxes_{IDYES};
  std::vector<std::wstring>& page_messages_ = page_boxes_.asked;
};

// Reset in the servers' window (the built-in servers, one in use), then
// closed: the check has them, a server may be used, nothing is asked again.
// Closed without a change: the check goes on without a server, asked once.
TEST_F(UpdateWindowServersTest, YesShowsTheServersModalAndTheCheckReadsThemAgain) {
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "left as it was");
    StoreOneUnusedServer(env_);
    questions_.clear();
    page_messages_.clear();
    frmUpdate window;
    HWND shown = nullptr;
    bool owned = false, owner_waits = false;
    int step = 0;
    dialog_driver::ModalDriver driver(
        [&] {
          HWND servers = ServersWindow();
          if (!servers) return false;
          frmUpdateServers& page = UpdateServersPage();
          if (step == 0) {
            shown = servers;
            owned = GetWindow(servers, GW_OWNER) == window.hwnd();
            owner_waits = !IsWindowEnabled(window.hwnd());
            step = 1;
            if (reset) {
              controls::ucToolbar& tb = *page.tbCommands();
              RECT rc{};
              SendMessageW(tb.ToolbarWindow(), TB_GETRECT, frmUpdateServers::kReset,
                           reinterpret_cast<LPARAM>(&rc));
              xdo::Click(tb.ToolbarWindow(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            }
            return false;
          }
          // The page shows the built-in servers once the reset went through.
          if (reset && !(page.lvUpdateServers() && page.lvUpdateServers()->Count() > 0 &&
                         page.lvUpdateServers()->ItemText(0) == kFirstBuiltIn))
            return false;
          xdo::ClickCentre(ChildNamed(servers, L"cmdClose"));
          return true;
        },
        25, 90000);
    ASSERT_TRUE(window.Load(nullptr));
    driver.Stop();
    KillTimer(window.hwnd(), 0x5550);
    ASSERT_NE(shown, nullptr) << "Yes showed no servers";
    EXPECT_TRUE(owned) << "the servers' window is not the update window's";
    EXPECT_TRUE(owner_waits) << "the update window took input meanwhile";
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
    ASSERT_FALSE(questions_.empty());
    EXPECT_EQ(questions_[0], L"智能更新发现您还没有配置可用的更新服务器。\r\n是否马上配置？");
    EXPECT_EQ(questions_.size(), 1u);
    if (reset) {
      EXPECT_EQ(page_messages_, (std::vector<std::wstring>{L"您真的要重置更新服务器配置吗？"}));
      EXPECT_TRUE(window.Check().HasUsableServer);
      ASSERT_EQ(window.Check().Servers().size(), 2u);
      EXPECT_EQ(window.Check().Servers()[0].strTitle, kFirstBuiltIn);
      // Each server of the list read again has its cache file.
      for (const auto& s : window.Check().Servers()) EXPECT_FALSE(s.strLocalFile.empty());
    } else {
      EXPECT_TRUE(page_messages_.empty());
      EXPECT_FALSE(window.Check().HasUsableServer);
      EXPECT_EQ(ServerTitles(window.Check().Servers()), (std::vector<std::wstring>{L"未启用"}));
    }
    EXPECT_TRUE(IsWindowEnabled(window.cmdCancel()));
    window.Unload();
  }
}

// The servers' window at its size: the page whole above the close button,
// every text in its place (at 96 and at 120 DPI, through the page check).
TEST(PageCheck, UpdateServersWindow) {
  SettingsEnv env;
  const GeneralSettings saved = basDefender::Settings();
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  StoreOneUnusedServer(env);
  update_test::UpdateBoxes boxes([](const std::wstring&) { return true; });
  std::vector<std::wstring> problems;
  bool pictured = false;
  dialog_driver::ModalDriver driver([&] {
    HWND servers = ServersWindow();
    if (!servers) return false;
    testing_support::PumpUntilIdle();
    problems = page_check::Problems(servers);
    // The page's form and the close button, in the window's client area.
    HWND close = ChildNamed(servers, L"cmdClose");
    auto place = [&](HWND child) {
      RECT rc{};
      GetWindowRect(child, &rc);
      MapWindowPoints(nullptr, servers, reinterpret_cast<POINT*>(&rc), 2);
      return rc;
    };
    RECT area{};
    GetClientRect(servers, &area);
    const RECT button = place(close);
    if (button.right > area.right || button.bottom > area.bottom)
      problems.push_back(L"the close button stands outside the window");
    for (HWND child = GetWindow(servers, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (child != close && place(child).bottom > button.top)
        problems.push_back(L"the page runs under the close button");
    page_check::KeepPicture(servers, "update-servers-window");
    pictured = true;
    PostMessageW(servers, WM_CLOSE, 0, 0);
    return true;
  });
  frmUpdate window;
  ASSERT_TRUE(window.Load(nullptr));
  driver.Stop();
  KillTimer(window.hwnd(), 0x5550);
  EXPECT_TRUE(pictured);
  for (const auto& p : problems) ADD_FAILURE() << testing::PrintToString(p);
  window.Unload();
  UpdateServersPage().Unload();
  basUpdate::UpdateServers().clear();
  basDefender::Settings() = saved;
}

}  // namespace

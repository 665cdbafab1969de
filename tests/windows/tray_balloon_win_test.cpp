// The main window's tray balloons as the shell under Wine draws them: each
// text is shown from a tray icon of the test under the program's title, and
// the shell's balloon is found on the display. Run by
// tray_balloon_win_test.sh only (KORVANTA_BALLOON_PICTURES names the folder
// of the pictures): for each balloon the test writes the balloon's screen
// rectangle to "balloon-N.rect" there and holds the balloon until the
// script has taken its picture from the display ("balloon-N.taken").
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "controls/tray/tray_icon.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/main/main_commands.h"

namespace {

// The shell's balloon: a visible balloon tool tip of another process;
// nullptr when there is none.
HWND ShellBalloon() {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"tooltips_class32", nullptr); w;
       w = FindWindowExW(nullptr, w, L"tooltips_class32", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() && IsWindowVisible(w) &&
        (GetWindowLongW(w, GWL_STYLE) & TTS_BALLOON))
      return w;
  }
  return nullptr;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// The balloon whose text is wider than its title (the protection's state)
// and one whose title is wider than its text (the tray menu's answer).
TEST(TrayBalloon, TheMainWindowsBalloonsAreShownForTheirPictures) {
  const char* folder = std::getenv("KORVANTA_BALLOON_PICTURES");
  if (!folder) GTEST_SKIP() << "run by tray_balloon_win_test.sh";
  const std::wstring base = testing_support::FromHostPath(folder) + L"\\balloon-";
  const std::wstring texts[] = {frmKorvantaCommands::RealtimeShieldBalloon(true),
                                frmKorvantaCommands::SysTrayMenuTexts(true, false).balloon};
  cSystray tray;
  tray.SysTrayIconFromHandle(LoadIconW(nullptr, IDI_APPLICATION));
  tray.SysTrayShow(true);
  tray.SetBalloonIcon(4);  // as the main window shows them
  tray.SetBalloonTitle(frmKorvantaCommands::kTrayTitle);
  int n = 0;
  for (const std::wstring& text : texts) {
    ++n;
    SCOPED_TRACE(n);
    tray.SetBalloonText(text);
    // The shell's tray shows a balloon some time after it is asked, and a
    // tray made a moment before may drop the first request: asked again.
    HWND balloon = nullptr;
    for (int attempt = 0; attempt < 6 && !balloon; ++attempt) {
      tray.BalloonShow(true, 60000, true);
      testing_support::PumpUntil([&] { return (balloon = ShellBalloon()) != nullptr; }, 5000);
    }
    ASSERT_NE(balloon, nullptr) << "the shell showed no balloon";
    RECT rc{};
    GetWindowRect(balloon, &rc);
    const std::string rect = std::to_string(rc.right - rc.left) + "x" +
                             std::to_string(rc.bottom - rc.top) + "+" + std::to_string(rc.left) +
                             "+" + std::to_string(rc.top) + "\n";
    const std::wstring taken = base + std::to_wstring(n) + L".taken";
    testing_support::WriteAll(base + std::to_wstring(n) + L".rect", rect);
    EXPECT_TRUE(testing_support::PumpUntil([&] { return Exists(taken); }, 120000))
        << "no picture was taken";
    tray.BalloonShow(false);
    testing_support::PumpUntil([] { return ShellBalloon() == nullptr; }, 10000);
  }
  tray.SysTrayShow(false);
}

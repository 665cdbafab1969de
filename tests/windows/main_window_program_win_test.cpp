// The real Korvanta.exe, started from a copy of the program folder: the
// start-up window with its text, then the main window with the protection
// page embedded and the start-up window gone; the caption; the control
// rectangles against the layout table; the smallest size; the clean end and
// the start in the history. main_window_win_test.sh takes the pictures.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actions/history_store.h"
#include "controls/base/screen_units.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "foundation/version_info.h"
#include "main_program_support.h"
#include "page_check.h"
#include "support/test_support.h"
#include "windows/main/frm_status.h"
#include "windows/main/main_layout.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "xdo_input.h"

namespace {

using main_program::ProgramCopy;
using main_program::TextOf;
using main_program::WaitForWindow;


std::wstring VersionTextOf(const std::wstring& exe) {
  DWORD ignored = 0;
  std::string data(GetFileVersionInfoSizeW(exe.c_str(), &ignored), '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT size = 0;
  if (data.empty() || !GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(data.size()), data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &size))
    return L"";
  return basHelper::FormatVersionText(HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                      LOWORD(info->dwFileVersionLS));
}

// The top-level window of the class (and title, when given) that the process
// owns, visible or not; nullptr when there is none.
HWND OwnedWindow(const wchar_t* cls, const wchar_t* title, DWORD pid) {
  for (HWND w = FindWindowExW(nullptr, nullptr, cls, title); w;
       w = FindWindowExW(nullptr, w, cls, title)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return w;
  }
  return nullptr;
}

// Waits on a state for at most the seconds given.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return done();
}

// Keys until the state they lead to: the display now and then loses a
// chord given the instant a window came to the front (its X window not yet
// focusable), which is the display's, not the program's; a key is given
// again at most twice, and each retry is printed. Keys are given unwaited
// (xdo::RunUnwaited says why), but a chord's modifiers are held until the
// state comes: the program reads them when it handles the key, and a busy
// program read a Ctrl+F1 as F1 (the about window then took the pane's clicks).
// Held is false for a chord that hides the window: with Ctrl held across
// the hide (Ctrl+M), the restore that followed once left the window
// unmapped on the display.
// A key meant for a control inside the window gives refocus, which puts the
// focus back there before a retry: the window taken to the front again
// keeps the focus itself.
bool KeyUntil(HWND window, const wchar_t* keys, const std::function<bool()>& done, int seconds,
              bool held = true, const std::function<void()>& refocus = {}) {
  const std::wstring chord = keys;
  const size_t plus = held ? chord.rfind(L'+') : std::wstring::npos;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) {
      std::printf("%s given again (display focus %s)\n", text::ToUtf8(keys).c_str(),
                  xdo::FocusX(window) ? "on it" : "elsewhere");
      if (refocus) refocus();
    }
    const int wait = attempt < 2 ? seconds / 3 + 1 : seconds;
    if (plus == std::wstring::npos) {
      if (!xdo::KeyUnwaited(window, keys)) return false;
      if (WaitFor(done, wait)) return true;
      continue;
    }
    const std::wstring modifiers = chord.substr(0, plus);
    xdo::BringToFront(window);
    if (const unsigned long long x_window = xdo::XWindowOf(window))
      xdo::RunUnwaited(L"windowfocus " + std::to_wstring(x_window));
    if (!xdo::Run(L"keydown " + modifiers + L" key " + chord.substr(plus + 1))) return false;
    const bool answered = WaitFor(done, wait);
    xdo::Run(L"keyup " + modifiers);
    if (answered) return true;
  }
  return false;
}

// The program of the copy started with the arguments; ended when the test
// leaves it running.
struct Started {
  PROCESS_INFORMATION pi{};
  Started(const ProgramCopy& program, const std::wstring& arguments) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    std::wstring line = L"\"" + program.exe + L"\"" + arguments;
    if (!CreateProcessW(program.exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        program.folder.path().c_str(), &si, &pi))
      pi = {};
    if (pi.hThread) CloseHandle(pi.hThread);
  }
  ~Started() {
    if (!pi.hProcess) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
  }
};

TEST(MainWindowProgram, StartsShowsItsPagesAndEndsCleanly) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  Started run(program, L"");
  main_program::Mark("started");
  ASSERT_TRUE(run.pi.hProcess) << "the program did not start";
  const PROCESS_INFORMATION& pi = run.pi;

  // The start-up window, with its text in the status panel.
  HWND status = WaitForWindow(L"frmStatus", pi.dwProcessId, 120);
  main_program::Mark("start-up window shown");
  ASSERT_NE(status, nullptr) << "the start-up window did not show";
  const double tpp_x = controls::TwipsPerPixelX(), tpp_y = controls::TwipsPerPixelY();
  RECT src{};
  GetWindowRect(status, &src);
  EXPECT_EQ(src.right - src.left, static_cast<int>(frmStatus::kWidth / tpp_x));
  EXPECT_EQ(src.bottom - src.top, static_cast<int>(frmStatus::kHeight / tpp_y));
  EXPECT_TRUE(GetWindowLongPtrW(status, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);  // not in the task bar
  // Its picture for main_window_win_test.sh to read (it starts the program
  // once more when the window went before the picture was whole).
  main_program::KeepScreenPicture(status, "main_status");
  main_program::Mark("start-up window kept");

  HWND main = WaitForWindow(L"KorvantaMain", pi.dwProcessId, 180);
  main_program::Mark("main window shown");
  ASSERT_NE(main, nullptr) << "the main window did not show";
  // The start-up window goes right after the main window shows.
  EXPECT_TRUE(WaitFor([] { return !FindWindowW(L"frmStatus", nullptr); }, 10))
      << "the start-up window stayed";
  // The first start's wizard stands in front of the main window, owned by it.
  HWND wizard = nullptr;
  const auto above_main = [&] {
    for (HWND w = GetWindow(wizard, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
      if (w == main) return true;
    return false;
  };
  EXPECT_TRUE(WaitFor([&] {
    wizard = OwnedWindow(L"frmSetupWizard", nullptr, pi.dwProcessId);
    return wizard && IsWindowVisible(wizard) && GetWindow(wizard, GW_OWNER) == main && above_main();
  }, 30)) << "the wizard is " << (wizard ? "behind the main window or not owned by it" : "missing");
  // What the display shows where the main window is, the wizard over it,
  // for main_window_win_test.sh to read the wizard's words in.
  if (wizard) {
    RedrawWindow(wizard, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The main window has just shown: its paints still waiting are made now
    // (nothing is marked for painting anew), so the picture shows what the
    // user sees a moment later; a window thread that did not answer would
    // hold this call, and a page that did not paint would stay black.
    RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    main_program::KeepScreenArea(main, "main_window_wizard");
  }
  main_program::CloseFirstUseWizard(pi.dwProcessId);
  // The window's tooltip windows (the banner's, the protection page's) are
  // made once it has shown.
  EXPECT_TRUE(WaitFor([&] {
    for (HWND w = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); w;
         w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pi.dwProcessId && GetWindow(w, GW_OWNER) == main) return true;
    }
    return false;
  }, 30)) << "the main window has no tooltip window";
  EXPECT_EQ(TextOf(main), L"澄岚工坊－卫犀(Korvanta) " + VersionTextOf(program.exe));

  // Controls by their number (their place in the control table).
  auto control = [&](const wchar_t* name) -> HWND {
    int id = 1;
    for (const MainControl& c : MainControlTable()) {
      if (std::wstring_view(c.name) == name) break;
      ++id;
    }
    HWND found = GetDlgItem(main, id);
    if (!found) {
      HWND host = GetDlgItem(main, 5);
      found = host ? GetDlgItem(host, id) : nullptr;
    }
    return found;
  };
  // The protection page sits in the page host: a child without caption or frame.
  HWND host = control(L"picPerspective");
  ASSERT_NE(host, nullptr);
  HWND shield = FindWindowExW(host, nullptr, L"KorvantaShieldPage", nullptr);
  ASSERT_NE(shield, nullptr) << "the protection page is not embedded";
  const LONG_PTR style = GetWindowLongPtrW(shield, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_TRUE(IsWindowVisible(shield));
  EXPECT_EQ(TextOf(shield), L"卫犀防护");
  // The other pages are made at their first showing, not at the start.
  // (The program's own windows only: this test program's earlier tests may
  // have made the page in their own process.)
  EXPECT_EQ(OwnedWindow(L"KorvantaSystemScanPage", nullptr, pi.dwProcessId), nullptr);
  EXPECT_EQ(FindWindowExW(host, nullptr, L"KorvantaSystemScanPage", nullptr), nullptr);

  // Rectangles against the layout table, for two inner sizes.
  auto check_layout = [&](const char* what) {
    SCOPED_TRACE(what);
    RECT client{};
    GetClientRect(main, &client);
    auto size_of = [&](const wchar_t* name, float& w, float& h) {
      RECT r{};
      GetWindowRect(control(name), &r);
      w = static_cast<float>((r.right - r.left) * tpp_x);
      h = static_cast<float>((r.bottom - r.top) * tpp_y);
    };
    frmKorvantaLayout::KeptSizes kept;
    size_of(L"ibHelp", kept.help_width, kept.help_height);
    size_of(L"ibSettings", kept.settings_width, kept.settings_height);
    size_of(L"stWait", kept.wait_width, kept.wait_height);
    const frmKorvantaLayout::Layout layout = frmKorvantaLayout::ArrangeControls(
        static_cast<float>(client.right * tpp_x), static_cast<float>(client.bottom * tpp_y), false, kept);
    struct Expect {
      const wchar_t* name;
      std::optional<frmKorvantaLayout::Rect> rect;
    } expects[] = {{L"hdrMain", layout.hdrMain},         {L"exbFunctions", layout.exbFunctions},
                   {L"picPerspective", layout.picPerspective}, {L"ibHelp", layout.ibHelp},
                   {L"ibSettings", layout.ibSettings},   {L"stWait", layout.stWait}};
    for (const Expect& e : expects) {
      ASSERT_TRUE(e.rect) << std::string(e.name, e.name + wcslen(e.name));
      HWND w = control(e.name);
      ASSERT_NE(w, nullptr);
      RECT r{};
      GetWindowRect(w, &r);
      MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
      const std::string n(e.name, e.name + wcslen(e.name));
      EXPECT_NEAR(r.left, e.rect->left / tpp_x, 1.0) << n;
      EXPECT_NEAR(r.top, e.rect->top / tpp_y, 1.0) << n;
      EXPECT_NEAR(r.right - r.left, e.rect->width / tpp_x, 1.0) << n;
      EXPECT_NEAR(r.bottom - r.top, e.rect->height / tpp_y, 1.0) << n;
    }
    // The page fills the host.
    RECT page{}, area{};
    GetWindowRect(shield, &page);
    GetClientRect(host, &area);
    EXPECT_NEAR(page.right - page.left, area.right, 1) << "page width";
    EXPECT_NEAR(page.bottom - page.top, area.bottom, 1) << "page height";
  };
  check_layout("as started");
  RECT before{};
  GetWindowRect(main, &before);
  SetWindowPos(main, nullptr, 0, 0, before.right - before.left + 160, before.bottom - before.top + 90,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  check_layout("made larger");
  SetWindowPos(main, nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The smallest size the window can be dragged to.
  MINMAXINFO limits{};
  SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, static_cast<int>(frmKorvantaLayout::kMinWidth / tpp_x));
  EXPECT_EQ(limits.ptMinTrackSize.y, static_cast<int>(frmKorvantaLayout::kMinHeight / tpp_y));
  if (page_check::Dpi() == 96) {
    EXPECT_EQ(limits.ptMinTrackSize.x, 700);
    EXPECT_EQ(limits.ptMinTrackSize.y, 483);
  } else if (page_check::Dpi() == 120) {
    EXPECT_EQ(limits.ptMinTrackSize.x, 875);
    EXPECT_EQ(limits.ptMinTrackSize.y, 604);
  }


  // The window's picture for main_window_win_test.sh to read.
  xdo::BringToFront(main);
  RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  main_program::KeepScreenPicture(main, "main_window");
  main_program::Mark("main window kept");

  // A close ends the program with the clean-exit mark.
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "the program did not end";
  main_program::Mark("ended");
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  const std::vector<uint8_t> settings = testing_support::ReadAll(program.folder / L"KorvantaConfig\\Korvanta.cfg");
  const std::string text(settings.begin(), settings.end());
  EXPECT_NE(text.find("SafeExit=1"), std::string::npos);

  // The start is in the history, read by the store's own record readers.
  const std::vector<uint8_t> history =
      testing_support::ReadAll(program.folder / L"KorvantaConfig\\KorvantaHistories.dat");
  RecordReader r(ByteView(history.data(), history.size()));
  HistoryFileHeader header;
  ASSERT_TRUE(basHistories::ReadHistoryHeader(r, header));
  bool started = false;
  for (int32_t i = 0; i < header.EntryCount; ++i) {
    RecordReader at(ByteView(history.data(), history.size()), header.Index[static_cast<size_t>(i)].Offset);
    HistoryEntryRecord entry;
    if (basHistories::ReadHistoryEntry(at, entry) && entry.Title == L"卫犀(Korvanta)启动" &&
        entry.Kind == 2 && entry.Action == 0)
      started = true;
  }
  EXPECT_TRUE(started) << "no start entry among " << header.EntryCount;
}

// Started with "/AutoStart" the program sits in the tray; the tray's left
// button brings the window back centred, the second time where it was left.
// Hot keys (real keys) switch the pages, Ctrl+F1 reaches the manual, F9 and
// the pane's "智能更新" (a real click) open the update window.
TEST(MainWindowProgram, TrayKeysPaneAndUpdate) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  Started run(program, L" /AutoStart");
  ASSERT_TRUE(run.pi.hProcess) << "the program did not start";
  const PROCESS_INFORMATION& pi = run.pi;
  const DWORD pid = pi.dwProcessId;

  // Started: the window made and hidden, the start-up window gone, the icon's window there.
  HWND main = nullptr, tray = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    main = OwnedWindow(L"KorvantaMain", nullptr, pid);
    tray = OwnedWindow(L"Static", L"KorvantaTray", pid);
    return main && tray && GetDlgItem(main, 4) && !OwnedWindow(L"frmStatus", nullptr, pid);
  }, 180)) << "the program did not start into the tray";
  main_program::CloseFirstUseWizard(pid);
  EXPECT_FALSE(IsWindowVisible(main));
  HWND wine_tray = FindWindowW(nullptr, L"Wine System Tray");
  if (wine_tray) {
    EXPECT_TRUE(IsWindowVisible(wine_tray));
  }

  // The first restore centres the window.
  PostMessageW(tray, cSystray::kCallbackMessage, 0, WM_LBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main) && !IsIconic(main); }, 60))
      << "the tray's left button did not restore the window";
  RECT rc{};
  GetWindowRect(main, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  EXPECT_NEAR(rc.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, 1);
  EXPECT_NEAR(rc.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 1);
  SetWindowPos(main, nullptr, 10, 12, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Ctrl+M sends it to the tray; the second restore leaves it where it was.
  ASSERT_TRUE(main_program::WaitUntilTakesKeys(main, 30)) << "the restored window did not come to the front; " << main_program::InFrontOf(main);
  ASSERT_TRUE(KeyUntil(main, L"ctrl+m", [&] { return !IsWindowVisible(main); }, 60, false))
      << "Ctrl+M did not hide the window";
  PostMessageW(tray, cSystray::kCallbackMessage, 0, WM_LBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main) && !IsIconic(main); }, 60))
      << "the second restore left the window " << (IsWindowVisible(main) ? "shown" : "hidden")
      << (IsIconic(main) ? ", minimized" : "");
  GetWindowRect(main, &rc);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 12);

  // Hot keys: the page shown in the page host.
  HWND host = GetDlgItem(main, 5);
  ASSERT_NE(host, nullptr);
  auto shown = [&](const wchar_t* cls) {
    HWND page = FindWindowExW(host, nullptr, cls, nullptr);
    return page && IsWindowVisible(page);
  };
  struct Key {
    const wchar_t* keys;
    const wchar_t* page_class;
  } keys[] = {{L"F6", L"KorvantaHistoryPage"}, {L"F5", L"KorvantaSystemScanPage"},
              {L"F4", L"KorvantaShieldPage"},            {L"F8", L"KorvantaQuarantinePage"},
              {L"ctrl+h", L"KorvantaProvocativeHeuristicPage"}, {L"F12", L"KorvantaOptionsPage"},
              {L"F4", L"KorvantaShieldPage"}};
  // The window back from the tray takes keys once X shows it and it is the active one.
  ASSERT_TRUE(main_program::WaitUntilTakesKeys(main, 30)) << "the restored window did not come to the front; " << main_program::InFrontOf(main);
  for (const Key& k : keys) {
    EXPECT_TRUE(KeyUntil(main, k.keys, [&] { return shown(k.page_class); }, 30))
        << text::ToUtf8(k.keys) << " did not show " << text::ToUtf8(k.page_class);
  }

  // Ctrl+F1: the manual; the copy has none, which the program says.
  HWND box = nullptr;
  EXPECT_TRUE(KeyUntil(main, L"ctrl+F1", [&] {
    box = OwnedWindow(L"#32770", nullptr, pid);
    return box && IsWindowVisible(box);
  }, 30)) << "Ctrl+F1 did not reach the manual";
  if (box) {
    bool said = false;
    for (const page_check::Item& item : page_check::Texts(box))
      if (item.text == L"卫犀用户手册.chm文件丢失。") said = true;
    EXPECT_TRUE(said);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 30));
  }

  // F9 opens the update window (it may not reach a server here); it is closed again.
  auto update_window = [&] {
    HWND w = OwnedWindow(L"KorvantaUpdateWindow", nullptr, pid);
    return w && IsWindowVisible(w) ? w : nullptr;
  };
  // Closes the update window, answering the boxes it shows (a server it
  // could not reach); their texts go to the test's output.
  auto close_update = [&] {
    bool asked = false;
    return WaitFor([&] {
      HWND box = OwnedWindow(L"#32770", nullptr, pid);
      if (box && IsWindowVisible(box)) {
        for (const page_check::Item& item : page_check::Texts(box))
          if (item.cls == L"Static" && !item.text.empty())
            std::printf("update window said: %s\n", text::ToUtf8(item.text).c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !IsWindow(box); }, 10);
        return false;
      }
      HWND w = OwnedWindow(L"KorvantaUpdateWindow", nullptr, pid);
      if (w && !asked) {
        PostMessageW(w, WM_CLOSE, 0, 0);
        asked = true;
      }
      return w == nullptr || !IsWindowVisible(w);
    }, 120);
  };
  EXPECT_TRUE(KeyUntil(main, L"F9", [&] { return update_window() != nullptr; }, 60))
      << "F9 did not open the update window";
  EXPECT_TRUE(close_update()) << "the update window did not close";

  // The pane: its layout is the one a pane of the same size lays out here.
  HWND pane = GetDlgItem(main, 4);
  ASSERT_NE(pane, nullptr);
  frmKorvanta twin;
  std::vector<MainPage> blank;
  ASSERT_TRUE(twin.LoadFrame(&blank));
  twin.UpdatePendingThreatInfo(0);  // the details the program shows
  GetWindowRect(main, &rc);
  SetWindowPos(twin.hWnd(), nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOMOVE | SWP_NOZORDER);
  controls::isExplorerBar& model = twin.Parts()->exbFunctions;
  RECT pane_rect{}, twin_rect{};
  GetClientRect(pane, &pane_rect);
  GetClientRect(model.hwnd(), &twin_rect);
  ASSERT_EQ(pane_rect.right, twin_rect.right);
  ASSERT_EQ(pane_rect.bottom, twin_rect.bottom);
  const auto& advanced = model.Groups[3];
  ASSERT_TRUE(xdo::Click(pane, (advanced.HeaderLeft + advanced.HeaderRight) / 2,
                         (advanced.HeaderTop + advanced.HeaderBottom) / 2));
  bool expanded = true;
  model.Groups[3].Expanded = true;
  twin.GroupClick(3, expanded);
  model.Refresh();
  const auto& update = model.Groups[3].Items[1];
  ASSERT_EQ(update.Key, L"Update");
  // Keys and the update window above gave the pane's window no change of size.
  // The header's click has reached the display before the item's begins
  // (xdotool runs are waited for): given unwaited, the item's pointer moves
  // could overtake the header's click, so that both clicks landed on the
  // item of a group still closed and no retry of the item opened anything.
  // A click the display loses is still given again, and said.
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    if (attempt > 0) std::printf("the pane's update item clicked again\n");
    ASSERT_TRUE(
        xdo::Click(pane, (update.Left + update.Right) / 2, (update.Top + update.Bottom) / 2));
    opened = WaitFor([&] { return update_window() != nullptr; }, 20);
  }
  EXPECT_TRUE(opened) << "the pane's 智能更新 did not open the update window";
  if (HWND w = update_window()) {
    wchar_t caption[256] = {};
    GetWindowTextW(w, caption, 256);
    EXPECT_EQ(std::wstring(caption).rfind(L"澄岚工坊－卫犀(Korvanta) ", 0), 0u);
  }
  EXPECT_TRUE(close_update());
  twin.UnloadFrame();

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "the program did not end";
}

// The program's target tree: a folder chosen by a click shows a folder's
// picture, not the computer's (the shell's list of pictures is in the order
// the program first asked for them: the one after the folder's was the
// computer's), and Space ticks that folder, not the computer.
TEST(MainWindowProgram, AChosenFolderShowsItsOwnPictureAndSpaceTicksIt) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  Started run(program, L"");
  ASSERT_TRUE(run.pi.hProcess) << "the program did not start";
  HWND main = WaitForWindow(L"KorvantaMain", run.pi.dwProcessId, 180);
  ASSERT_NE(main, nullptr) << "the main window did not show";
  main_program::CloseFirstUseWizard(run.pi.dwProcessId);
  HWND tree = nullptr;
  ASSERT_TRUE(main_program::WaitUntilTakesKeys(main, 30));
  ASSERT_TRUE(KeyUntil(
      main, L"F5",
      [&] {
        for (HWND t : main_program::Children(main, WC_TREEVIEWW))
          if (IsWindowVisible(t)) tree = t;
        return tree != nullptr;
      },
      60))
      << "F5 showed no target tree";
  ASSERT_TRUE(main_program::Settled(main));
  const auto next = [&](UINT code, HTREEITEM item) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                        30000, &answer);
    return reinterpret_cast<HTREEITEM>(answer);
  };
  // A node's pictures and box, read in the program.
  const auto item = [&](HTREEITEM node) {
    main_program::RemoteBuffer buffer(tree, sizeof(TVITEMW));
    TVITEMW in{};
    in.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    in.stateMask = TVIS_STATEIMAGEMASK;
    in.hItem = node;
    DWORD_PTR answer = 0;
    if (!buffer.Put(&in, sizeof in) ||
        !SendMessageTimeoutW(tree, TVM_GETITEMW, 0, buffer.Address(), SMTO_NORMAL, 30000, &answer))
      return TVITEMW{};
    buffer.Get(&in, sizeof in);
    return in;
  };
  const auto line = [&](HTREEITEM node, bool text) {
    RECT in{};
    std::memcpy(&in, &node, sizeof node);
    return main_program::RemoteRect(tree, TVM_GETITEMRECT, text, in);
  };
  HTREEITEM root = next(TVGN_ROOT, nullptr);
  HTREEITEM drive = next(TVGN_CHILD, root);
  ASSERT_NE(drive, nullptr);
  ASSERT_EQ(next(TVGN_CARET, nullptr), root);
  // C: opened by a click on its button (found by the tree's own hit test).
  const RECT drive_line = line(drive, false);
  const int y = (drive_line.top + drive_line.bottom) / 2;
  int button_x = -1;
  for (int x = std::max<int>(drive_line.left, 0); x < drive_line.right && button_x < 0; ++x) {
    main_program::RemoteBuffer buffer(tree, sizeof(TVHITTESTINFO));
    TVHITTESTINFO hit{};
    hit.pt = {x, y};
    DWORD_PTR answer = 0;
    if (buffer.Put(&hit, sizeof hit) &&
        SendMessageTimeoutW(tree, TVM_HITTEST, 0, buffer.Address(), SMTO_NORMAL, 30000, &answer) &&
        buffer.Get(&hit, sizeof hit) && hit.hItem == drive && (hit.flags & TVHT_ONITEMBUTTON))
      button_x = x + 2;
  }
  ASSERT_GE(button_x, 0) << "C: shows no button";
  ASSERT_TRUE(xdo::Click(tree, button_x, y));
  ASSERT_TRUE(WaitFor([&] { return next(TVGN_CHILD, drive) != nullptr; }, 30)) << "C: did not open";
  HTREEITEM folder = next(TVGN_NEXT, next(TVGN_CHILD, drive));
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(main_program::ClickIn(tree, line(folder, true)));
  ASSERT_TRUE(WaitFor([&] { return next(TVGN_CARET, nullptr) == folder; }, 30))
      << "the click chose no folder";
  const TVITEMW chosen = item(folder), computer = item(root);
  EXPECT_NE(chosen.iSelectedImage, computer.iImage)
      << "the chosen folder shows the computer's picture";
  EXPECT_NE(chosen.iSelectedImage, item(drive).iImage)
      << "the chosen folder shows a drive's picture";
  main_program::KeepScreenArea(main, "main_target_tree");
  ASSERT_TRUE(KeyUntil(
      main, L"space", [&] { return ((item(folder).state >> 12) & 0xF) == 2; }, 30, true,
      [&] { main_program::ClickIn(tree, line(folder, true)); }))
      << "Space ticked no folder";
  EXPECT_EQ((item(root).state >> 12) & 0xF, 1u) << "Space ticked the computer";
  EXPECT_EQ((item(drive).state >> 12) & 0xF, 1u);
}

}  // namespace

// The real Korvanta.exe, started from a copy of the program folder: the
// start-up window with its text, then the main window with the protection
// page embedded and the start-up window gone; the caption; the control
// rectangles against the layout table; the smallest size; the clean end and
// the start in the history. main_window_win_test.sh takes the pictures.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "actions/history_store.h"
#include "controls/screen_units.h"
#include "foundation/record_codec.h"
#include "foundation/version_info.h"
#include "main_program_support.h"
#include "page_check.h"
#include "support/test_support.h"
#include "windows/main/frm_korvanta.h"
#include "windows/main/frm_status.h"
#include "windows/main/main_layout.h"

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

TEST(MainWindowProgram, StartsShowsItsPagesAndEndsCleanly) {
  ASSERT_NE(std::getenv("KORVANTA_BUILD"), nullptr);
  ProgramCopy program;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring line = L"\"" + program.exe + L"\"";
  ASSERT_TRUE(CreateProcessW(program.exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             program.folder.path().c_str(), &si, &pi));
  CloseHandle(pi.hThread);
  struct Ender {
    HANDLE process;
    ~Ender() {
      if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
      CloseHandle(process);
    }
  } ender{pi.hProcess};

  // The start-up window, with its text in the status panel.
  HWND status = WaitForWindow(L"frmStatus", pi.dwProcessId, 120);
  ASSERT_NE(status, nullptr) << "the start-up window did not show";
  const double tpp_x = controls::TwipsPerPixelX(), tpp_y = controls::TwipsPerPixelY();
  RECT src{};
  GetWindowRect(status, &src);
  EXPECT_EQ(src.right - src.left, static_cast<int>(frmStatus::kWidth / tpp_x));
  EXPECT_EQ(src.bottom - src.top, static_cast<int>(frmStatus::kHeight / tpp_y));
  EXPECT_TRUE(GetWindowLongPtrW(status, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);  // not in the task bar

  HWND main = WaitForWindow(L"KorvantaMain", pi.dwProcessId, 180);
  ASSERT_NE(main, nullptr) << "the main window did not show";
  EXPECT_EQ(FindWindowW(L"frmStatus", nullptr), nullptr) << "the start-up window stayed";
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
  HWND shield = FindWindowExW(host, nullptr, L"frmShield", nullptr);
  ASSERT_NE(shield, nullptr) << "the protection page is not embedded";
  const LONG_PTR style = GetWindowLongPtrW(shield, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_TRUE(IsWindowVisible(shield));
  HWND shield_label = FindWindowExW(shield, nullptr, L"Static", nullptr);
  EXPECT_EQ(TextOf(shield_label), L"实时保护");
  // The other pages are made, hidden and not embedded.
  HWND scan = FindWindowExW(nullptr, nullptr, L"frmSystemScan", nullptr);
  ASSERT_NE(scan, nullptr);
  EXPECT_FALSE(IsWindowVisible(scan));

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


  // A close ends the program with the clean-exit mark.
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "the program did not end";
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

}  // namespace

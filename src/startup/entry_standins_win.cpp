#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/helper2_system.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_helpers.h"
#include "inspection/explorer_settings.h"
#include "startup/command_line.h"
#include "startup/entry_standins.h"
#include "startup/settings_files.h"
#include "startup/single_instance.h"

namespace basDefender::standin {
namespace {

bool g_safe_mode_asked = false;

void Mark(const wchar_t* tag) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(tag);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      std::optional<std::wstring> text =
          cds ? ReceivedHandOverText(cds->lpData, static_cast<int64_t>(cds->cbData)) : std::nullopt;
      if (!text) {
        ShowWindow(hwnd, SW_SHOW);
        ActivateWindow(hwnd);
        return 0;
      }
      // The system scan of the handed-over target belongs to the scan page;
      // until it exists the request is recorded.
      const std::wstring target = HandedOverScanTarget(*text);
      if (!target.empty()) {
        errors::SetError(0, target);
        basCoreEngine::WriteErrorLog(L"(Main.HandOver)");
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      ReleaseInstanceMutex();
      TrackSafeExit(false, false);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void InitializeApplication(bool headless) {
  try {
    Mark(L"(w2.a)");
    Mark(L"(w2.b)");
    basHelper2::InitSystemPaths();
    // Command lines from the registry complete bare library names as the
    // system inspection does.
    basHelper2::SetFullPathCompleter(
        [](const std::wstring& file) { return Exporer().MakeFullPath(file); });
    Mark(L"(w2.c)");
    basHelper2::EnableDebugPrivilege(true);
    Mark(L"(w2.i)");
  } catch (...) {
    errors::SetErrorFromCurrentException();
    if (!headless)
      MessageBoxW(nullptr, (L"在初始化的过程中遇到错误，无法继续：" + errors::Current().description).c_str(),
                  GetAppTitle().c_str(), MB_OK | MB_ICONINFORMATION);
    basCoreEngine::WriteErrorLog(L"(Init3)", headless);
  }
}

void TrackSafeExit(bool atStart, bool headless) {
  cINI& ini = SettingsINI();
  ini.SetKey(L"SafeExit");
  if (!atStart) {
    ini.SetValue(L"1");
    return;
  }
  if (Switches().SafeMode || g_safe_mode_asked) return;
  ini.SetDefault(L"1");
  const std::wstring stored = ini.Value();
  ini.SetDefault(L"");
  if (SwitchText(stored)) {
    ini.SetValue(L"0");
    return;
  }
  if (headless) return;
  g_safe_mode_asked = true;
  const std::wstring question = GetAppTitle() +
                                L"检测到您上次运行没有正确关闭。是否采用安全模式启动？\r\n\r\n"
                                L"安全模式将在会自动禁用一些可能导致软件自动关闭的功能。";
  if (MessageBoxW(nullptr, question.c_str(), L"安全模式", MB_YESNO | MB_ICONQUESTION) == IDYES)
    Switches().SafeMode = true;
}

bool HandleSafeStartup() { return false; }

void UninstallProgram() {
  errors::SetError(errors::kInvalidCall, L"uninstall is not available in this build");
  basCoreEngine::WriteErrorLog(L"(Uninstall)", true);
}

void EnsureTypeLibInfoRegistered() {}

void RegisterShieldServer() {
  // Beside Korvanta.exe; quoted, so a program folder with spaces stays one argument.
  const std::wstring server = basHelper2::GetAppFolder() + L"KorvantaShield.exe";
  if (!os::FileExists(server)) return;
  std::wstring line = L"\"" + server + L"\" /REGSERVER";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(server.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void RemoveLegacyService() {}

void ShowStartupWindow() {}

void ShowMainWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"KorvantaMain";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, GetAppTitle().c_str(), WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance,
                              nullptr);
  if (!hwnd) return;
  TagMainWindow(hwnd);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  Mark(L"(Main.Shown)");  // from here a later start finds this instance
}

}  // namespace basDefender::standin

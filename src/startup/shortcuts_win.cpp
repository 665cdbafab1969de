// Shortcut files, the autorun and the shell verbs (Win32).
#include <windows.h>
#include <shellapi.h>

#include "startup/shortcuts.h"
#include "controls/dialogs/timed_message_box.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/shell_link.h"
#include "foundation/special_path.h"
#include "foundation/working_files.h"
#include "startup/app_init.h"
#include "startup/settings_files.h"

namespace basDefender {
namespace {

// The shell-link object is a COM object: the thread's apartment is entered
// for the call (the program does not keep one open) and left again.
class ComApartment {
 public:
  ComApartment() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (entered_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool entered_;
};

// A shortcut to target in a normal window, its icon the target's first one,
// started in the program folder. Raises on failure.
void WriteLink(const std::wstring& linkPath, const std::wstring& target,
               const std::wstring& arguments, const std::wstring& description) {
  if (linkPath.empty()) errors::Raise(errors::kPathNotFound, L"no folder for the shortcut");
  ComApartment apartment;
  cShellLink link;
  link.SetDescription(description);
  link.SetDisplayMode(1);
  link.SetIconFile(target);
  link.SetIconIndex(0);
  link.SetTargetFile(target);
  link.SetWorkingDirectory(basHelper2::GetAppFolder());
  link.SetArguments(arguments);
  link.Save(linkPath);
}

}  // namespace

std::wstring GetShortcutPath(int32_t place) {
  const ShortcutFolderRule rule = ShortcutFolderOf(place);
  if (rule.csidl < 0) return L"";
  const std::wstring folder = cSpecialPath().SpecialFolderLocation(rule.csidl);
  // Without the folder the name alone would land in the current folder.
  if (folder.empty()) return L"";
  return folder + rule.below + L"\\" + kShortcutFileName;
}
std::wstring GetDesktopShortcutPath() { return GetShortcutPath(kPlaceDesktop); }
std::wstring GetQuickLaunchShortcutPath() { return GetShortcutPath(kPlaceQuickLaunch); }
std::wstring GetStartupShortcutPath() { return GetShortcutPath(kPlaceStartupMenu); }

bool CreateShortcut(const std::wstring& description, int32_t place, void* /*owner*/,
                    const std::wstring& arguments) {
  try {
    const std::wstring link = GetShortcutPath(place);
    WriteLink(link, basHelper::GetOwnExePath(), arguments, description);
    // The autorun the user asked for is no change of the system to report.
    working_files::KeepAsWritten(link);
  } catch (...) {
    basCoreEngine::LogCaught(L"(CreateShortcut)");
    const std::wstring text = L"无法在" + ShortcutPlaceWord(place) + L"创建快捷方式";
    MessageBoxW(nullptr, text.c_str(), L"创建快捷方式", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  const std::wstring text = L"快捷方式成功创建在" + ShortcutPlaceWord(place);
  MessageBoxW(nullptr, text.c_str(), L"创建快捷方式", MB_OK | MB_ICONINFORMATION);
  return true;
}

void SetShortcut(bool create, int32_t place, void* owner) {
  if (create) {
    CreateShortcut(kShortcutDescription, place, owner, L"");
    return;
  }
  const std::wstring link = GetShortcutPath(place);
  if (!link.empty()) FileFuncs().DeleteFile(link);
}

void SetAutoRun(bool ask, bool remove, void* owner) {
  const std::wstring link = GetStartupShortcutPath();
  if (!link.empty() && os::FileExists(link)) {
    if (remove) FileFuncs().DeleteFile(link);
    return;
  }
  SettingsINI();
  if (remove) {
    WriteText(L"AutoRun", L"0");
  } else {
    bool consent = true;
    if (ask) {
      consent = false;
      if (ReadNumber(L"ShowAutoRunConfirm", L"0") == 0) {
        const std::wstring text =
            L"您是否需要在Windows启动的时候自动启动卫犀以实时保护您的系统？\r\n\r\n"
            L"将于 \\t 秒后自动确定。";
        // The end of the count-down (0) counts as Yes.
        const int32_t answer =
            modMsgBox::MsgBoxEx(text, static_cast<HWND>(owner), MB_YESNO, L"自动启动", 10);
        consent = answer == IDYES || answer == 0;
      }
      // The question comes once, whatever the answer.
      SettingsINI();
      WriteText(L"ShowAutoRunConfirm", L"1");
    }
    if (consent) {
      WriteText(L"AutoRun", L"1");
      CreateShortcut(kShortcutDescription, kPlaceStartupMenu, owner, kAutoStartSwitch);
    }
  }
  MainSettingsINI().SetDefault(L"");
}

bool CreateProgramFolderShortcuts() {
  try {
    const std::wstring program = GetProgramFilePath();
    const std::wstring folder = basHelper2::GetAppFolder();
    WriteLink(folder + kSafeModeShortcutFileName, program, L"/SafeMode /DebugMode",
              L"以安全模式运行卫犀(Korvanta)");
    // The leading blank is part of the stored arguments.
    WriteLink(folder + kUninstallShortcutFileName, program, L" /Uninstall", L"卸载卫犀(Korvanta)");
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(CreateShortcut)");
    return false;
  }
}

void ExploreFolder(const std::wstring& folder) {
  // A failure shows nothing, as the open verb.
  ShellExecuteW(nullptr, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace basDefender

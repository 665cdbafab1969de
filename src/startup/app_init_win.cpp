/*
 * Carries out the start-up steps on Windows, feeding the portable rules with the system version,
 * file contents and stored settings. InitializeApplication runs its steps in a fixed order under
 * one handler, while theme detection and the manifest step swallow their own exceptions.
 * TrackSafeExit is called at both ends of a run; its two calls are tied together by the "SafeExit"
 * setting and g_marked_running. Safe mode itself is kept in the command-line switches, so those
 * must be parsed before the start call.
 */
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "startup/app_init.h"
#include "controls/frames/flat_border.h"
#include "controls/frames/status_panel.h"
#include "foundation/call_by_name.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/helper2_system.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/shutdown.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "foundation/windows_version.h"
#include "inspection/explorer_settings.h"
#include "startup/command_line.h"
#include "startup/oem_branding.h"
#include "startup/resource_pictures.h"
#include "startup/settings_files.h"

namespace basHelper {
namespace {

// This run wrote "0" at its start (its clean end writes "1").
bool g_marked_running = false;

// Clears the current error first, so one left by an earlier step is not taken for this step's. The
// timing name joins both parts: "(w2.a)" becomes "Init(w2.a)".
void Mark(const wchar_t* tag) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(tag);
  basCoreEngine::TimingStep(std::wstring(L"Init") + tag);
}

}  // namespace

// Each mark comes before its step, so the last one tells where a failure happened: if LoadOEM
// throws, "(w2.f)" is the last mark before "(Init3)", and the privilege and the random seed are
// skipped.
void InitializeApplication(bool headless) {
  try {
    Mark(L"(w2.a)");
    Mark(L"(w2.b)");
    // Must precede DetectThemeActive, which builds the library's path from SystemPaths().
    basHelper2::InitSystemPaths();
    // Command lines from the registry complete bare library names as the
    // system inspection does.
    basHelper2::SetFullPathCompleter(
        [](const std::wstring& file) { return Exporer().MakeFullPath(file); });
    Mark(L"(w2.c)");
    DetectThemeActive();
    Mark(L"(w2.d)");
    PrepareManifest();
    Mark(L"(w2.e)");
    HeaderPicture();
    DonatePicture();
    SplashLogoPicture();
    Mark(L"(w2.f)");
    basOEM::LoadOEM();
    Mark(L"(w2.g)");
    // The banner's rotating logos are read once the settings file is open.
    Mark(L"(w2.h)");
    basHelper2::EnableDebugPrivilege(true);
    Mark(L"(w2.i)");
    // A fixed seed makes rand() repeat the same sequence in every run.
    std::srand(20071108);
  } catch (...) {
    // Has to come before the message box, whose text reads errors::Current().
    errors::SetErrorFromCurrentException();
    if (!headless)
      MessageBoxW(nullptr, (L"在初始化的过程中遇到错误，无法继续：" + errors::Current().description).c_str(),
                  basDefender::GetAppTitle().c_str(), MB_OK | MB_ICONINFORMATION);
    basCoreEngine::WriteErrorLog(L"(Init3)", headless);
  }
}

void DetectThemeActive() {
  bool active = false;
  try {
    if (ThemeStepApplies(cWindowsVersion().MajorVersion()) &&
        os::FileExists(SystemPaths().SystemFolder + L"UxTheme.dll"))
      active = basCallAPIByName::CallAPIByName(L"UxTheme", L"IsThemeActive") > 0;
  } catch (...) {
    active = false;
  }
  // Reached on every path, so an exception above stores false rather than leaving an earlier
  // value.
  SetThemeActive(active);
}

std::wstring GetOwnExePath() { return os::ProgramFilePath(); }

std::wstring GetManifestPath() {
  return basHelper2::GetDataFolder() + L"\\" +
         ManifestFileName(FileFuncs().GetFileName(GetOwnExePath()));
}

bool InitCommonControlClasses() {
  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  icc.dwICC = ICC_USEREX_CLASSES;
  return InitCommonControlsEx(&icc) != FALSE;
}

void PrepareManifest() {
  try {
    const std::wstring path = GetManifestPath();
    if (!ThemeStepApplies(cWindowsVersion().MajorVersion())) {
      FileFuncs().SafeKill(path);
      return;
    }
    InitCommonControlClasses();
    // One byte is enough for the rule. A file that has a size but cannot be read passes 0 and is
    // rewritten, as is one starting with a byte order mark.
    std::optional<os::Bytes> first = os::ReadFile(path, 0, 1);
    if (!ManifestNeedsRewrite(os::FileSize(path), first && !first->empty() ? (*first)[0] : 0))
      return;
    std::optional<std::vector<uint8_t>> text = ProgramResourceBytes(L"MANIFEST", L"CUSTOM");
    // Without the resource, whatever file is there stays as it is.
    if (!text) return;
    FileFuncs().SaveTextToFile(
        path, text::FromAnsi(std::string_view(reinterpret_cast<const char*>(text->data()), text->size())),
        true);
  } catch (...) {
    // The manifest only chooses the look of the controls.
  }
}

void DeleteManifest() {
  const std::wstring path = GetManifestPath();
  if (os::FileExists(path)) FileFuncs().SafeKill(path);
}

// A reference into the shared switches: a later ParseCommandLine replaces the whole set and with
// it a Yes given to the question.
bool& SafeModeFlag() { return basDefender::Switches().SafeMode; }

// After a crash the setting still holds "0". A headless start then returns without setting
// g_marked_running, so its end writes nothing and the next interactive start asks. An interactive
// run writes "1" at its end whatever the answer was.
void TrackSafeExit(bool atStart, bool headless) {
  cINI& ini = basDefender::SettingsINI();
  ini.SetKey(L"SafeExit");
  if (!atStart) {
    // A headless run that found an unclean end leaves it for the next
    // interactive start to ask about.
    if (!headless || g_marked_running) ini.SetValue(L"1");
    return;
  }
  g_marked_running = false;
  // With no marker stored, as on a first start, the run before counts as cleanly ended. The
  // default is emptied again after the read because this INI object is shared.
  ini.SetDefault(L"1");
  const std::wstring stored = ini.Value();
  ini.SetDefault(L"");
  switch (SafeExitAtStart(stored, SafeModeFlag())) {
    case SafeExitStep::kNothing:
      return;
    case SafeExitStep::kWriteRunning:
      ini.SetValue(L"0");
      g_marked_running = true;
      return;
    case SafeExitStep::kAsk:
      if (headless) return;  // nobody could answer
      if (MessageBoxW(nullptr, SafeModeQuestion(basDefender::GetAppTitle()).c_str(), L"安全模式",
                      MB_YESNO | MB_ICONQUESTION) == IDYES)
        SafeModeFlag() = true;
      return;
  }
}

void RebootSystem() { cSystemShutdown().Reboot(); }

void RemoveDesktopIni() {
  const std::wstring ini_path = basHelper2::GetDataFolder() + L"\\Desktop.INI";
  cINI ini;
  ini.SetPath(ini_path);
  ini.SetSection(L".ShellClassInfo");
  ini.SetKey(L"IconFile");
  // Compares whole paths, ignoring case; an icon given by a relative path does not match, and the
  // file stays.
  if (text::EqualsNoCase(ini.Value(), GetOwnExePath())) FileFuncs().SafeKill(ini_path);
}

}  // namespace basHelper

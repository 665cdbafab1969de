/*
 * Turns the command line into one process-wide set of switches. ParseCommandLine() strips the
 * program name with ArgumentsOf, and its overload builds a fresh set, replaces the shared one and
 * then passes values on to the threat list, logging, scan presets and process code. Code that asks
 * Switches() later, such as GetAppTitle, sees changes made after parsing; the scan presets hold
 * copies and do not.
 */
#include "startup/command_line.h"

#include "detection/scan_presets.h"
#include "detection/threat_types_config.h"
#include "detection/user_threat_list.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/program_title.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/process.h"

namespace basDefender {
namespace {

// Finds the flag anywhere in the text, even inside a longer word or a quoted path: "/NoShieldX"
// also sets NoShield. A new switch must therefore not begin with the whole name of an existing
// one.
bool Has(std::wstring_view arguments, std::wstring_view flag) {
  return text::FindNoCase(arguments, flag) != std::wstring_view::npos;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

CommandLineSwitches& Switches() {
  // Built at the first call. Parsing assigns into this same object, so references handed out
  // earlier stay valid and show the new values.
  static CommandLineSwitches switches;
  return switches;
}

// A quoted program name ends at its closing quote, an unquoted one at the first blank: "C:\My
// App\a.exe" in quotes followed by /Scan=x gives /Scan=x. A quote that is never closed takes the
// whole line and leaves no arguments.
std::wstring ArgumentsOf(std::wstring_view line) {
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at < line.size() && line[at] == L'"') {
    size_t close = line.find(L'"', at + 1);
    at = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && !IsBlank(line[at])) ++at;
  }
  while (at < line.size() && IsBlank(line[at])) ++at;
  return std::wstring(line.substr(at));
}

int32_t LenientInt32(std::wstring_view text) {
  // A number too large for 32 bits would overflow; such text counts as no number.
  return basHelper2::ToInt32(basHelper2::Val(text)).value_or(0);
}

void ParseCommandLine(std::wstring_view arguments) {
  // Starts from the defaults, so a second parse keeps nothing of the first.
  CommandLineSwitches s;
  s.CommandLine = std::wstring(arguments);
  // Refers into s, which is moved from below; it must not be used after that.
  const std::wstring& a = s.CommandLine;
  s.AutoStart = Has(a, L"/AutoStart");
  s.NoShield = Has(a, L"/NoShield");
  s.NoNetworkMonitor = Has(a, L"/NoNetworkMonitor");
  s.Uninstall = Has(a, L"/Uninstall");
  s.ForcePHOnly = Has(a, L"/ForcePHOnly");
  s.ForceNoCache = Has(a, L"/ForceNoCache");
  s.NoDavazezDetect = Has(a, L"/NoDavazezDetect");
  s.NoPEStreams = Has(a, L"/NoPEStreams");
  s.NoPEResources = Has(a, L"/NoPEResources");
  s.NoNTFSStreams = Has(a, L"/NoNTFSStreams");
  s.NoHiddenObject = Has(a, L"/NoHiddenObject");
  s.NoSchedule = Has(a, L"/NoSchedule");
  s.DebugMode = Has(a, L"/DebugMode");
  s.DetailLog = Has(a, L"/DetailLog");
  s.SafeMode = Has(a, L"/SafeMode");
  s.NoRecoverInfectedFiles = Has(a, L"/NoRecoverInfectedFiles");
  s.SafeStartup = Has(a, L"/SafeStartup");

  basHelper2::GetCommandLineValue(a, L"/Scan=", s.Scan);
  basHelper2::GetCommandLineValue(a, L"/SaveReport=", s.SaveReport);
  basHelper2::GetCommandLineValue(a, L"/UserDB=", s.UserDB);
  // Set even when no steps follow the "=", which an empty RepairSteps alone could not tell from a
  // missing switch. The "=" also keeps "/RepairReport=" from matching.
  s.Repair = Has(a, L"/Repair=");
  basHelper2::GetCommandLineValue(a, L"/Repair=", s.RepairSteps);
  basHelper2::GetCommandLineValue(a, L"/RepairReport=", s.RepairReport);
  // A bare name means a file of the configuration folder under the program
  // folder, even when the base folder fell back to the temporary folder.
  if (!s.UserDB.empty() && s.UserDB.find(L':') == std::wstring::npos)
    s.UserDB = basHelper2::GetDataFolder() + L"\\KorvantaConfig\\" + s.UserDB;
  std::wstring ph;
  basHelper2::GetCommandLineValue(a, L"/ForcePHValue=", ph);
  if (!ph.empty()) {
    if (auto n = basHelper2::ToInt32(basHelper2::Val(ph))) {
      s.ForcePHValue = *n;
    } else {
      // An out-of-range number is logged, ForcePHValue keeps its default and parsing goes on.
      errors::SetError(errors::kOverflow, L"/ForcePHValue= out of range: " + ph);
      basCoreEngine::WriteErrorLog(L"(Command.Parse)");
    }
  }

  Switches() = std::move(s);
  const CommandLineSwitches& now = Switches();
  // Comes after the path was completed above, so the threat list gets the full path for a bare
  // name.
  basUserThreatDB::SetUserDBOverridePath(now.UserDB);
  basCoreEngine::SetDebugMode(now.DebugMode);
  basCoreEngine::SetDetailLogEnabled(now.DetailLog);
  basCoreEngine::ScanSwitchFlags& presets = basCoreEngine::CommandLineScanSwitches();
  presets.NoPEResources = now.NoPEResources;
  presets.NoPEStreams = now.NoPEStreams;
  presets.NoNTFSStreams = now.NoNTFSStreams;
  presets.NoHiddenObject = now.NoHiddenObject;
  presets.NoDavazezDetect = now.NoDavazezDetect;
  presets.ForcePHOnly = now.ForcePHOnly;
  // Read at each use: the user's choice after an unclean exit turns it on later.
  cProcess::SetSafeModeQuery([] { return Switches().SafeMode; });
}

void ParseCommandLine() { ParseCommandLine(ArgumentsOf(os::CommandLine())); }

std::wstring GetAppTitle() {
  const CommandLineSwitches& s = Switches();
  // Checked at each call, so a Yes to the safe-mode question changes the title from then on.
  if (s.SafeStartup || s.SafeMode) return L"(安全原因随机改变程序名)";
  return kProgramTitle;
}

}  // namespace basDefender

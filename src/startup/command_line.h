// The program's command-line switches: read once at start-up into one
// program-wide record that every subsystem reads. Switches are found anywhere
// in the argument text, without regard to letter case; there is no tokenizing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct CommandLineSwitches {
  std::wstring CommandLine;  // the argument text without the program path
  bool AutoStart = false;
  bool NoShield = false;
  bool NoNetworkMonitor = false;
  bool Uninstall = false;
  bool ForcePHOnly = false;
  bool ForceNoCache = false;
  bool NoDavazezDetect = false;
  bool NoPEStreams = false;
  bool NoPEResources = false;
  bool NoNTFSStreams = false;
  bool NoHiddenObject = false;
  bool NoSchedule = false;
  bool DebugMode = false;
  bool DetailLog = false;
  bool SafeMode = false;
  bool NoRecoverInfectedFiles = false;
  bool SafeStartup = false;
  std::wstring Scan;          // "/Scan="
  std::wstring SaveReport;    // "/SaveReport=": not empty selects the headless scan
  std::wstring UserDB;        // "/UserDB=", completed to a full path
  bool Repair = false;        // "/Repair=" selects the headless system repair
  std::wstring RepairSteps;   // its comma list of steps
  std::wstring RepairReport;  // "/RepairReport=": the repair's report file
  int32_t ForcePHValue = 0;   // "/ForcePHValue=": 0 changes nothing
};

namespace basDefender {

// Older name the scanner's code uses for the same record.
using ProgramSwitches = CommandLineSwitches;

CommandLineSwitches& Switches();

// The argument text of a whole process command line: the program path (quoted
// or up to the first blank) and the blanks after it removed.
std::wstring ArgumentsOf(std::wstring_view process_command_line);

// Fills Switches() from an argument text, and hands the flags that other
// modules keep on their own (debug log, detail log, the scan-field switches of
// the level presets) to them.
void ParseCommandLine(std::wstring_view arguments);
// The same for the running process's own arguments.
void ParseCommandLine();

// The leading number of a text rounded to the nearest 32-bit integer, halves to
// the even neighbour; 0 for text without a number and for a number outside the
// 32-bit range.
int32_t LenientInt32(std::wstring_view text);

// The program title: neutral in safe start and safe mode.
std::wstring GetAppTitle();

}  // namespace basDefender

// The headless system repair: "Korvanta.exe /Repair=<steps> [/RepairReport=<file>]"
// runs the system inspection's repairs (browser settings, file associations,
// the Winsock catalog, the ActiveX kill bit) and read-outs without a window
// and without a question. Each step that writes first saves what it changes
// into a ".reg" backup of its own in the registry backup folder, and does
// nothing when that backup cannot be written; each step's outcome is one line
// of the report (code page 936) and of the log.
//
// The step table, the parsing of the list, the report lines, the exit code and
// the backup text are portable (system_repair.cpp); the steps themselves are
// Win32 (system_repair_win.cpp).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/os.h"
#include "foundation/reg_text.h"

namespace basSystemRepair {

enum class RepairStepKind {
  kBrowser,           // the browser's page settings of the current user to the standard
  kBrowserMachine,    // the same for the computer's settings
  kBrowserFunctions,  // the browser's libraries registered again
  kFileAssociations,  // the 14 standard file types' open commands
  kFileAssociation,   // one of them, named by the argument
  kWinsockCheck,      // the Winsock catalog checked, nothing changed
  kWinsock,           // the Winsock catalog checked and repaired
  kActiveXBlock,      // the kill bit of one class set
  kActiveXAllow,      // the kill bit of one class cleared
  kRemoveLoadPoint,   // one autostart entry or load point removed
  kRemoveNamespace,   // one Winsock namespace provider removed
  kInfo,              // read-outs only
};

// What a step's argument (after ":") must be.
enum class RepairArgument { kNone, kClassId, kFileType, kLoadPoint, kName };

// One row of the step table.
struct RepairStepInfo {
  std::wstring_view name;  // as written on the command line (case ignored)
  RepairStepKind kind;
  RepairArgument argument;
};

// The steps in the order the usage text lists them.
const std::vector<RepairStepInfo>& RepairSteps();

// One step of a parsed list.
struct RepairStep {
  RepairStepKind kind = RepairStepKind::kInfo;
  std::wstring name;           // the table's name
  std::wstring argument;       // a class identifier as given, the table's file type,
                               // "<type>:<name>" of a load point, or a name
  int32_t loadPointType = -1;  // kRemoveLoadPoint: the location code
  std::wstring loadPointName;  // its value or key name; an item of a comma list
  std::wstring Label() const { return argument.empty() ? name : name + L":" + argument; }
};

// A comma list of steps ("browser,activex-block:{...},info"); blanks around
// the items are ignored. The whole list is refused (false, error says why)
// when it is empty or any item is unknown, lacks its argument, has one it
// does not take, or names no class identifier or standard file type.
bool ParseRepairSteps(std::wstring_view list, std::vector<RepairStep>& steps, std::wstring& error);

// The load points remove-load-point takes: the run keys (0 to 10), the items
// of the comma lists (11, 15 to 17) and the other load points (23 to 37).
// Not the Winlogon shell and its kin (12 to 14: no removal of them leaves a
// working log-on) nor the Startup folders (18, 19: files, which the threat
// actions remove through quarantine).
bool IsRemovableLoadPoint(int32_t type);
// The comma lists, whose entries are named by their item.
bool IsCommaListLoadPoint(int32_t type);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in hexadecimal digits.
bool IsClassIdentifier(std::wstring_view text);

// The usage text that a refused list is logged with.
std::wstring RepairUsage();

enum class RepairOutcome { kDone, kNothingToDo, kProblemsFound, kFailed };

struct RepairResult {
  std::wstring step;  // the step as listed
  RepairOutcome outcome = RepairOutcome::kFailed;
  std::wstring detail;
  std::wstring backup;  // the backup file written before the change; empty: none
};

// "done", "nothing to do", "problems found", "failed".
std::wstring_view RepairOutcomeText(RepairOutcome outcome);
// "<step>: <outcome>[ - <detail>][ (backup: <file>)]", control characters
// shown escaped so that no value read from the system can forge a line.
std::wstring RepairReportLine(const RepairResult& result);
// A read-out line of the info step: "info/<section>: <text>", escaped alike.
std::wstring RepairInfoLine(std::wstring_view section, std::wstring_view text);

// Whether two open commands run the same: their arguments, split at blanks
// outside quotes and taken without the quotes, equal but for letter case
// ("%SystemRoot%\system32\NOTEPAD.EXE %1" and
// "\"%SystemRoot%\system32\notepad.exe\" \"%1\"").
bool SameOpenCommand(std::wstring_view a, std::wstring_view b);

// The name a read-out gives a load point's type: its display name, or one of
// the repair's own for the types that have none (KnownDLLs, print monitors).
std::wstring LoadPointTypeName(int32_t type);

// The exit code of a run: kExitDone when every step was done or had nothing
// to do, kExitRepairFailed when one failed, else kExitRepairProblems when a
// check found problems it did not mend.
int RepairExitCode(const std::vector<RepairResult>& results);

// --- Backups ---

// One registry value as it stands before a step changes it; no value: it does
// not exist, and an import of the backup deletes what the step wrote there.
struct BackupValue {
  RegistryClass root = 0;
  std::wstring key;
  std::wstring name;  // empty: the key's default value
  std::optional<regtext::RawValue> value;
};

// The REGEDIT4 text that puts the values back (consecutive values of one key
// under one key line; a missing value as `"name"=-`). Nothing, with the reason
// in error, when a key or value cannot be written so that an import restores
// it exactly.
std::optional<std::wstring> RepairBackupText(const std::vector<BackupValue>& values,
                                             std::wstring& error);

// <folder><date>\卫犀修复@<date and time>-<step>.reg, every character a file
// name cannot hold as "-" (":" in the time as "_"); empty when the folder is.
std::wstring RepairBackupFileName(const std::wstring& folder, const os::LocalTime& now,
                                  std::wstring_view step);

// The values the browser repair writes, with the text (or number) each gets;
// current_user chooses the user's or the computer's settings.
struct BrowserRepairValue {
  RegistryClass root = 0;
  std::wstring key;
  std::wstring name;
  std::optional<std::wstring> text;  // REG_SZ
  int32_t number = 0;                // REG_DWORD when there is no text
};
std::vector<BrowserRepairValue> BrowserRepairValues(bool current_user);
// Whether a stored value is exactly what the repair writes.
bool IsRepairedValue(const BrowserRepairValue& wanted, const regtext::RawValue& stored);

#ifdef _WIN32
// Runs the steps of the list in their order and writes the report (a name
// without ":" lies in the configuration folder; none: the log only). A
// refused list or a report that cannot be written does nothing. Returns the
// process's exit code.
int RunRepair(std::wstring_view steps, const std::wstring& reportFile,
              const std::wstring& backupFolder);
#endif

}  // namespace basSystemRepair

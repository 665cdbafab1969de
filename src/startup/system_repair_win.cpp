// The steps of the headless system repair over the system inspection's
// classes; see system_repair.h.
#include <windows.h>

#include <functional>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "foundation/registry_win.h"
#include "foundation/text_codec.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "inspection/file_association.h"
#include "inspection/lsp_control.h"
#include "startup/headless_report.h"
#include "startup/program_entry.h"
#include "startup/system_repair.h"

namespace basSystemRepair {
namespace {

// Prefix that LogLine puts before each line of the run; RunRepair also passes it to LogCaught when
// a step throws.
constexpr wchar_t kTag[] = L"(Repair)";

// Clears the current error before it writes, so a caller that wants the text of errors::Current()
// must take it before logging. RunRepair does so: it copies the description into the result first
// and logs the report line afterwards.
void LogLine(const std::wstring& line) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(std::wstring(kTag) + line, true);
}

// Base of the three helpers below. The step field stays empty here; RunRepair fills it with the
// label once the step has returned.
RepairResult Outcome(RepairOutcome outcome, std::wstring detail, std::wstring backup) {
  RepairResult r;
  r.outcome = outcome;
  r.detail = std::move(detail);
  r.backup = std::move(backup);
  return r;
}
// Pass the backup when its file is already written: the report line then names it although the
// step failed, and a half-made change can still be undone by hand.
RepairResult Failed(std::wstring detail, std::wstring backup = {}) {
  return Outcome(RepairOutcome::kFailed, std::move(detail), std::move(backup));
}
// Takes no backup, because the steps return this before they ask for a backup file.
RepairResult Nothing(std::wstring detail) {
  return Outcome(RepairOutcome::kNothingToDo, std::move(detail), {});
}
RepairResult Done(std::wstring detail, std::wstring backup) {
  return Outcome(RepairOutcome::kDone, std::move(detail), std::move(backup));
}

// The three states lead to different backups: a present value is saved as it stands, an absent one
// becomes an entry without a value, which an import deletes, and an unreadable one stops the step
// before it writes.
enum class ReadState { kPresent, kAbsent, kUnreadable };

// A value as stored; a missing key or value is absent, any other failure
// leaves it unreadable (and then nothing may be changed).
ReadState ReadValue(RegistryClass root, const std::wstring& key, const std::wstring& name,
                    regtext::RawValue& out, std::wstring& why) {
  win::RegKey k;
  LONG rc = regwin::OpenKey(root, regwin::TrimKeyPath(key), KEY_QUERY_VALUE, k);
  if (rc == ERROR_SUCCESS) rc = regwin::ReadRaw(k.get(), name, out);
  if (rc == ERROR_SUCCESS) return ReadState::kPresent;
  // Both calls above end here with the same code, so a missing key and a missing value count
  // alike. Any other code, such as access denied, must not pass for absent, or the backup would
  // delete a value that does exist.
  if (rc == ERROR_FILE_NOT_FOUND) return ReadState::kAbsent;
  why = regwin::SystemMessage(static_cast<DWORD>(rc)) + L" " + key + L"\\" + name;
  return ReadState::kUnreadable;
}

// Carries out the steps of one run. A single object serves the whole list, as the read-out lines
// gather in it until RunRepair fetches them. The steps that write follow one pattern: look at the
// present state, return early if nothing needs doing, get the backup, make the change, then read
// the system again and judge the outcome by that.
class Run {
 public:
  explicit Run(std::wstring backupFolder) : folder_(std::move(backupFolder)) {}

  // Kinds that differ only in scope or direction share one method and a flag: true means the
  // current user for Browser, repair for Winsock and block for ActiveX.
  RepairResult Step(const RepairStep& step) {
    switch (step.kind) {
      case RepairStepKind::kBrowser:
        return Browser(step, true);
      case RepairStepKind::kBrowserMachine:
        return Browser(step, false);
      case RepairStepKind::kBrowserFunctions:
        return BrowserFunctions(step);
      case RepairStepKind::kFileAssociations:
        return FileAssociations(step, L"");
      case RepairStepKind::kFileAssociation:
        return FileAssociations(step, step.argument);
      case RepairStepKind::kWinsockCheck:
        return Winsock(step, false);
      case RepairStepKind::kWinsock:
        return Winsock(step, true);
      case RepairStepKind::kActiveXBlock:
        return ActiveX(step, true);
      case RepairStepKind::kActiveXAllow:
        return ActiveX(step, false);
      case RepairStepKind::kRemoveLoadPoint:
        return RemoveLoadPoint(step);
      case RepairStepKind::kRemoveNamespace:
        return RemoveNamespace(step);
      case RepairStepKind::kInfo:
        return Info();
    }
    // The switch has no default, so a compiler can warn about a kind that was added but not
    // handled. This line is reached only with a value outside the enumeration.
    return Failed(L"unknown step");
  }

  // To be read after the last step. An info step listed twice adds its lines twice.
  const std::vector<std::wstring>& InfoLines() const { return info_; }

 private:
  // A new backup file of the step in the day's folder; empty (why says
  // why) when the folder cannot be made.
  std::wstring NewBackupFile(const RepairStep& step, std::wstring& why) {
    // The label includes the argument, so two activex-block steps for different classes get
    // different names even within the same second.
    const std::wstring name = RepairBackupFileName(folder_, os::Now(), step.Label());
    if (name.empty()) {
      why = L"no registry backup folder is set";
      return {};
    }
    // Cuts the name after its last backslash, which leaves the day's folder with the backslash
    // still on it.
    const std::wstring day = name.substr(0, name.find_last_of(L'\\') + 1);
    // A false from MakePath counts as a failure only if the folder is not there either.
    if (!FileFuncs().MakePath(day) && !FileFuncs().DoesFolderExist(day)) {
      why = L"the backup folder cannot be made: " + day;
      return {};
    }
    // A step listed twice within one second gets a file of its own.
    std::wstring file = name;
    // The last 4 characters are ".reg", so "x.reg" is followed by "x-2.reg", then "x-3.reg". The
    // name is only looked up and not reserved: the file has to be written before the next name is
    // asked for.
    for (int n = 2; FileFuncs().DoesFileExist(file); ++n)
      file = name.substr(0, name.size() - 4) + L"-" + std::to_wstring(n) + L".reg";
    return file;
  }

  // Writes the values' backup into a new file; false (why) when it was not written whole.
  bool WriteBackup(const RepairStep& step, const std::vector<BackupValue>& values,
                   std::wstring& file, std::wstring& why) {
    file = NewBackupFile(step, why);
    if (file.empty()) return false;
    // The text is built completely before the file is touched, so a value that cannot be expressed
    // leaves no partial backup behind.
    auto body = RepairBackupText(values, why);
    if (!body) return false;
    // REGEDIT4 files are read in the ANSI code page, unlike the later Unicode format, hence the
    // conversion.
    const std::string bytes = text::ToAnsi(*body);
    if (!os::WriteFileReplacing(file, bytes.data(), bytes.size())) {
      why = L"the backup was not written: " + file;
      file.clear();
      return false;
    }
    return true;
  }

  // Takes all values before the first write and compares them again after it. If a single value
  // differs, FixIEDefault runs for the whole set, so the backup has to cover the whole set too.
  RepairResult Browser(const RepairStep& step, bool currentUser) {
    const std::vector<BrowserRepairValue> wanted = BrowserRepairValues(currentUser);
    std::vector<BackupValue> before;
    bool repaired = true;
    std::wstring why;
    for (const BrowserRepairValue& w : wanted) {
      BackupValue b{w.root, w.key, w.name, std::nullopt};
      regtext::RawValue raw;
      const ReadState state = ReadValue(w.root, w.key, w.name, raw, why);
      if (state == ReadState::kUnreadable) return Failed(why);
      if (state == ReadState::kPresent) b.value = raw;
      // An absent value counts as not repaired, and the test of b.value must stand before it is
      // dereferenced. The loop goes on after a difference because the backup needs the remaining
      // values as well.
      repaired = repaired && b.value && IsRepairedValue(w, *b.value);
      before.push_back(std::move(b));
    }
    if (repaired) return Nothing(L"the browser settings are the standard ones");
    std::wstring backup;
    if (!WriteBackup(step, before, backup, why)) return Failed(why);
    cExporer explorer;
    explorer.FixIEDefault(currentUser);
    // FixIEDefault answers nothing: what it should have written is read back.
    std::wstring wrong;
    // An unreadable value is listed as wrong just like a missing one: success is claimed only for
    // what could be read and matched.
    for (const BrowserRepairValue& w : wanted) {
      regtext::RawValue raw;
      std::wstring ignored;
      if (ReadValue(w.root, w.key, w.name, raw, ignored) != ReadState::kPresent ||
          !IsRepairedValue(w, raw))
        wrong += (wrong.empty() ? L"" : L", ") + w.name;
    }
    if (!wrong.empty()) return Failed(L"not written as the standard: " + wrong, backup);
    return Done(std::to_wstring(wanted.size()) + L" browser values set to the standard", backup);
  }

  RepairResult BrowserFunctions(const RepairStep& step) {
    // The libraries' own registration writes wherever they choose under the
    // computer's classes: the backup is that whole tree.
    std::wstring why;
    // Here the registry class writes the file, so only a free name is fetched instead of calling
    // WriteBackup.
    const std::wstring backup = NewBackupFile(step, why);
    if (backup.empty()) return Failed(why);
    cRegistry r;
    if (!r.BackupRegistry(kHkeyLocalMachine, L"Software\\Classes", L"", true, true, backup, false))
      return Failed(L"the backup of HKEY_LOCAL_MACHINE\\Software\\Classes was not written: " +
                    errors::Current().description);
    cExporer explorer;
    explorer.FixIEFunctions();
    // The automation marshaller is oleaut32's own class: its registration
    // shows the libraries were registered.
    regtext::RawValue raw;
    // The empty value name asks for the key's default value, where a class keeps the path of its
    // library.
    if (ReadValue(kHkeyClassesRoot,
                  L"CLSID\\{00020424-0000-0000-C000-000000000046}\\InprocServer32", L"", raw,
                  why) != ReadState::kPresent)
      return Failed(L"the automation marshaller is not registered afterwards", backup);
    return Done(L"the browser's libraries registered again", backup);
  }

  // An empty "only" means all types of the table, otherwise just the one named. The three loops
  // must apply the same filter, or a single-type step would change or report types it was not
  // asked about.
  RepairResult FileAssociations(const RepairStep& step, const std::wstring& only) {
    cFileAssociations associations;
    FileAssociationList table = associations.LoadFileAssociations();
    std::vector<BackupValue> before;
    std::wstring differing;
    std::wstring why;
    // Types that are already standard go into the backup too; importing it merely writes them back
    // as they were.
    for (const auto& record : table) {
      if (!only.empty() && record->strFileType != only) continue;
      BackupValue b{kHkeyClassesRoot, basFileAssociation::CommandKey(*record, false), L"",
                    std::nullopt};
      regtext::RawValue raw;
      const ReadState state = ReadValue(b.root, b.key, b.name, raw, why);
      if (state == ReadState::kUnreadable) return Failed(why);
      if (state == ReadState::kPresent) b.value = raw;
      before.push_back(std::move(b));
      // strValue is the command found, strShellOpenDefaultValue the standard one. SameOpenCommand
      // ignores quotes and letter case, so a command that differs only in these is left alone.
      if (!SameOpenCommand(record->strValue, record->strShellOpenDefaultValue))
        differing += (differing.empty() ? L"" : L", ") + record->strFileType;
    }
    if (differing.empty()) return Nothing(L"the open commands are the standard ones");
    std::wstring backup;
    if (!WriteBackup(step, before, backup, why)) return Failed(why);
    // Only the commands that differ are written (SetAllDefaultFileAssociations
    // writes all 14: an empty open command for shortcuts where there was
    // none). Our backup, written whole before, also records the commands that
    // were missing; the member's own would not.
    for (const auto& record : table) {
      if (!only.empty() && record->strFileType != only) continue;
      if (!SameOpenCommand(record->strValue, record->strShellOpenDefaultValue))
        associations.SetDefaultFileAssociation(record->strFileType, L"");
    }
    std::wstring wrong;
    // Loads the table afresh, because the one above still holds the commands from before the
    // change.
    for (const auto& record : associations.LoadFileAssociations()) {
      if (!only.empty() && record->strFileType != only) continue;
      if (!SameOpenCommand(record->strValue, record->strShellOpenDefaultValue))
        wrong += (wrong.empty() ? L"" : L", ") + record->strFileType;
    }
    if (!wrong.empty()) return Failed(L"still not the standard: " + wrong, backup);
    return Done(L"standard open command restored for " + differing, backup);
  }

  // Words for the codes of DetectAndFixLSP that are neither "no damage" nor "damaged". They end
  // the step as failed, before any backup or repair.
  static std::wstring CatalogProblem(int32_t code) {
    switch (code) {
      case cLSPControl::kNoParameters:
        return L"the Winsock Parameters key is missing";
      case cLSPControl::kNoCatalogName:
        return L"the current catalog names are missing";
      case cLSPControl::kNoNamespaceEntries:
        return L"the namespace catalog has no entries";
      case cLSPControl::kNoProtocolEntries:
        return L"the protocol catalog has no entries";
      default:
        return L"the catalog check failed (" + std::to_wstring(code) + L")";
    }
  }

  static std::wstring DumpText(const cLSPControl& control) {
    std::wstring out;
    for (const cLSPItem& item : control.DumpList()) out += (out.empty() ? L"" : L", ") + item.Path;
    return out;
  }

  // Checks first in both modes and calls the repairing mode only when the check reports damage.
  // Thus winsock-check never gets as far as a backup name.
  RepairResult Winsock(const RepairStep& step, bool repair) {
    cLSPControl control;
    int32_t problems = 0;
    const int32_t check = control.DetectAndFixLSP(cLSPControl::kCheck, L"", problems);
    // The same finding gives two outcomes: the check has done its work, while the repair had
    // nothing to do. Neither makes the run's exit code a failure.
    if (check == cLSPControl::kNoDamage)
      return repair ? Nothing(L"no damage found") : Done(L"no damage found", {});
    if (check != cLSPControl::kDamaged) return Failed(CatalogProblem(check));
    // Put together before the repair, because the second call is handed the same counter; the
    // report keeps the number the check found.
    std::wstring found = std::to_wstring(problems) + L" problems";
    if (!control.DumpList().empty()) found += L"; missing providers: " + DumpText(control);
    if (!repair) return Outcome(RepairOutcome::kProblemsFound, found, {});
    std::wstring why;
    const std::wstring backup = NewBackupFile(step, why);
    if (backup.empty()) return Failed(found + L"; " + why);
    // The member writes the catalog's backup itself and deletes nothing without it.
    const int32_t result = control.DetectAndFixLSP(cLSPControl::kCheckAndRepair, backup, problems);
    // NewBackupFile returned a name no file had, so a file found there now was written by this
    // call. This is how the step learns whether a backup exists.
    const std::wstring written = FileFuncs().DoesFileExist(backup) ? backup : std::wstring();
    if (result == cLSPControl::kRepaired) return Done(found + L", repaired", written);
    if (result == cLSPControl::kNothingToRepair)
      return Outcome(RepairOutcome::kProblemsFound, found + L"; none could be repaired", written);
    if (result == cLSPControl::kFailed && written.empty())
      return Failed(found + L"; the catalog backup was not written, nothing changed");
    return Failed(found + L"; the repair failed (" + std::to_wstring(result) + L")", written);
  }

  // The namespace provider named by its display name or its path as listed.
  static std::optional<cLSPInfo> FindNamespace(const cLSPControl& control,
                                               const std::wstring& name) {
    // Returns a copy of the first match in catalog order. Either the name or the path may be
    // given, as the info step prints both.
    for (const cLSPInfo& i : control.Namespaces())
      if (text::EqualsNoCase(i.ProtocolName, name) || text::EqualsNoCase(i.ProviderPath, name))
        return i;
    return std::nullopt;
  }

  RepairResult RemoveNamespace(const RepairStep& step) {
    cLSPControl control;
    if (!control.EnumLSPNamespaces()) return Failed(L"the namespace catalog cannot be read");
    const std::optional<cLSPInfo> info = FindNamespace(control, step.argument);
    if (!info) return Nothing(L"no such namespace provider");
    // Without the system's own providers no name would resolve.
    if (IsSystemLSP(*info))
      return Failed(L"a provider of the system itself is not removed: " + info->ProviderPath);
    std::wstring why;
    const std::wstring backup = NewBackupFile(step, why);
    if (backup.empty()) return Failed(why);
    // Every entry of that provider file goes; the member backs up the catalog first.
    const int32_t result = control.DeleteNamespace(*info, backup);
    const std::wstring written = FileFuncs().DoesFileExist(backup) ? backup : std::wstring();
    cLSPControl after;
    // A second object reads the catalog again. If that read fails, the provider does not count as
    // gone, so the step cannot report a removal it did not see.
    const bool gone = after.EnumLSPNamespaces() && !FindNamespace(after, step.argument);
    if (result == cLSPControl::kRepaired && gone)
      return Done(L"namespace provider removed: " + info->ProviderPath, written);
    // Reached when the member did not report success or the provider is still listed. The missing
    // file is looked at first, as it explains why nothing was removed.
    if (written.empty()) return Failed(L"the catalog backup was not written, nothing changed");
    return Failed(L"the provider is still listed (" + std::to_wstring(result) + L")", written);
  }

  // The flag is the wanted state, so one comparison serves both directions: with block true, a
  // class whose bit is set returns "already blocked"; with false, a class without it returns "not
  // blocked".
  RepairResult ActiveX(const RepairStep& step, bool block) {
    cExporer explorer;
    if (explorer.IsActiveXImmued(step.argument) == block)
      return Nothing(block ? L"already blocked" : L"not blocked");
    // The whole flags value is saved, not just the kill bit, so an import also brings back other
    // bits stored in it.
    BackupValue b{kHkeyLocalMachine, cRegistryCommon::ActiveXCompatibility() + step.argument,
                  cExporer::ActiveXCompatibilityFlags(), std::nullopt};
    regtext::RawValue raw;
    std::wstring why;
    const ReadState state = ReadValue(b.root, b.key, b.name, raw, why);
    if (state == ReadState::kUnreadable) return Failed(why);
    if (state == ReadState::kPresent) b.value = raw;
    std::wstring backup;
    if (!WriteBackup(step, {b}, backup, why)) return Failed(why);
    explorer.ImmueActiveX(step.argument, block);
    if (explorer.IsActiveXImmued(step.argument) != block)
      return Failed(L"the kill bit reads back unchanged", backup);
    return Done(block ? L"kill bit set" : L"kill bit cleared", backup);
  }

  // The entries of one location, as the system scan lists them.
  static AutoStartupList LoadLocation(cSystemAutoStartup& startup, int32_t type) {
    AutoStartupList list;
    // The order of the tests matters. Single codes come before the range up to
    // kStartupLSASecurity, which would otherwise take those below it. This first branch loads many
    // locations at once, so callers must filter the list by type, as Listed does.
    if (type <= kStartupAllUsersFolder) {
      startup.LoadAutoStartups(list);
    } else if (type == kStartupKnownDlls) {
      startup.LoadKnownDlls(list);
    } else if (type == kStartupWinlogonNotify) {
      startup.LoadWinlogonNotifies(list);
    } else if (type == kStartupPrintMonitor) {
      startup.LoadPrintMonitors(list);
    } else if (type <= kStartupLSASecurity) {
      startup.LoadLSAs(type, list);
    } else {
      int32_t t = type;
      startup.LoadExplorers(t, list);
    }
    return list;
  }

  // The entry's name as stored (the case the backup must keep); empty when
  // the location lists no such entry.
  static std::wstring Listed(const AutoStartupList& list, const RepairStep& step) {
    for (const auto& e : list) {
      if (!e || e->udeAutoStartupType != step.loadPointType) continue;
      // In a comma list several entries share one registry value, so the item itself, without
      // blanks, is the name; elsewhere it is the key or value name.
      const std::wstring name = IsCommaListLoadPoint(step.loadPointType)
                                    ? cSystemAutoStartup::TrimBlanks(e->strValue)
                                    : e->strKey;
      // An empty name is passed over, since an empty return already means "not listed".
      if (!name.empty() && text::EqualsNoCase(name, step.loadPointName)) return name;
    }
    return {};
  }

  // Lists the location, calls the remover for its type and lists it again; that second listing
  // decides the outcome. Comma lists are sorted out before the ranges because their remover takes
  // the item as its last argument and no name.
  RepairResult RemoveLoadPoint(const RepairStep& step) {
    cSystemAutoStartup startup;
    const int32_t type = step.loadPointType;
    const std::wstring name = Listed(LoadLocation(startup, type), step);
    if (name.empty()) return Nothing(L"no such entry");
    std::wstring why;
    const std::wstring backup = NewBackupFile(step, why);
    if (backup.empty()) return Failed(why);
    // Each remover writes its own backup first and removes nothing without it.
    if (IsCommaListLoadPoint(type))
      startup.RemoveAutoStartupAndBackup(type, L"", backup, name);
    else if (type <= kStartupDefaultRunOnce)
      startup.RemoveAutoStartupAndBackup(type, name, backup, L"");
    else if (type == kStartupKnownDlls)
      startup.DeleteKnownDll(name, backup);
    else if (type == kStartupWinlogonNotify)
      startup.DeleteWinlogonNotify(name, backup);
    else if (type == kStartupPrintMonitor)
      startup.DeletePrintMonitor(name, backup);
    else if (type <= kStartupLSASecurity)
      startup.DeleteLSA(type, name, backup);
    else
      startup.DeleteExplorer(type, name, backup);
    const std::wstring written = FileFuncs().DoesFileExist(backup) ? backup : std::wstring();
    // The removers' own answers are not used. An entry still listed without a backup file means
    // the remover stopped before changing anything; with a file, the removal itself did not work.
    if (!Listed(LoadLocation(startup, type), step).empty())
      return Failed(written.empty() ? L"the backup was not written, nothing changed"
                                    : L"the entry is still listed",
                    written);
    // The entry is gone but cannot be restored from a file, so this counts as a failure and shows
    // in the exit code.
    if (written.empty()) return Failed(L"removed, but no backup was written");
    return Done(LoadPointTypeName(type) + L" entry removed", written);
  }

  // Lines go through RepairInfoLine, as names and paths read from the system may hold control
  // characters that would break up the report.
  void AddInfo(std::wstring_view section, std::wstring_view text) {
    info_.push_back(RepairInfoLine(section, text));
  }

  void AddLoadPoints(const AutoStartupList& list) {
    for (const auto& e : list) {
      if (!e) continue;
      // Gives "<code> <type name>: [<section> ]<name> = <value>[ <arguments>]". The code is the
      // number that RepairStep::loadPointType holds for the same location.
      std::wstring line = std::to_wstring(e->udeAutoStartupType) + L" " +
                          LoadPointTypeName(e->udeAutoStartupType) + L": ";
      if (!e->strSection.empty()) line += e->strSection + L" ";
      line += e->strKey + L" = " + e->strValue;
      if (!e->strArguments.empty()) line += L" " + e->strArguments;
      AddInfo(L"load-point", line);
    }
  }

  // Collects its findings as lines and returns done even when something differs or a catalog
  // cannot be read; those facts appear in the text and do not alter the exit code.
  RepairResult Info() {
    cExporer explorer;
    const std::wstring version = explorer.IEVersion();
    AddInfo(L"browser", L"version " + (version.empty() ? std::wstring(L"(none)") : version) +
                            L", installed " + (explorer.IEInstalled() ? L"yes" : L"no"));

    cFileAssociations associations;
    std::vector<std::wstring> types;
    for (const auto& record : associations.NormalFileAssociations())
      types.push_back(record->strFileType);
    int32_t differing = 0;
    for (const auto& record : associations.LoadFileAssociationsEx2(types, false)) {
      // The standard command is looked up by file type in the table of normal associations;
      // without a match it stays empty and is compared as such.
      std::wstring standard;
      for (const auto& t : associations.NormalFileAssociations())
        if (t->strFileType == record->strFileType) standard = t->strShellOpenDefaultValue;
      if (SameOpenCommand(record->strValue, standard)) continue;
      ++differing;
      AddInfo(L"file-association", record->strFileType + L" = " +
                                       (record->strValue.empty() ? L"(none)" : record->strValue) +
                                       L"; standard: " + standard);
    }

    cLSPControl control;
    if (control.EnumLSPNamespaces()) {
      for (const cLSPInfo& i : control.Namespaces())
        AddInfo(L"winsock-namespace", i.ProtocolName + L" = " + i.ProviderPath);
    } else {
      AddInfo(L"winsock-namespace", L"(the namespace catalog cannot be read)");
    }
    if (control.EnumLSPProtocolsEx()) {
      for (const cLSPInfo& i : control.Protocols())
        AddInfo(L"winsock-protocol", i.ProtocolName + L" = " + i.ProviderPath);
    } else {
      AddInfo(L"winsock-protocol", L"(the protocol catalog cannot be read)");
    }

    cSystemAutoStartup startup;
    AutoStartupList list;
    startup.LoadAutoStartups(list);
    AddLoadPoints(list);
    // These loaders report success, so a location that cannot be read is left out of the read-out
    // without stopping the others. Each gets a list of its own, which keeps entries from being
    // printed twice.
    const std::function<bool(AutoStartupList&)> loaders[] = {
        [&](AutoStartupList& l) { return startup.LoadKnownDlls(l); },
        [&](AutoStartupList& l) { return startup.LoadWinlogonNotifies(l); },
        [&](AutoStartupList& l) { return startup.LoadPrintMonitors(l); },
        [&](AutoStartupList& l) { return startup.LoadLSAs(kStartupSecurityProviders, l); },
        [&](AutoStartupList& l) { return startup.LoadLSAs(kStartupLSAAuthentication, l); },
        [&](AutoStartupList& l) { return startup.LoadLSAs(kStartupLSANotification, l); },
        [&](AutoStartupList& l) { return startup.LoadLSAs(kStartupLSASecurity, l); },
    };
    for (const auto& load : loaders) {
      AutoStartupList l;
      if (load(l)) AddLoadPoints(l);
    }
    for (int32_t type = kStartupShellServiceObjectDelayLoad; type <= kStartupColumnHandler;
         ++type) {
      AutoStartupList l;
      // The loader gets a copy, so the loop counter stays intact whatever the call does with its
      // argument.
      int32_t t = type;
      if (startup.LoadExplorers(t, l)) AddLoadPoints(l);
    }
    return Done(std::to_wstring(differing) + L" file associations differ from the standard", {});
  }

  // When empty, each step that needs a backup fails before changing anything; info and
  // winsock-check still work.
  std::wstring folder_;
  std::vector<std::wstring> info_;
};

}  // namespace

// Order matters here: the list is parsed, the report path judged and the report's head written
// before the first step runs. From then on steps run one by one, and a failure in one does not
// stop those after it.
int RunRepair(std::wstring_view list, const std::wstring& reportFile,
              const std::wstring& backupFolder) {
  std::vector<RepairStep> steps;
  std::wstring error;
  // One bad item refuses the whole list, so no step runs on the strength of a half-understood
  // command line.
  if (!ParseRepairSteps(list, steps, error)) {
    LogLine(L"refused, nothing done: " + error + L". " + RepairUsage());
    return basDefender::kExitRepairRefused;
  }
  const std::wstring report =
      reportFile.empty() ? std::wstring() : basDefender::ResolveReportPath(reportFile);
  // An empty text means the path is accepted; otherwise it is the reason, which goes to the log.
  const std::wstring refusal = report.empty() ? std::wstring() : basDefender::ReportPathRefusal(report);
  if (!refusal.empty()) {
    LogLine(refusal + L", nothing done");
    return basDefender::kExitRepairRefused;
  }
  const std::wstring head = basDefender::kRepairReportHead + os::GeneralDateText(os::Now());
  // The report is made before any step: a run whose outcome could not be
  // written changes nothing.
  if (!report.empty() && !FileFuncs().SaveTextToFile(report, head, true)) {
    LogLine(L"the report cannot be written, nothing done: " + report);
    return basDefender::kExitRepairFailed;
  }
  LogLine(head + L": " + std::wstring(list));
  Run run(backupFolder);
  std::vector<RepairResult> results;
  // Grows into the complete report, head included, and is saved in one piece at the end.
  std::wstring text = head + L"\r\n";
  for (const RepairStep& step : steps) {
    RepairResult r;
    // An exception ends only its own step. It becomes a failed result, so the exit code shows it,
    // and the next step still runs.
    try {
      r = run.Step(step);
    } catch (...) {
      basCoreEngine::LogCaught(kTag, true);
      r = Failed(L"error: " + errors::Current().description);
    }
    r.step = step.Label();
    // Built before the result is moved into the list, as r may not be read after that.
    const std::wstring line = RepairReportLine(r);
    LogLine(line);
    results.push_back(std::move(r));
    text += line + L"\r\n";
  }
  for (const std::wstring& line : run.InfoLines()) text += line + L"\r\n";
  // Example: one step done and one with problems found gives kExitRepairProblems; if a third one
  // failed, it is kExitRepairFailed.
  const int code = RepairExitCode(results);
  text += L"Exit code: " + std::to_wstring(code);
  // The steps have already run by now. If this save fails, their outcomes are still in the log,
  // and the run returns the failure code whatever the steps achieved.
  if (!report.empty() && !FileFuncs().SaveTextToFile(report, text, true)) {
    LogLine(L"the report was not written: " + report);
    return basDefender::kExitRepairFailed;
  }
  return code;
}

}  // namespace basSystemRepair

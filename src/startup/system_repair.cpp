/*
 * Turns the text of a repair request into checked steps, and turns results and saved values into
 * report lines, an exit code and registry backup text. ParseRepairSteps looks each item up in the
 * table of RepairSteps, whose argument kind picks the check it must pass; RepairUsage lists the
 * same table. SameOpenCommand, BrowserRepairValues and IsRepairedValue serve to compare what is
 * stored with what is wanted. The only state kept between calls is the constant step table.
 */
#include "startup/system_repair.h"

#include "actions/related_cleanup.h"
#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "inspection/file_association.h"
#include "scanner/road/threat_scanner.h"
#include "startup/program_entry.h"

namespace basSystemRepair {
namespace {

// Cuts blanks and tabs only, so a line break stays in the text. Text of nothing but blanks gives
// an empty string, because the front index stops at the end.
std::wstring Trimmed(std::wstring_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == L' ' || s[a] == L'\t')) ++a;
  while (b > a && (s[b - 1] == L' ' || s[b - 1] == L'\t')) --b;
  return std::wstring(s.substr(a, b - a));
}

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// The standard file type of the table named in any case, as the table writes it.
std::optional<std::wstring> StandardFileType(std::wstring_view name) {
  for (const auto& record : basFileAssociation::BuildNormalFileAssociations())
    if (text::EqualsNoCase(record->strFileType, name)) return record->strFileType;
  return std::nullopt;
}

}  // namespace

// Built at the first call and kept, so references and pointers to its rows stay valid. A new row
// shows up in RepairUsage and in ParseRepairSteps by itself. A name must hold neither a comma nor
// a colon, since the parser splits at both.
const std::vector<RepairStepInfo>& RepairSteps() {
  using K = RepairStepKind;
  using A = RepairArgument;
  static const std::vector<RepairStepInfo> steps = {
      {L"browser", K::kBrowser, A::kNone},
      {L"browser-machine", K::kBrowserMachine, A::kNone},
      {L"browser-functions", K::kBrowserFunctions, A::kNone},
      {L"file-associations", K::kFileAssociations, A::kNone},
      {L"file-association", K::kFileAssociation, A::kFileType},
      {L"winsock-check", K::kWinsockCheck, A::kNone},
      {L"winsock", K::kWinsock, A::kNone},
      {L"activex-block", K::kActiveXBlock, A::kClassId},
      {L"activex-allow", K::kActiveXAllow, A::kClassId},
      {L"remove-load-point", K::kRemoveLoadPoint, A::kLoadPoint},
      {L"winsock-remove-namespace", K::kRemoveNamespace, A::kName},
      {L"info", K::kInfo, A::kNone},
  };
  return steps;
}

// Types 12 to 14 and 18 to 22 are refused, as is the -1 that ParseRepairSteps uses for a bad
// number. The error text there repeats these ranges, so both must change together.
bool IsRemovableLoadPoint(int32_t type) {
  return (type >= 0 && type <= 11) || (type >= 15 && type <= 17) || (type >= 23 && type <= 37);
}

// A subset of the types IsRemovableLoadPoint accepts.
bool IsCommaListLoadPoint(int32_t type) { return type == 11 || (type >= 15 && type <= 17); }

bool IsClassIdentifier(std::wstring_view t) {
  // 8-4-4-4-12 hexadecimal digits in braces.
  if (t.size() != 38 || t.front() != L'{' || t.back() != L'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    // Index 0 is the opening brace, so the first eight digits fill 1 to 8 and the first dash
    // stands at 9. The last twelve digits fill 25 to 36.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? t[i] != L'-' : !IsHexDigit(t[i])) return false;
  }
  return true;
}

std::wstring RepairUsage() {
  std::wstring usage = L"usage: /Repair=<step>[,<step>...] [/RepairReport=<file>]; steps:";
  for (const RepairStepInfo& s : RepairSteps()) {
    usage += L" ";
    usage += s.name;
    if (s.argument == RepairArgument::kClassId) usage += L":{CLSID}";
    if (s.argument == RepairArgument::kFileType) usage += L":<TXT|EXE|...>";
    if (s.argument == RepairArgument::kLoadPoint) usage += L":<type>:<name>";
    if (s.argument == RepairArgument::kName) usage += L":<name>";
  }
  return usage;
}

// All or nothing: the steps are collected in a local list and handed over only when the whole text
// is good. After an error the caller's list is empty, so a half-understood request yields no step
// to run.
bool ParseRepairSteps(std::wstring_view list, std::vector<RepairStep>& steps, std::wstring& error) {
  steps.clear();
  error.clear();
  std::vector<RepairStep> parsed;
  const std::wstring whole = Trimmed(list);
  if (whole.empty()) {
    error = L"no step named";
    return false;
  }
  size_t start = 0;
  // The end position itself is allowed so that a trailing comma is noticed: "winsock," has 8
  // characters, the second pass starts at 8, finds an empty item and refuses the list. Commas
  // split before anything else, so no argument can contain one.
  while (start <= whole.size()) {
    size_t comma = whole.find(L',', start);
    if (comma == std::wstring::npos) comma = whole.size();
    const std::wstring item = Trimmed(std::wstring_view(whole).substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) {
      error = L"an empty step in the list";
      return false;
    }
    // Only the first colon parts the name from the argument; later ones stay in the argument.
    // Without a colon the position is npos and the name takes the whole item.
    const size_t colon = item.find(L':');
    const std::wstring name = Trimmed(std::wstring_view(item).substr(0, colon));
    const std::wstring argument = colon == std::wstring::npos
                                      ? std::wstring()
                                      : Trimmed(std::wstring_view(item).substr(colon + 1));
    const RepairStepInfo* info = nullptr;
    for (const RepairStepInfo& s : RepairSteps())
      if (text::EqualsNoCase(s.name, name)) info = &s;
    if (!info) {
      error = L"unknown step \"" + scanner_text::DisplayPath(item) + L"\"";
      return false;
    }
    RepairStep step;
    step.kind = info->kind;
    step.name = std::wstring(info->name);
    switch (info->argument) {
      case RepairArgument::kNone:
        // The colon is tested, not the argument, so "winsock:" with nothing behind it is refused
        // too.
        if (colon != std::wstring::npos) {
          error = L"step \"" + step.name + L"\" takes no argument";
          return false;
        }
        break;
      case RepairArgument::kClassId:
        if (!IsClassIdentifier(argument)) {
          error = L"step \"" + step.name + L"\" needs a class identifier {XXXXXXXX-XXXX-XXXX-" +
                  L"XXXX-XXXXXXXXXXXX}, not \"" + scanner_text::DisplayPath(argument) + L"\"";
          return false;
        }
        step.argument = argument;
        break;
      case RepairArgument::kFileType: {
        auto type = StandardFileType(argument);
        if (!type) {
          error = L"step \"" + step.name + L"\" needs one of the standard file types, not \"" +
                  scanner_text::DisplayPath(argument) + L"\"";
          return false;
        }
        // Keeps the table's spelling of the type instead of the one typed.
        step.argument = *type;
        break;
      }
      case RepairArgument::kName:
        if (argument.empty()) {
          error = L"step \"" + step.name + L"\" needs a name";
          return false;
        }
        step.argument = argument;
        break;
      case RepairArgument::kLoadPoint: {
        // "<type>:<name>", the type as the info step shows it.
        const size_t second = argument.find(L':');
        // In "remove-load-point:11:Name" the argument is "11:Name", which gives number "11" and
        // entry "Name". The entry may hold further colons.
        const std::wstring number = Trimmed(std::wstring_view(argument).substr(0, second));
        const std::wstring entry = second == std::wstring::npos
                                       ? std::wstring()
                                       : Trimmed(std::wstring_view(argument).substr(second + 1));
        // Stays -1 unless the number is one or two plain digits, and -1 fails the range test
        // below. Those checks also keep std::stoi from throwing on empty, non-numeric or overlong
        // text.
        int32_t type = -1;
        if (!number.empty() && number.size() <= 2 &&
            number.find_first_not_of(L"0123456789") == std::wstring::npos)
          type = static_cast<int32_t>(std::stoi(number));
        if (!IsRemovableLoadPoint(type) || entry.empty()) {
          error = L"step \"" + step.name + L"\" needs <type>:<name> of a removable load point " +
                  L"(0-11, 15-17, 23-37), not \"" + scanner_text::DisplayPath(argument) + L"\"";
          return false;
        }
        step.loadPointType = type;
        step.loadPointName = entry;
        // Rebuilt from the parsed parts, so "07 : Name" is kept as "7:Name".
        step.argument = std::to_wstring(type) + L":" + entry;
        break;
      }
    }
    parsed.push_back(std::move(step));
    // The last item had no comma behind it. A real trailing comma sits before the end, so it does
    // not stop the loop here.
    if (comma == whole.size()) break;
  }
  steps = std::move(parsed);
  return true;
}

std::wstring_view RepairOutcomeText(RepairOutcome outcome) {
  // A value outside the listed ones leaves the switch as kFailed does, so an unknown outcome reads
  // as a failure.
  switch (outcome) {
    case RepairOutcome::kDone:
      return L"done";
    case RepairOutcome::kNothingToDo:
      return L"nothing to do";
    case RepairOutcome::kProblemsFound:
      return L"problems found";
    case RepairOutcome::kFailed:
      break;
  }
  return L"failed";
}

// With both optional parts the line reads "winsock: done - detail (backup: file)"; an empty detail
// or backup drops its separator as well.
std::wstring RepairReportLine(const RepairResult& r) {
  std::wstring line =
      scanner_text::DisplayPath(r.step) + L": " + std::wstring(RepairOutcomeText(r.outcome));
  if (!r.detail.empty()) line += L" - " + scanner_text::DisplayPath(r.detail);
  if (!r.backup.empty()) line += L" (backup: " + scanner_text::DisplayPath(r.backup) + L")";
  return line;
}

std::wstring RepairInfoLine(std::wstring_view section, std::wstring_view text) {
  return L"info/" + std::wstring(section) + L": " + scanner_text::DisplayPath(std::wstring(text));
}

namespace {

// The arguments of a command line: split at blanks outside quotes, the quotes dropped.
std::vector<std::wstring> CommandArguments(std::wstring_view command) {
  std::vector<std::wstring> out;
  std::wstring current;
  // The second flag tells an empty quoted argument from no argument: a pair of quotes alone still
  // counts as one, while a run of blanks adds none.
  bool quoted = false, any = false;
  for (wchar_t c : command) {
    // A backslash does not escape a quote here, and an unclosed quote runs to the end of the text.
    if (c == L'"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      if (any) out.push_back(std::move(current));
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(std::move(current));
  return out;
}

}  // namespace

// Quoting, spacing and letter case do not count, but the number and order of arguments do.
// "notepad.exe" %1 equals NOTEPAD.EXE "%1", since both split into the same two parts. A path with
// a blank in it differs from its quoted form, because unquoted it splits in two.
bool SameOpenCommand(std::wstring_view a, std::wstring_view b) {
  const std::vector<std::wstring> left = CommandArguments(a), right = CommandArguments(b);
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (!text::EqualsNoCase(left[i], right[i])) return false;
  return true;
}

// The autostart table's own name comes first; the two types named here and the plain number are
// used only when it has none.
std::wstring LoadPointTypeName(int32_t type) {
  std::wstring name = cSystemAutoStartup::GetAutoStartupName(type);
  if (!name.empty()) return name;
  if (type == kStartupKnownDlls) return L"已知DLL(KnownDLLs)";
  if (type == kStartupPrintMonitor) return L"打印监视器";
  return L"类型" + std::to_wstring(type);
}

// A failure outranks found problems wherever it stands in the list. Steps with nothing to do count
// as success, and so does an empty list.
int RepairExitCode(const std::vector<RepairResult>& results) {
  bool problems = false;
  for (const RepairResult& r : results) {
    if (r.outcome == RepairOutcome::kFailed) return basDefender::kExitRepairFailed;
    if (r.outcome == RepairOutcome::kProblemsFound) problems = true;
  }
  return problems ? basDefender::kExitRepairProblems : basDefender::kExitDone;
}

// Gives the complete text or nothing: one key or value that cannot be written drops the whole
// backup and names the culprit in error. On success error is left untouched.
std::optional<std::wstring> RepairBackupText(const std::vector<BackupValue>& values,
                                             std::wstring& error) {
  std::wstring out(regtext::kBackupHeader);
  std::optional<std::wstring> open_key;
  for (const BackupValue& v : values) {
    // Trailing backslashes are cut so that the same key written with and without one shares a key
    // line.
    std::wstring path = v.key;
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    auto key_line = regtext::BackupKeyLine(v.root, path);
    if (!key_line) {
      error = L"key cannot be written to a backup: " + path;
      return std::nullopt;
    }
    // Only neighbouring values share a key line, so values of one key should stand together; a key
    // that returns later gets a second line. The first value always opens one, since an empty
    // optional equals no text.
    if (open_key != *key_line) {
      if (open_key) out += L"\r\n";
      out += *key_line + L"\r\n";
      open_key = *key_line;
    }
    std::optional<std::wstring> line;
    // An entry without data stands for a value that did not exist. Its "=-" line deletes the value
    // on import, which brings that absence back.
    if (v.value) {
      line = regtext::BackupValueLine(v.name, *v.value);
    } else if (auto name = regtext::BackupValueName(v.name)) {
      line = *name + L"=-\r\n";
    }
    if (!line) {
      error = L"value cannot be written to a backup: " + path + L"\\" + v.name;
      return std::nullopt;
    }
    out += *line;
  }
  if (open_key) out += L"\r\n";
  return out;
}

std::wstring RepairBackupFileName(const std::wstring& folder, const os::LocalTime& now,
                                  std::wstring_view step) {
  return basCoreEngine::DatedBackupFileName(folder, now, L"卫犀修复",
                                            L"-" + basCoreEngine::FileNameSafe(step));
}

// One list serves both roots; only the root differs. An entry with text is wanted as a string, one
// without as a number, and IsRepairedValue chooses its comparison by that.
std::vector<BrowserRepairValue> BrowserRepairValues(bool current_user) {
  using E = cExporer;
  const RegistryClass root = current_user ? kHkeyCurrentUser : kHkeyLocalMachine;
  const std::wstring main = E::IEMainPath();
  // The closing 0 only fills the number field, which IsRepairedValue does not look at when text is
  // set.
  auto text = [&](const std::wstring& key, const std::wstring& name, std::wstring value) {
    return BrowserRepairValue{root, key, name, std::move(value), 0};
  };
  // What FixIEDefault writes, value by value.
  return {
      text(main, E::IEDefaultPageURLKey(), E::IEDefaultPage()),
      text(main, E::IEStartPageKey(), E::IEDefaultStartPage()),
      text(main, E::IELocalPageKey(), E::IEDefaultStartPage()),
      text(main, E::IEWindowTitleKey(), E::IEDefaultWindowTitle()),
      text(main, E::IESaveDirectoryKey(), E::IEDefaultSaveDirectory()),
      text(main, E::IEDefaultSearchURLKey(), E::IEDefaultDefaultSearchURL()),
      text(main, E::IESearchPageKey(), E::IEDefaultDefaultSearchURL()),
      text(E::IESearchPath(), E::IESearchAssistantKey(), E::IEDefaultCustomizeSearch()),
      text(main, E::IECustomizeSearchKey(), E::IEDefaultCustomizeSearch()),
      // The home page stays the user's to change: the lock is 0.
      BrowserRepairValue{root, E::IEHomePagePath(), E::IEHomePageKey(), std::nullopt, 0},
  };
}

bool IsRepairedValue(const BrowserRepairValue& wanted, const regtext::RawValue& stored) {
  if (wanted.text) {
    // The type must be REG_SZ exactly, so an expandable string with the same text does not count
    // as repaired. The text is compared with its letter case, up to the first NUL.
    return stored.type == kRegSz &&
           regtext::UpToNul(regtext::TextOfData(stored.data)) == *wanted.text;
  }
  // The size is checked before the four bytes are read by index.
  if (stored.type != kRegDword || stored.data.size() != 4) return false;
  // The lowest byte comes first: 01 00 00 00 gives 1. The top byte is widened to unsigned before
  // its shift, because from 0x80 up it would reach the sign bit of an int.
  const uint32_t n = stored.data[0] | (stored.data[1] << 8) | (stored.data[2] << 16) |
                     (static_cast<uint32_t>(stored.data[3]) << 24);
  return static_cast<int32_t>(n) == wanted.number;
}

}  // namespace basSystemRepair

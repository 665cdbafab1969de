/*
 * Checks the parts of the system repair that turn text and values into decisions: parsing a list
 * of steps, comparing open commands, and producing report lines, an exit code, a backup text and
 * its file name. A list comes in as one string and leaves as steps whose labels are their normal
 * form, or it is refused as a whole with a reason. The tests hand their values over directly and
 * write nothing to the registry themselves. They share no state, so their order does not matter;
 * most of them run a table of cases through one function.
 */
#include "startup/system_repair.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "startup/program_entry.h"

namespace {

using namespace basSystemRepair;

// The labels show what parsing settles: blanks around an item or its argument go, step names turn
// to lower case, and order and repeats stay. So " Browser , INFO " gives browser and info, and
// "info,info" gives two steps.
TEST(SystemRepair, ParsesListsOfKnownSteps) {
  struct Case {
    std::wstring list;
    std::vector<std::wstring> labels;
  };
  const Case cases[] = {
      {L"browser", {L"browser"}},
      {L" Browser , INFO ", {L"browser", L"info"}},
      {L"winsock-check,winsock,browser-machine,browser-functions",
       {L"winsock-check", L"winsock", L"browser-machine", L"browser-functions"}},
      // Class identifiers keep their case; file types take the table's.
      {L"activex-block:{0002DF01-0000-0000-c000-000000000046},activex-allow: "
       L"{0002DF01-0000-0000-C000-000000000046}",
       {L"activex-block:{0002DF01-0000-0000-c000-000000000046}",
        L"activex-allow:{0002DF01-0000-0000-C000-000000000046}"}},
      {L"file-association:txt,file-association:CHM,file-associations",
       {L"file-association:TXT", L"file-association:CHM", L"file-associations"}},
      {L"info,info", {L"info", L"info"}},
      // The type as the info step shows it; names keep their blanks inside.
      {L"winsock-remove-namespace: Kvt Program Files ,winsock-remove-namespace:C:\\x\\a.dll",
       {L"winsock-remove-namespace:Kvt Program Files", L"winsock-remove-namespace:C:\\x\\a.dll"}},
      {L"remove-load-point:0:Kvt Test,remove-load-point: 11 : b.dll,remove-load-point:37:x",
       {L"remove-load-point:0:Kvt Test", L"remove-load-point:11:b.dll", L"remove-load-point:37:x"}},
  };
  for (const Case& c : cases) {
    std::vector<RepairStep> steps;
    std::wstring error;
    ASSERT_TRUE(ParseRepairSteps(c.list, steps, error)) << c.list << L" " << error;
    std::vector<std::wstring> labels;
    // Going through Label covers the argument too, since it is put together again from what the
    // parser kept.
    for (const RepairStep& s : steps) labels.push_back(s.Label());
    EXPECT_EQ(labels, c.labels) << c.list;
  }
}

TEST(SystemRepair, RefusesTheWholeListForOneBadItem) {
  struct Case {
    std::wstring list;
    std::wstring why;
  };
  // The reasons are looked for as parts of the message, so its other wording may change. Several
  // cases sit just beside valid input: one class identifier has the right length but its first
  // hyphen one place too late, and load point type 21 lies in the gap from 20 to 22, while 38 is
  // one past the last.
  const Case cases[] = {
      {L"", L"no step"},
      {L"   ", L"no step"},
      {L"browser,", L"empty step"},
      {L",browser", L"empty step"},
      {L"browser,,info", L"empty step"},
      {L"browser,frobnicate", L"unknown step \"frobnicate\""},
      {L"browsers", L"unknown step"},
      {L"info:now", L"takes no argument"},
      {L"browser:", L"takes no argument"},
      {L"activex-block", L"class identifier"},
      {L"activex-block:", L"class identifier"},
      {L"activex-allow:0002DF01-0000-0000-C000-000000000046", L"class identifier"},
      {L"activex-allow:{0002DF01-0000-0000-C000-00000000004G}", L"class identifier"},
      {L"activex-allow:{0002DF01-0000-0000-C000-0000000000461}", L"class identifier"},
      {L"activex-allow:{0002DF010-000-0000-C000-000000000046}", L"class identifier"},
      {L"file-association", L"standard file types"},
      {L"file-association:DOC", L"standard file types"},
      {L"file-association:.txt", L"standard file types"},
      {L"winsock-remove-namespace", L"needs a name"},
      {L"winsock-remove-namespace: ", L"needs a name"},
      {L"remove-load-point", L"removable load point"},
      {L"remove-load-point:0", L"removable load point"},
      {L"remove-load-point:0:", L"removable load point"},
      {L"remove-load-point::x", L"removable load point"},
      {L"remove-load-point:x:y", L"removable load point"},
      {L"remove-load-point:-1:y", L"removable load point"},
      {L"remove-load-point:12:explorer.exe", L"removable load point"},
      {L"remove-load-point:18:a.lnk", L"removable load point"},
      {L"remove-load-point:21:y", L"removable load point"},
      {L"remove-load-point:38:y", L"removable load point"},
      {L"remove-load-point:100:y", L"removable load point"},
      // A control character in a name is shown escaped, never as a line break.
      {L"brow\r\nser", L"unknown step \"brow<0D><0A>ser\""},
  };
  for (const Case& c : cases) {
    // Starts with one step in the list, so the check for an empty one proves that a refusal clears
    // it and does not just leave it untouched.
    std::vector<RepairStep> steps{RepairStep{}};
    std::wstring error;
    EXPECT_FALSE(ParseRepairSteps(c.list, steps, error)) << c.list;
    EXPECT_TRUE(steps.empty()) << c.list;
    EXPECT_NE(error.find(c.why), std::wstring::npos) << c.list << L" -> " << error;
  }
}

// The name holds a colon of its own, so the text is cut at the first colon after the number:
// "16:c:\x\a.exe" gives type 16 and the name "c:\x\a.exe".
TEST(SystemRepair, LoadPointStepKeepsTypeAndName) {
  std::vector<RepairStep> steps;
  std::wstring error;
  ASSERT_TRUE(ParseRepairSteps(L"remove-load-point:16:c:\\x\\a.exe", steps, error)) << error;
  // An assertion, as the lines below index the first step.
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, RepairStepKind::kRemoveLoadPoint);
  EXPECT_EQ(steps[0].loadPointType, 16);
  EXPECT_EQ(steps[0].loadPointName, L"c:\\x\\a.exe");
  EXPECT_TRUE(IsCommaListLoadPoint(16));
  EXPECT_FALSE(IsCommaListLoadPoint(0));
}

// Commands that run the same are the same, whatever their quotes and letter
// case; a different program, argument or argument split is not.
TEST(SystemRepair, OpenCommandsCompareAsTheyRun) {
  // Quotes matter only where they change the split. Around a path without blanks they make no
  // difference, but "C:\Program Files\a.exe" without them breaks at the blank, leaving another
  // program and one more argument. An empty command equals an empty one and not "%1" %*.
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } cases[] = {
      {L"%SystemRoot%\\system32\\NOTEPAD.EXE %1",
       L"\"%SystemRoot%\\system32\\notepad.exe\" \"%1\"", true},
      {L"\"%SystemRoot%\\hh.exe\" %1", L"\"%SYSTEMROOT%\\hh.exe\" \"%1\"", true},
      {L"%SystemRoot%\\System32\\WScript.exe \"%1\" %*",
       L"\"%SystemRoot%\\system32\\wscript.exe\" \"%1\" %*", true},
      {L"\"%1\" /S", L"\"%1\"  /s", true},
      {L"", L"", true},
      {L"\"%1\" %*", L"", false},
      {L"%SystemRoot%\\system32\\NOTEPAD.EXE %1", L"C:\\kvt\\evil.exe %1", false},
      {L"\"%1\" %*", L"\"%1\" %* /x", false},
      {L"\"C:\\Program Files\\a.exe\" %1", L"C:\\Program Files\\a.exe %1", false},
      {L"regedit.exe \"%1\"", L"regedit.exe %2", false},
  };
  for (const Case& c : cases) {
    // Asked in both directions, because the answer must not depend on which command is the one
    // found and which the one expected.
    EXPECT_EQ(SameOpenCommand(c.a, c.b), c.same) << std::wstring(c.a) << L" | " << c.b;
    EXPECT_EQ(SameOpenCommand(c.b, c.a), c.same) << std::wstring(c.b) << L" | " << c.a;
  }
}

// Every load point the read-out lists is named by its type.
TEST(SystemRepair, EveryLoadPointTypeHasAName) {
  // Types run from 0 to 37 without 20, 21 and 22, which makes 35 names. The parser test above
  // refuses a type from the same gap, so a new type means changing the limits here as well as the
  // cases there.
  for (int32_t type = 0; type <= 37; ++type) {
    if (type < 20 || type > 22) {
      EXPECT_FALSE(LoadPointTypeName(type).empty()) << type;
    }
  }
  EXPECT_EQ(LoadPointTypeName(25), L"打印监视器");
  EXPECT_EQ(LoadPointTypeName(3), L"注册表(系统)");
}

TEST(SystemRepair, UsageNamesEveryStep) {
  const std::wstring usage = RepairUsage();
  // Goes through the program's own table, so a step added there without a mention in the usage
  // fails here. The blank in front keeps a name from being found as the tail of a longer one.
  for (const RepairStepInfo& s : RepairSteps())
    EXPECT_NE(usage.find(L" " + std::wstring(s.name)), std::wstring::npos) << std::wstring(s.name);
  // A "/" would end the switch's value on the command line the usage shows.
  EXPECT_EQ(usage.find(L'/', usage.find(L"steps:")), std::wstring::npos);
}

// The worst outcome decides, wherever it stands in the run: a failure outranks problems found, and
// those outrank done and nothing to do. Problems, failed, done therefore ends with the code for a
// failure. A run without results counts as done.
TEST(SystemRepair, ExitCodeOfARun) {
  using O = RepairOutcome;
  struct Case {
    std::vector<O> outcomes;
    int code;
  };
  const Case cases[] = {
      {{}, basDefender::kExitDone},
      {{O::kDone, O::kNothingToDo}, basDefender::kExitDone},
      {{O::kDone, O::kProblemsFound}, basDefender::kExitRepairProblems},
      {{O::kProblemsFound, O::kFailed, O::kDone}, basDefender::kExitRepairFailed},
      {{O::kNothingToDo, O::kFailed}, basDefender::kExitRepairFailed},
  };
  for (const Case& c : cases) {
    std::vector<RepairResult> results;
    // Label, detail and backup are fillers; the outcome alone differs between the cases.
    for (O o : c.outcomes) results.push_back({L"x", o, L"", L""});
    EXPECT_EQ(RepairExitCode(results), c.code);
  }
}

// Detail and backup are optional: where one is empty, its separator or brackets go with it, as in
// "info: nothing to do".
TEST(SystemRepair, ReportLinesStayOneLine) {
  EXPECT_EQ(RepairReportLine({L"browser", RepairOutcome::kDone, L"10 values", L"C:\\B\\x.reg"}),
            L"browser: done - 10 values (backup: C:\\B\\x.reg)");
  EXPECT_EQ(RepairReportLine({L"info", RepairOutcome::kNothingToDo, L"", L""}),
            L"info: nothing to do");
  // Unescaped, the line break in the detail would put "winsock: done" on a line of its own, and a
  // failed step would read as a successful one.
  EXPECT_EQ(RepairReportLine({L"winsock", RepairOutcome::kFailed, L"bad\r\nwinsock: done", L""}),
            L"winsock: failed - bad<0D><0A>winsock: done");
  EXPECT_EQ(RepairInfoLine(L"load-point", L"Run x = c:\\a\nb.exe"),
            L"info/load-point: Run x = c:\\a<0A>b.exe");
}

// Builds string data as the registry usually holds it: the text's bytes followed by two zero
// bytes, the closing null of a wide string. Tests that want data without that null call DataOfText
// directly.
regtext::RawValue Text(uint32_t type, std::wstring_view s) {
  std::vector<uint8_t> data = regtext::DataOfText(s);
  data.push_back(0);
  data.push_back(0);
  return {type, data};
}

// A value with data becomes an assignment. One without, meaning that it did not exist before the
// repair, becomes "name"=-, which makes an import delete what the repair added.
TEST(SystemRepair, BackupTextPutsBackValuesAndRemovesTheAddedOnes) {
  // Ends in a backslash on purpose: the section headers expected below come without it.
  const std::wstring main = L"Software\\Microsoft\\Internet Explorer\\Main\\";
  // The order is kept and only neighbours share a header, so Main appears twice because Search
  // stands between its values. An empty name is the key's default value, written as @.
  std::vector<BackupValue> values = {
      {kHkeyCurrentUser, main, L"Start Page", Text(kRegSz, L"http://a/\"b\"")},
      {kHkeyCurrentUser, main, L"Local Page", std::nullopt},
      {kHkeyCurrentUser, L"Software\\Microsoft\\Internet Explorer\\Search", L"SearchAssistant",
       std::nullopt},
      {kHkeyCurrentUser, main, L"Window Title", Text(kRegSz, L"劫持")},
      {kHkeyClassesRoot, L"txtfile\\shell\\open\\command", L"", std::nullopt},
      {kHkeyLocalMachine, L"K", L"Compatibility Flags", regtext::RawValue{kRegDword, {1, 4, 0, 0}}},
  };
  std::wstring error;
  auto text = RepairBackupText(values, error);
  ASSERT_TRUE(text) << error;
  // The number's bytes are stored lowest first: 1, 4, 0, 0 is 1 + 4 * 256 = 1025, hexadecimal 401.
  // Quotes inside a text get a backslash in front, as they would otherwise end it.
  EXPECT_EQ(*text,
            L"REGEDIT4\r\n\r\n"
            L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\r\n"
            L"\"Start Page\"=\"http://a/\\\"b\\\"\"\r\n"
            L"\"Local Page\"=-\r\n"
            L"\r\n"
            L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Search]\r\n"
            L"\"SearchAssistant\"=-\r\n"
            L"\r\n"
            L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\r\n"
            L"\"Window Title\"=\"劫持\"\r\n"
            L"\r\n"
            L"[HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command]\r\n"
            L"@=-\r\n"
            L"\r\n"
            L"[HKEY_LOCAL_MACHINE\\K]\r\n"
            L"\"Compatibility Flags\"=dword:00000401\r\n"
            L"\r\n");

  // What an import could not put back exactly is no backup at all.
  for (const BackupValue& bad : {
           // A line break in the key, a null inside the name, a character the REGEDIT4 text cannot
           // carry, and a root that is no known one. The name is built with its length of 3,
           // because without it the string would stop at the null and be a plain "a".
           BackupValue{kHkeyCurrentUser, L"a\r\nb", L"x", std::nullopt},
           BackupValue{kHkeyCurrentUser, L"k", std::wstring(L"a\0b", 3), std::nullopt},
           BackupValue{kHkeyCurrentUser, L"k", L"x", Text(kRegSz, L"\u0E01")},
           BackupValue{0, L"k", L"x", std::nullopt},
       }) {
    // The good value in front shows that one bad entry costs the whole text, not just its own
    // line.
    std::vector<BackupValue> one = {values[0], bad};
    EXPECT_FALSE(RepairBackupText(one, error)) << bad.key;
    EXPECT_FALSE(error.empty());
  }
}

TEST(SystemRepair, BackupFileNamePerStep) {
  os::LocalTime t{2026, 12, 14, 16, 5, 9, 0};
  const std::wstring name = RepairBackupFileName(L"C:\\Backup", t, L"activex-block:{A}");
  const std::wstring folder = L"C:\\Backup\\";
  // Asserted first, since the rest is cut off by the folder's length.
  ASSERT_EQ(name.rfind(folder, 0), 0u) << name;
  const std::wstring rest = name.substr(folder.size());
  // One folder for the day, then the repair's name with the time and the step.
  ASSERT_EQ(std::count(rest.begin(), rest.end(), L'\\'), 1) << name;
  const std::wstring file = rest.substr(rest.find(L'\\') + 1);
  EXPECT_EQ(file.rfind(L"卫犀修复@", 0), 0u) << file;
  // The colon of the label cannot stand in a Windows file name and becomes a hyphen:
  // activex-block:{A} ends the name as activex-block-{A}.reg.
  EXPECT_NE(file.find(L"activex-block-{A}.reg"), std::wstring::npos) << file;
  EXPECT_EQ(file.find_first_of(L"/:*?\"<>|"), std::wstring::npos) << file;
  // Without a backup folder there is no name at all, instead of a path relative to wherever the
  // program happens to run.
  EXPECT_EQ(RepairBackupFileName(L"", t, L"browser"), L"");
}

TEST(SystemRepair, BrowserValuesAndTheirReadBack) {
  // The same ten values are expected for the user and for the machine; the root has to follow the
  // argument throughout.
  for (bool user : {true, false}) {
    const auto values = BrowserRepairValues(user);
    ASSERT_EQ(values.size(), 10u);
    for (const auto& v : values)
      EXPECT_EQ(v.root, user ? kHkeyCurrentUser : kHkeyLocalMachine) << v.name;
  }
  const auto values = BrowserRepairValues(true);
  // Taken by position, so the name is asserted next: a reordered table then stops the test instead
  // of checking the wrong value.
  const BrowserRepairValue& start = values[1];
  ASSERT_EQ(start.name, L"Start Page");
  // Reading back accepts the text with or without its closing null, but the type must match and
  // the text must be complete: REG_EXPAND_SZ with the same characters fails, and so does
  // "about:blank2".
  EXPECT_TRUE(IsRepairedValue(start, Text(kRegSz, L"about:blank")));
  EXPECT_TRUE(IsRepairedValue(start, {kRegSz, regtext::DataOfText(L"about:blank")}));
  EXPECT_FALSE(IsRepairedValue(start, Text(kRegExpandSz, L"about:blank")));
  EXPECT_FALSE(IsRepairedValue(start, Text(kRegSz, L"about:blank2")));
  const BrowserRepairValue& lock = values.back();
  ASSERT_EQ(lock.name, L"HomePage");
  // A number has to be four bytes long as well as equal. Three zero bytes are refused although
  // they look like 0, and so is the text "0", whose type is another.
  EXPECT_TRUE(IsRepairedValue(lock, {kRegDword, {0, 0, 0, 0}}));
  EXPECT_FALSE(IsRepairedValue(lock, {kRegDword, {1, 0, 0, 0}}));
  EXPECT_FALSE(IsRepairedValue(lock, {kRegDword, {0, 0, 0}}));
  EXPECT_FALSE(IsRepairedValue(lock, Text(kRegSz, L"0")));
}

}  // namespace

/*
 * Exercises start-up's helpers: reading registry change lines, comparing lists of entries, filling
 * history records and telling the program's own files from others. Most tests pass plain values
 * and compare the result. The history test changes the global settings and the own-files test
 * replaces the global record of file identities, so each undoes its change before it ends.
 */
#include "startup/entry_services.h"

#include <gtest/gtest.h>

#include "detection/own_files.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "startup/general_settings.h"
#include "support/test_support.h"

namespace {

using basDefender::FindNewItems;
using basDefender::ParseRegistryChangeText;

TEST(EntryServices, RegistryChangeLines) {
  struct Case {
    const wchar_t* line;
    const wchar_t* name;
    const wchar_t* value;
  };
  // A line is a key in brackets, then a quoted name, an equals sign and a value. With the key
  // alone, the name becomes a placeholder and the value the key's path; without the opening
  // bracket both come out empty. Escapes in a quoted value are undone, so \" gives a plain quote
  // and a doubled backslash a single one.
  const Case cases[] = {
      {L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\"Start Page\"="
       L"\"http://example.com/\"",
       L"Start Page", L"http://example.com/"},
      {L"[HKEY_LOCAL_MACHINE\\Software\\X]", L"(无)", L"HKEY_LOCAL_MACHINE\\Software\\X"},
      {L"[K]\"v\"=\"say \\\"hi\\\" in C:\\\\dir\"", L"v", L"say \"hi\" in C:\\dir"},
      {L"[K]\"v\"=", L"v", L""},
      {L"no bracket \"v\"=\"x\"", L"", L""},
      // Forms that would break a plain cut: a one-character name and value.
      {L"[K]@=\"d\"", L"@", L"d"},
      {L"[K]\"v\"=1", L"v", L"1"},
      {L"[K]=\"x\"", L"", L"x"},
  };
  for (const Case& c : cases) {
    // Both start as "old", so a case that expects an empty text also proves that the parser
    // overwrites what the caller passed in.
    std::wstring name = L"old", value = L"old";
    ParseRegistryChangeText(c.line, name, value);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

// A label depends on both the number and the whole value name, whose letter case need not follow
// the usual spelling. Number 3, or the partial name "Start", gives the name back unchanged.
TEST(EntryServices, BrowserValueLabels) {
  EXPECT_EQ(basDefender::GetRegistryValueDisplayName(1, L"start page"), L"IE首页");
  EXPECT_EQ(basDefender::GetRegistryValueDisplayName(2, L"DEFAULT_PAGE_URL"), L"IE缺省主页");
  EXPECT_EQ(basDefender::GetRegistryValueDisplayName(3, L"Start Page"), L"Start Page");
  EXPECT_EQ(basDefender::GetRegistryValueDisplayName(1, L"Start"), L"Start");
}

TEST(EntryServices, NewItemsNearTheSamePosition) {
  using L = std::vector<std::wstring>;
  // The result closes with one empty entry, so "nothing new" is a list of size 1, not an empty
  // list.
  EXPECT_EQ(FindNewItems({L"A", L"B", L"C"}, {L"A", L"B", L"C"}, 10), L{L""});
  EXPECT_EQ(FindNewItems({L"A", L"B", L"C"}, {L"A", L"X", L"B", L"C"}, 10), (L{L"X", L""}));
  // The blank entry in the new list is skipped; the only empty text in the result is the closing
  // one.
  EXPECT_EQ(FindNewItems({}, {L"A", L"", L"B"}, 10), (L{L"A", L"B", L""}));
  // Entries that have vanished from the new list are not reported.
  EXPECT_EQ(FindNewItems({L"A"}, {}, 10), L{L""});
  // Far from its old position an entry has only moved: it is not new.
  L old_list, new_list;
  for (int i = 0; i < 30; ++i) old_list.push_back(std::to_wstring(i));
  new_list = old_list;
  // "29" goes from index 29 to index 0, well beyond the window of 10, while 0 to 28 each slip one
  // place down.
  new_list.insert(new_list.begin(), L"29");
  new_list.pop_back();
  EXPECT_EQ(FindNewItems(old_list, new_list, 10), L{L""});
  new_list.push_back(L"fresh");
  // Even a window of 0 reports only "fresh", though 0 to 28 still sit one place after their old
  // positions.
  EXPECT_EQ(FindNewItems(old_list, new_list, 0), (L{L"fresh", L""}));
  int pumped = 0;
  // The optional callback runs during the comparison: 30 times for these two equal lists of 30
  // entries.
  FindNewItems(old_list, old_list, 0, [&] { ++pumped; });
  EXPECT_EQ(pumped, 30);
}

// Inserted entries shift the rest; after a long run of old entries the shift
// decays, yet the old entries stay within the window and none is reported.
TEST(EntryServices, ShiftFollowsInsertions) {
  // Eight names go in front of 500 old ones, so o0 moves from index 0 to 8, a shift that still
  // fits the window of 10.
  std::vector<std::wstring> old_list, new_list;
  for (int i = 0; i < 500; ++i) old_list.push_back(L"o" + std::to_wstring(i));
  for (int i = 0; i < 8; ++i) new_list.push_back(L"n" + std::to_wstring(i));
  new_list.insert(new_list.end(), old_list.begin(), old_list.end());
  auto found = FindNewItems(old_list, new_list, 10);
  // Eight new names and the closing empty entry make 9. The assertion stops the test here on a
  // shorter list, before index 7 is read.
  ASSERT_EQ(found.size(), 9u);
  EXPECT_EQ(found[7], L"n7");
}

TEST(EntryServices, StartHistoryKeepsTheRecordWhenTheHistoryKeepsNothing) {
  GeneralSettings saved = basDefender::Settings();
  HistoryEntryRecord e;
  e.Title = L"old";
  e.Action = 5;
  // With a limit of 0 the call must return without touching the record, so the title stays and no
  // start time is set.
  basDefender::Settings().SystemLogMax = 0;
  basDefender::AddStartHistory(L"扫描开始", 0, e);
  EXPECT_EQ(e.Title, L"old");
  EXPECT_TRUE(e.StartTime.empty());
  basDefender::Settings().SystemLogMax = 500;
  e.ThreatCount = 3;
  basDefender::AddStartHistory(L"实时保护启动", 1, e);
  EXPECT_EQ(e.Title, L"实时保护启动");
  EXPECT_EQ(e.Kind, 1);
  // Action was 5 and is reset, while ThreatCount keeps its 3: a record used again carries its old
  // count into the new entry.
  EXPECT_EQ(e.Action, 0);
  EXPECT_EQ(e.ThreatCount, 3);
  EXPECT_FALSE(e.StartTime.empty());
  EXPECT_EQ(e.UserName, SystemPaths().LogonUserName);
  basDefender::Settings() = saved;
}

TEST(EntryServices, SmallOnes) {
  EXPECT_EQ(basDefender::GetManualFilePath(), basHelper2::GetAppFolder() + L"卫犀用户手册.chm");
  // The limit is inclusive: a width of 1023 turns the value into 0, and 1024 lets it through.
  EXPECT_EQ(basDefender::LimitToWideScreen(7, 1023), 0);
  EXPECT_EQ(basDefender::LimitToWideScreen(7, 1024), 7);
}

// The identity of the program's own files covers what it ships, by name:
// the program folder's programs and database, and the data folder's database
// only when that folder lies in the program folder. A file anybody drops into
// the data or configuration folder, and each copy of it, is not ours.
TEST(EntryServices, TheProgramsOwnFilesAreTheFilesItShips) {
  // The recorded identities are global, so the destructor empties them on every way out of the
  // test.
  struct Forget {
    ~Forget() { basOwnFiles::RecordOwnFiles(L"", {}); }
  } forget;
  // Files are recognised by content, so each role below has its own text. The temporary data
  // folder's copy gets an extra blank, which keeps it apart from the one inside the program
  // folder.
  const std::string dropped = "somebody's program";
  testing_support::TempFolder folder;
  const std::wstring program = folder / L"program\\";
  const std::wstring inside = program + L"KorvantaData\\";
  const std::wstring config = program + L"KorvantaConfig\\";
  const std::wstring temp = folder / L"temp\\KorvantaData\\";
  for (const std::wstring& f : {inside, config, temp}) os::MakeFolders(f);
  testing_support::WriteAll(program + L"Korvanta.exe", std::string("the program"));
  testing_support::WriteAll(program + L"KorvantaShield.exe", std::string("the server"));
  testing_support::WriteAll(program + L"unrar.dll", std::string("the unpacker"));
  testing_support::WriteAll(program + L"KorvantaCore.kcb", std::string("registry kept here"));
  // The name looks like one of the program's and the folder is right, but it is not among the
  // shipped names.
  testing_support::WriteAll(program + L"KorvantaNotes.exe", std::string("not shipped"));
  testing_support::WriteAll(inside + L"KorvantaCore.ksc", std::string("the system cache"));
  testing_support::WriteAll(inside + L"dropped.com", dropped);
  // Here the name is a shipped one but the folder is wrong; fake.exe below has the same content
  // and must not count as own.
  testing_support::WriteAll(config + L"Korvanta.exe", std::string("dropped as the program"));
  testing_support::WriteAll(temp + L"KorvantaCore.kpd", std::string("rules anybody wrote"));
  testing_support::WriteAll(temp + L"dropped.com", dropped + " ");
  testing_support::WriteAll(folder / L"copy.com", dropped);
  testing_support::WriteAll(folder / L"copy of temp.com", dropped + " ");
  testing_support::WriteAll(folder / L"shield.exe", std::string("the server"));
  testing_support::WriteAll(folder / L"cache.ksc", std::string("the system cache"));
  testing_support::WriteAll(folder / L"rules.kpd", std::string("rules anybody wrote"));
  testing_support::WriteAll(folder / L"notes.exe", std::string("not shipped"));
  testing_support::WriteAll(folder / L"fake.exe", std::string("dropped as the program"));
  struct Row {
    std::wstring path;
    bool own;
  };
  auto check = [](const std::vector<Row>& rows, const char* layout) {
    for (const Row& row : rows)
      EXPECT_EQ(basOwnFiles::IsOwnFile(row.path), row.own)
          << layout << " " << text::ToUtf8(row.path);
  };
  // The data folder in the program folder (a writable program folder).
  basOwnFiles::RecordOwnFiles(L"", basDefender::ShippedFiles(program, inside));
  // shield.exe and cache.ksc lie outside the program folder under other names, yet count as own
  // because their content equals that of shipped files.
  check({{program + L"Korvanta.exe", true},
         {folder / L"shield.exe", true},
         {program + L"unrar.dll", true},
         {program + L"KorvantaCore.kcb", true},
         {folder / L"cache.ksc", true},
         {folder / L"notes.exe", false},
         {inside + L"dropped.com", false},
         {folder / L"copy.com", false},
         {folder / L"fake.exe", false}},
        "inside");
  // The data folder under the temporary folder (a read-only program folder).
  basOwnFiles::RecordOwnFiles(
      L"", basDefender::ShippedFiles(program.substr(0, program.size() - 1), temp));
  // The program folder was passed without its closing backslash and its files are still found.
  // KorvantaCore.kpd has a database name, but its folder lies outside the program folder, so its
  // copy rules.kpd is not own.
  check({{folder / L"shield.exe", true},
         {program + L"KorvantaCore.kcb", true},
         {folder / L"rules.kpd", false},
         {folder / L"copy of temp.com", false},
         {folder / L"copy.com", false}},
        "temporary");
}

}  // namespace

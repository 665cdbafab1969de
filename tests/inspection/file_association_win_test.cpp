// cFileAssociations on Wine's real HKEY_CLASSES_ROOT, whose own commands
// differ from the standard table; Wine's "reg.exe" and "regedit.exe" are the
// witnesses. Every key a test changes is put back or removed afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "inspection/file_association.h"
#include "inspection/inspection_tools_win.h"
#include "support/test_support.h"

namespace {

using inspection_test::RegData;
using inspection_test::RegDefaultName;
using inspection_test::RegQuery;
using inspection_test::RegType;
using inspection_test::RunTool;

// The one existing command that several tests overwrite; the fixture saves it before and rewrites
// it after each test.
const wchar_t kTxtCommand[] = L"txtfile\\shell\\open\\command";

// The default value of a key under HKEY_CLASSES_ROOT, read raw (type, bytes).
struct RawDefault {
  bool exists = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// exists stays false both for a missing key and for a key without a default value; KeyExists tells
// the two apart.
RawDefault ReadRaw(const std::wstring& key) {
  RawDefault v;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
  DWORD size = 0;
  // The first call asks for the size alone, the second fills the buffer. The empty value name
  // addresses the key's default value.
  if (RegQueryValueExW(k, L"", nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
    v.exists = true;
    v.data.resize(size);
    RegQueryValueExW(k, L"", nullptr, &v.type, v.data.data(), &size);
  }
  RegCloseKey(k);
  return v;
}

// Counterpart of ReadRaw: it puts type and bytes back unchanged, and when there was no default
// value it deletes the present one. A missing key is created on the way.
void WriteRaw(const std::wstring& key, const RawDefault& v) {
  HKEY k = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                  nullptr);
  if (!k) return;
  if (v.exists)
    RegSetValueExW(k, L"", 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
  else
    RegDeleteValueW(k, L"");
  RegCloseKey(k);
}

// The default value's text as stored (empty for no data or a lone NUL).
std::wstring RawText(const std::wstring& key) {
  RawDefault v = ReadRaw(key);
  // The size is in bytes and a Windows wchar_t takes two, so 10 bytes make 5 characters. Without a
  // NUL, find gives npos and substr keeps the whole text.
  std::wstring t(reinterpret_cast<const wchar_t*>(v.data.data()), v.data.size() / 2);
  return t.substr(0, t.find(L'\0'));
}

std::string Shown(const std::wstring& key) { return RegQuery(L"HKCR\\" + key); }

// reg.exe shows the default value under a localised name, so the name is taken from the output
// before its data is looked up.
std::string DefaultData(const std::wstring& key) {
  std::string shown = Shown(key);
  return RegData(shown, RegDefaultName(shown));
}

class FileAssociationsWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basHelper2::InitSystemPaths();
    txt_before_ = ReadRaw(kTxtCommand);
    // The process id goes into the names of test extensions and types, which keeps them apart from
    // registered ones and from a parallel run.
    suffix_ = std::to_wstring(GetCurrentProcessId());
  }
  void TearDown() override {
    WriteRaw(kTxtCommand, txt_before_);
    for (const auto& key : made_) {
      // The tree goes first, then the key itself in case it is still there; errors for keys that
      // were not created are ignored.
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
      RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    }
  }
  // Notes a key for removal and hands the name back, so it can wrap the name where it is first
  // formed. Calling it before the key is created means that a failed assertion later still leads
  // to the clean-up.
  std::wstring Made(const std::wstring& key) {
    made_.push_back(key);
    return key;
  }

  cFileAssociations associations_;
  RawDefault txt_before_;
  std::wstring suffix_;
  std::vector<std::wstring> made_;
  testing_support::TempFolder folder_;
};

TEST_F(FileAssociationsWinTest, LoadsTheCurrentCommandsWithTheSystemRootVariable) {
  FileAssociationList loaded = associations_.LoadFileAssociations();
  // Must stop on a wrong size, because the checks below index up to 13.
  ASSERT_EQ(loaded.size(), 14u);
  // The same records as the table: loading wrote into them.
  EXPECT_EQ(loaded[0].get(), associations_.NormalFileAssociations()[0].get());
  std::wstring windows = SystemPaths().WindowsFolderNoSlash;
  ASSERT_FALSE(windows.empty());
  // The expected text comes from reg.exe and passes through WithSystemRootVariable, so the test
  // does not depend on which command the prefix has registered.
  std::wstring raw_txt = text::FromAnsi(DefaultData(kTxtCommand));
  ASSERT_FALSE(raw_txt.empty());
  EXPECT_EQ(loaded[0]->strFileType, L"TXT");
  EXPECT_EQ(loaded[0]->strValue, basFileAssociation::WithSystemRootVariable(raw_txt, windows));
  // Shows that the replacement really took place; the comparison above would also hold for a
  // command outside the Windows folder.
  EXPECT_NE(loaded[0]->strValue.find(L"%SystemRoot%"), std::wstring::npos);
  // The help viewer's command lies under CHM.File; Wine's differs from the table's.
  std::wstring raw_chm = text::FromAnsi(DefaultData(L"CHM.File\\shell\\open\\command"));
  EXPECT_EQ(loaded[7]->strValue, basFileAssociation::WithSystemRootVariable(raw_chm, windows));
  EXPECT_EQ(associations_.GetActualKey(loaded, 7), L"CHM.");
  // No open command for shortcuts: nothing loaded.
  if (!ReadRaw(L"LNKFile\\shell\\open\\command").exists) {
    EXPECT_EQ(loaded[13]->strValue, L"");
  }
}

TEST_F(FileAssociationsWinTest, RestoringTheTextCommandBacksUpAndWritesExpandableText) {
  std::string before = Shown(kTxtCommand);
  std::wstring backup = folder_ / L"assoc.reg";
  // The type name is matched with its case: "txt" finds no record, so neither the command nor a
  // backup file may appear.
  associations_.SetDefaultFileAssociation(L"txt", backup);  // the short name is exact
  EXPECT_EQ(Shown(kTxtCommand), before);
  EXPECT_EQ(GetFileAttributesW(backup.c_str()), INVALID_FILE_ATTRIBUTES);
  // A backup that cannot be written leaves the command as it is.
  associations_.SetDefaultFileAssociation(L"TXT", folder_ / L"no-folder\\assoc.reg");
  EXPECT_EQ(Shown(kTxtCommand), before);

  // With the exact name and a writable path, the backup is made and the table's command replaces
  // the old one.
  associations_.SetDefaultFileAssociation(L"TXT", backup);
  std::string after = Shown(kTxtCommand);
  EXPECT_EQ(RegData(after, RegDefaultName(after)), "%SystemRoot%\\system32\\NOTEPAD.EXE %1");
  // The type matters as much as the text: the system expands %SystemRoot% for readers of
  // REG_EXPAND_SZ, not of REG_SZ.
  EXPECT_EQ(RegType(after, RegDefaultName(after)), "REG_EXPAND_SZ");
  // Both temporary vectors live until the string has been built, so the pointer into the first one
  // is still valid while it is copied.
  std::string backup_text(reinterpret_cast<const char*>(testing_support::ReadAll(backup).data()),
                          testing_support::ReadAll(backup).size());
  // rfind with position 0 matches at the very start only, so the result 0 means that the file
  // begins with this header.
  EXPECT_EQ(backup_text.rfind("REGEDIT4", 0), 0u);

  // The backup brings the old command back through the registry editor.
  RunTool(L"regedit.exe /S \"" + backup + L"\"");
  std::string restored = Shown(kTxtCommand);
  EXPECT_EQ(RegData(restored, RegDefaultName(restored)), RegData(before, RegDefaultName(before)));
}

bool KeyExists(const std::wstring& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

TEST_F(FileAssociationsWinTest, SetAllWithoutBackupRewritesEveryCommand) {
  FileAssociationList table = associations_.NormalFileAssociations();
  std::vector<RawDefault> before;
  // Records the topmost key that is missing. If the type key is absent, as "LNKFile" may be,
  // deleting it takes the command key along; if just the command key is absent, the existing type
  // key must stay.
  for (const auto& r : table) {
    std::wstring type_key = basFileAssociation::ActualKey(*r) + L"File";
    std::wstring key = basFileAssociation::CommandKey(*r, false);
    // Keys the restore creates are removed again afterwards.
    if (!KeyExists(type_key))
      Made(type_key);
    else if (!KeyExists(key))
      Made(key);
    // Has to be read before the restore call, which overwrites these values.
    before.push_back(ReadRaw(key));
  }
  // An empty backup path means that no backup is made, and the commands are still written.
  associations_.SetAllDefaultFileAssociations(L"");
  for (size_t i = 0; i < table.size(); ++i) {
    std::wstring key = basFileAssociation::CommandKey(*table[i], false);
    EXPECT_EQ(RawText(key), table[i]->strShellOpenDefaultValue) << text::ToUtf8(key);
    // The shortcut record has an empty command, for which the raw read above is the whole check.
    if (!table[i]->strShellOpenDefaultValue.empty()) {
      EXPECT_EQ(text::FromAnsi(DefaultData(key)), table[i]->strShellOpenDefaultValue);
    }
    // Written back inside the loop, right after its check; keys that did not exist are left to
    // TearDown.
    if (before[i].exists) WriteRaw(key, before[i]);
  }
}

TEST_F(FileAssociationsWinTest, SetsAndClearsTheAssociationOfAnExtension) {
  std::wstring ext = Made(L".kvt" + suffix_);
  std::wstring type = Made(L"kvt" + suffix_ + L"file");
  std::wstring backup = folder_ / L"ext.reg";
  // The extension is passed without its dot, yet the entry must appear under the name with the
  // dot, which is what ext holds.
  ASSERT_TRUE(associations_.SetFileAssociation(L"kvt" + suffix_, L"C:\\kvt\\open.exe \"%1\"",
                                               backup, type, L"Korvanta test type",
                                               L"C:\\kvt\\open.exe,0", false));
  EXPECT_EQ(DefaultData(ext), text::ToAnsi(type));
  EXPECT_EQ(DefaultData(type), "Korvanta test type");
  EXPECT_EQ(DefaultData(type + L"\\DefaultIcon"), "C:\\kvt\\open.exe,0");
  EXPECT_EQ(DefaultData(type + L"\\shell\\open\\command"), "C:\\kvt\\open.exe \"%1\"");
  // The lookup goes from the extension to its type key and returns that key's description, not the
  // key name.
  EXPECT_EQ(associations_.GetFileTypeName(ext), L"Korvanta test type");

  // The last argument asks for clearing. No type name is passed, so the type has to be found
  // through the extension's existing entry.
  ASSERT_TRUE(associations_.SetFileAssociation(ext, L"", backup, L"", L"", L"", true));
  EXPECT_EQ(DefaultData(ext), text::ToAnsi(type));  // the type name stays
  EXPECT_EQ(DefaultData(type), "Korvanta test type");
  // reg.exe prints the key's path only if the key exists. Together with the empty raw text this
  // shows that the icon key was kept and its default value emptied.
  EXPECT_NE(Shown(type + L"\\DefaultIcon").find("HKEY_CLASSES_ROOT"), std::string::npos);
  EXPECT_EQ(RawText(type + L"\\DefaultIcon"), L"");
  EXPECT_NE(Shown(type + L"\\shell\\open\\command").find("HKEY_CLASSES_ROOT"), std::string::npos);
  EXPECT_EQ(RawText(type + L"\\shell\\open\\command"), L"");
}

TEST_F(FileAssociationsWinTest, NoTypeNameChangesNothing) {
  std::wstring ext = Made(L".kvn" + suffix_);
  // An empty type name would turn the icon and command paths into keys directly under the root.
  // Their presence is noted first, since the check is that nothing changed, not that they are
  // absent.
  bool root_icon = KeyExists(L"DefaultIcon"), root_command = KeyExists(L"shell\\open\\command");
  EXPECT_FALSE(associations_.SetFileAssociation(ext, L"C:\\x.exe", L"", L"", L"d", L"i", false));
  // Clearing an extension that is not registered fails too, even though a type name is given.
  EXPECT_FALSE(associations_.SetFileAssociation(ext, L"", L"", L"typename", L"", L"", true));
  EXPECT_FALSE(KeyExists(ext));
  EXPECT_EQ(KeyExists(L"DefaultIcon"), root_icon);
  EXPECT_EQ(KeyExists(L"shell\\open\\command"), root_command);
}

TEST_F(FileAssociationsWinTest, FullNameListIsSortedAndReadsTheRegisteredTypes) {
  // Given in the opposite order, so the result shows the sorting.
  FileAssociationList list = associations_.LoadFileAssociationsEx2({L".txt", L".BAT"}, true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->strDescription, L".BAT文件关联");
  EXPECT_EQ(list[1]->strDescription, L".txt文件关联");

  std::wstring ext = Made(L".kvf" + suffix_);
  std::wstring type = Made(L"kvf" + suffix_ + L"file");
  ASSERT_TRUE(
      associations_.SetFileAssociation(ext, L"C:\\kvt\\f.exe %1", L"", type, L"Kvt F", L"", false));
  // The empty extension is dropped: two go in, one record comes out.
  list = associations_.LoadFileAssociationsEx2({ext, L""}, true);
  ASSERT_EQ(list.size(), 1u);
  // With the full flag the record carries the registered type key instead of a short name such as
  // TXT.
  EXPECT_EQ(list[0]->strFileType, type);
  EXPECT_EQ(list[0]->strTypeName, L"Kvt F");
  EXPECT_EQ(list[0]->strValue, L"C:\\kvt\\f.exe %1");

  // Without the full flag an extension may come without its dot; the description adds it, and the
  // command equals the one loaded for the table's first record.
  list = associations_.LoadFileAssociationsEx2({L"TXT"}, false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->strDescription, L".TXT文件关联");
  EXPECT_EQ(list[0]->strValue, associations_.LoadFileAssociations()[0]->strValue);
}

}  // namespace

/*
 * Checks registry backups against the real registry: values are written with raw calls, saved
 * through cRegistry as .reg or hive files, and the files are compared byte for byte or imported
 * again with the registry editor. BackupTest supplies a test key, a temporary folder and one
 * cRegistry object that At points at the key and value for each call. The import test also changes
 * keys under HKEY_LOCAL_MACHINE and the global base folder, which it has to undo itself. A backup
 * that cannot be complete must return false and leave the file as it was.
 */
#include <windows.h>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "registry_win_test.h"
#include "support/test_support.h"

using regtest::RawCreate;
using regtest::RawSet;
using regtest::RawSetString;
using regtest::TestKey;

namespace {

// Returns the bytes unconverted, so comparisons cover line ends and code page. A missing file
// gives a marker text, which keeps it distinct from an empty file and shows up in the failure
// message.
std::string FileText(const std::wstring& path) {
  auto r = os::ReadFile(path);
  return r ? std::string(r->begin(), r->end()) : std::string("<no file>");
}

// Counts up from 1, so a lost, repeated or misplaced byte at a line break shows in the comparison.
std::vector<uint8_t> Seq(int n) {
  std::vector<uint8_t> b;
  for (int i = 1; i <= n; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

// Joins the test key with what a backup needs: a temporary folder for the files and a registry
// object to write them. Paths given to Key are relative to the test key, whereas At takes the full
// path below HKEY_CURRENT_USER.
class BackupTest : public TestKey {
 protected:
  // Builds the expected key line, with no argument for the test key itself. It is converted with
  // ToAnsi because the backup files hold code page text, not UTF-16.
  std::string Key(const std::wstring& rel = L"") const {
    return "[HKEY_CURRENT_USER\\" + text::ToAnsi(rel.empty() ? path_ : Sub(rel)) + "]\r\n";
  }
  // Sets root, key and value every time, because r_ is reused and would otherwise still point at
  // the value of the call before. The default empty value name suits whole-key backups.
  cRegistry& At(const std::wstring& path, const std::wstring& value = L"") {
    r_.SetClassKey(kHkeyCurrentUser);
    r_.SetSectionKey(path);
    r_.SetValueKey(value);
    return r_;
  }
  std::wstring RegExport(const std::wstring& file) {
    // An earlier export is deleted first, so that a run of the editor that wrote nothing cannot
    // pass off the old file as its result.
    DeleteFileW(file.c_str());
    std::wstring key = L"HKEY_CURRENT_USER\\" + path_;
    EXPECT_EQ(regtest::RunAndWait(L"regedit.exe /E \"" + file + L"\" \"" + key + L"\""), 0);
    auto bytes = os::ReadFile(file);
    EXPECT_TRUE(bytes.has_value());
    // The editor exports UTF-16, so two bytes make one character and the length is halved.
    return bytes ? std::wstring(reinterpret_cast<const wchar_t*>(bytes->data()), bytes->size() / 2)
                 : std::wstring();
  }
  testing_support::TempFolder dir_;
  cRegistry r_;
};

}  // namespace

TEST_F(BackupTest, ValueBackupsAreByteExact) {
  RawSetString(HKEY_CURRENT_USER, path_, L"s", REG_SZ, L"C:\\a \"b\"");
  RawSet(HKEY_CURRENT_USER, path_, L"d", REG_DWORD, {10, 0, 0, 0});
  const std::wstring file = dir_ / L"v.reg";
  ASSERT_TRUE(At(path_, L"s").BackupCurrentValue(file, true));
  std::string first = "REGEDIT4\r\n\r\n" + Key() + "\"s\"=\"C:\\\\a \\\"b\\\"\"\r\n\r\n";
  EXPECT_EQ(FileText(file), first);
  ASSERT_TRUE(At(path_, L"d").BackupCurrentValue(file, true));
  // The second backup is appended: its key line and value follow the first ones, but the REGEDIT4
  // heading is not repeated.
  EXPECT_EQ(FileText(file), first + Key() + "\"d\"=dword:0000000a\r\n\r\n");
  // Not appending starts the file again.
  ASSERT_TRUE(At(path_, L"d").BackupCurrentValue(file, false));
  EXPECT_EQ(FileText(file), "REGEDIT4\r\n\r\n" + Key() + "\"d\"=dword:0000000a\r\n\r\n");
}

TEST_F(BackupTest, KeyBackupsAreByteExact) {
  RawSetString(HKEY_CURRENT_USER, Sub(L"a"), L"", REG_SZ, L"默认");
  // 21 bytes is the shortest length that needs a second line: 20 go on the first, which ends in a
  // comma and backslash, and the last one, 15 in hex, follows after two blanks.
  RawSet(HKEY_CURRENT_USER, Sub(L"a\\b"), L"bin", REG_BINARY, Seq(21));
  RawCreate(HKEY_CURRENT_USER, Sub(L"c"));
  const std::wstring file = dir_ / L"k.reg";
  ASSERT_TRUE(At(path_).BackupCurrentKey(file, true, true));
  // A parent stands before its subkeys, and each key ends with an empty line, even one without
  // values such as c. One more line end closes the whole backup.
  std::string expected = "REGEDIT4\r\n\r\n" + Key() + "\r\n" + Key(L"a") + "@=\"" +
                         text::ToAnsi(L"默认") + "\"\r\n\r\n" + Key(L"a\\b") +
                         "\"bin\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,"
                         "14,\\\r\n  15\r\n\r\n" +
                         Key(L"c") + "\r\n\r\n";
  EXPECT_EQ(FileText(file), expected);
  // Not recursive: the key alone.
  const std::wstring one = dir_ / L"one.reg";
  ASSERT_TRUE(At(Sub(L"a")).BackupCurrentKey(one, false, true));
  EXPECT_EQ(FileText(one),
            "REGEDIT4\r\n\r\n" + Key(L"a") + "@=\"" + text::ToAnsi(L"默认") + "\"\r\n\r\n\r\n");
}

TEST_F(BackupTest, WhatCannotBeSavedAnswersFalseAndWritesNothing) {
  const std::wstring file = dir_ / L"f.reg";
  EXPECT_FALSE(At(path_, L"x").BackupCurrentValue(L"", true));
  EXPECT_FALSE(At(Sub(L"missing")).BackupCurrentKey(file, true, true));
  EXPECT_FALSE(os::FileExists(file));

  RawSetString(HKEY_CURRENT_USER, path_, L"ok", REG_SZ, L"v");
  // A good backup is put in place first, so the refusals below must also prove that they leave
  // existing content alone.
  ASSERT_TRUE(At(path_, L"ok").BackupCurrentValue(file, true));
  const std::string before = FileText(file);
  EXPECT_FALSE(At(path_, L"absent").BackupCurrentValue(file, true));
  EXPECT_FALSE(At(Sub(L"missing"), L"ok").BackupCurrentValue(file, true));
  // A name code page 936 cannot hold would come back under another name.
  RawSetString(HKEY_CURRENT_USER, Sub(L"deep\\er"), L"\u0E01", REG_SZ, L"v");
  // The name that cannot be saved lies two levels down, so the refusal has to cover the whole
  // tree: not even the keys above it may be added to the file.
  EXPECT_FALSE(At(path_).BackupCurrentKey(file, true, true));
  EXPECT_EQ(FileText(file), before);
}

TEST_F(BackupTest, SnapshotLinesKeepTheirLayout) {
  const std::string empty_key = "";
  // A key that exists but has no values gives one empty line, whereas a missing key gives no lines
  // at all, as the last check shows.
  EXPECT_EQ(r_.GetKeyValues(kHkeyCurrentUser, path_), std::vector<std::wstring>{L""});
  RawSetString(HKEY_CURRENT_USER, path_, L"", REG_SZ, L"d\"q");
  RawSetString(HKEY_CURRENT_USER, path_, L"x", REG_EXPAND_SZ, L"%SystemRoot%");
  const std::wstring k = L"[HKEY_CURRENT_USER\\" + path_ + L"]";
  auto lines = r_.GetKeyValues(kHkeyCurrentUser, path_);
  // The order in which the registry lists values is not part of what is tested, so the lines are
  // sorted; the empty closing line then comes first.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"", k + L"\"\"=\"d\\\"q\"",
                                              k + L"\"x\"=\"%SystemRoot%\""}));
  // A value asked for by name but not present still gets its line, with nothing after the equals
  // sign, so a later comparison can see that it was gone.
  EXPECT_EQ(r_.GetKeyValuesEx(kHkeyCurrentUser, path_, {L"gone"}),
            (std::vector<std::wstring>{k + L"\"gone\"=", L""}));
  EXPECT_TRUE(r_.GetKeyValuesEx(kHkeyCurrentUser, Sub(L"missing"), {L"x"}).empty());
}

// Hostile names and data: the backup must bring back exactly what was there
// through the registry editor, and nothing else.
TEST_F(BackupTest, HostileBackupRestoresExactlyThroughTheRegistryEditor) {
  // This key is never created by the test. If a line break in a name or a text reached the file
  // unescaped, the import would read the rest as a new key line and create it.
  const std::wstring injected = regtest::TestRootPath() + L"\\Injected";
  const std::wstring inject_line =
      L"\r\n[HKEY_CURRENT_USER\\" + injected + L"]\r\n\"evil\"=\"1\"\r\n";
  const std::wstring h = Sub(L"h\"x]y[z");
  RawSetString(HKEY_CURRENT_USER, h, L"", REG_SZ, L"default \"quoted\" \\");
  RawSetString(HKEY_CURRENT_USER, h, L"a\"b\\c", REG_SZ, L"v\\\"w");
  RawSetString(HKEY_CURRENT_USER, h, L"n" + inject_line, REG_SZ, L"name with line breaks");
  RawSetString(HKEY_CURRENT_USER, h, L"crlf", REG_SZ, L"line1" + inject_line);
  RawSetString(HKEY_CURRENT_USER, h, L"=", REG_SZ, L"@");
  RawSetString(HKEY_CURRENT_USER, h, L"@", REG_SZ, L";");
  RawSetString(HKEY_CURRENT_USER, h, L"trailing backslash", REG_SZ, L"C:\\dir\\");
  RawSetString(HKEY_CURRENT_USER, h, L"empty text", REG_SZ, L"");
  RawSet(HKEY_CURRENT_USER, h, L"no data", REG_SZ, {});
  RawSetString(HKEY_CURRENT_USER, h, L"sz embedded NUL", REG_SZ, std::wstring(L"a\0b", 3));
  RawSetString(HKEY_CURRENT_USER, h, L"中文名", REG_SZ, L"中文数据");
  RawSetString(HKEY_CURRENT_USER, h, L"expand", REG_EXPAND_SZ, L"%SystemRoot%\\x \"q\"");
  // The length is given because the text holds NULs: "one" and its NUL make 4 characters, the
  // bracketed text 21 and its NUL 1, together 26.
  RawSetString(HKEY_CURRENT_USER, h, L"multi", REG_MULTI_SZ,
               std::wstring(L"one\0[HKEY_CURRENT_USER\\x]\0", 26));
  RawSet(HKEY_CURRENT_USER, h, L"dword", REG_DWORD, {1, 2, 3, 4});
  RawSet(HKEY_CURRENT_USER, h, L"big endian", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 0});
  // 40 bytes end exactly at the end of a second line of 20, and 45 leave a part line, so both ways
  // of finishing a hex value are imported.
  RawSet(HKEY_CURRENT_USER, h, L"bin40", REG_BINARY, Seq(40));
  RawSet(HKEY_CURRENT_USER, h, L"bin45", REG_BINARY, Seq(45));
  RawSet(HKEY_CURRENT_USER, h, L"bin empty", REG_BINARY, {});
  RawSet(HKEY_CURRENT_USER, h, L"none", REG_NONE, {});
  RawSet(HKEY_CURRENT_USER, h, L"qword", 11, {1, 2, 3, 4, 5, 6, 7, 8});
  RawSetString(HKEY_CURRENT_USER, h + L"\\one\\two\\three", L"deep", REG_SZ, L"x");
  RawCreate(HKEY_CURRENT_USER, Sub(L"empty key"));

  // The state is recorded in two independent forms, the raw tree and the editor's own export. The
  // parent is recorded too, so that a stray key beside the test key would be noticed.
  const auto tree = regtest::Tree(HKEY_CURRENT_USER, path_);
  const auto parent = regtest::Tree(HKEY_CURRENT_USER, regtest::TestRootPath());
  const std::wstring exported = RegExport(dir_ / L"before.reg");
  const std::wstring backup = dir_ / L"backup.reg";
  ASSERT_TRUE(At(path_).BackupCurrentKey(backup, true, true));

  // An import merges into what is there, so the key must be gone first; otherwise values missing
  // from the backup would still be found afterwards.
  ASSERT_TRUE(r_.DeleteKeys(kHkeyCurrentUser, path_));
  ASSERT_FALSE(regtest::RawKeyExists(HKEY_CURRENT_USER, path_));
  ASSERT_EQ(regtest::RunAndWait(L"regedit.exe /S \"" + backup + L"\""), 0) << FileText(backup);

  EXPECT_EQ(regtest::Tree(HKEY_CURRENT_USER, path_), tree) << FileText(backup);
  EXPECT_EQ(RegExport(dir_ / L"after.reg"), exported);
  EXPECT_FALSE(regtest::RawKeyExists(HKEY_CURRENT_USER, injected));
  EXPECT_FALSE(regtest::RawKeyExists(HKEY_CURRENT_USER, L"x"));
  EXPECT_EQ(regtest::Tree(HKEY_CURRENT_USER, regtest::TestRootPath()), parent);
}

// A Debugger value under the editor's name in Image File Execution Options makes Windows start
// that other program in its place. ImportRegistry must therefore save and remove such entries
// before it starts the editor, and this test plants two of them and checks both the removal and
// the saved copy.
TEST_F(BackupTest, ImportTakesTheDebuggerOffTheRegistryEditorFirst) {
  const std::wstring options = cRegistryCommon::ImageFileExecutionOptions();
  const std::wstring hook = options + L"regedit.exe";
  // Remembered so that the clean-up deletes the key only if this test created it.
  const bool had_hook_key = regtest::RawKeyExists(HKEY_LOCAL_MACHINE, hook);
  RawSetString(HKEY_LOCAL_MACHINE, hook, L"Debugger", REG_SZ, L"C:\\evil.exe");
  RawSetString(HKEY_LOCAL_MACHINE, options, L"regedit.exe", REG_SZ, L"C:\\evil.exe");
  SetBaseFolder(dir_.path());
  // ConfigFolder depends on the base folder just set, so it can be created only now; the removed
  // entries are saved in it.
  os::MakeFolders(ConfigFolder());
  basHelper2::InitSystemPaths();  // the editor's folder, as the program's start-up fills it

  const std::wstring file = dir_ / L"import.reg";
  testing_support::WriteAll(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + text::ToAnsi(path_) +
                                      "]\r\n\"imported\"=\"yes\"\r\n\r\n");
  const auto editor_size = os::FileSize(cRegistry::GetRegeditPath());
  r_.ImportRegistry(file);
  // The test does not count on the editor having finished when ImportRegistry returns. It looks
  // for the value every 100 ms, 300 times at most, which is about 30 seconds.
  for (int i = 0; i < 300 && regtest::RawGet(HKEY_CURRENT_USER, path_, L"imported").type != REG_SZ;
       ++i)
    Sleep(100);
  EXPECT_EQ(regtest::RawGet(HKEY_CURRENT_USER, path_, L"imported").type, REG_SZ);
  EXPECT_EQ(regtest::RawGet(HKEY_LOCAL_MACHINE, hook, L"Debugger").type, 0xFFFFFFFFu);
  EXPECT_EQ(regtest::RawGet(HKEY_LOCAL_MACHINE, options, L"regedit.exe").type, 0xFFFFFFFFu);
  std::string saved = FileText(ConfigFolder() + L"RegeditOptionsBackup.reg");
  EXPECT_NE(saved.find("\"Debugger\"=\"C:\\\\evil.exe\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"regedit.exe\"=\"C:\\\\evil.exe\""), std::string::npos) << saved;
  EXPECT_EQ(os::FileSize(cRegistry::GetRegeditPath()), editor_size);  // the editor stays
  SetBaseFolder(L"");
  if (!had_hook_key) RegDeleteKeyW(HKEY_LOCAL_MACHINE, hook.c_str());
}

TEST_F(BackupTest, HiveSaveWritesAFile) {
  RawSetString(HKEY_CURRENT_USER, path_, L"v", REG_SZ, L"saved");
  const std::wstring file = dir_ / L"hive.dat";
  EXPECT_TRUE(r_.SaveKey(path_, file, kHkeyCurrentUser));
  auto size = os::FileSize(file);
  ASSERT_TRUE(size.has_value());
  EXPECT_GT(*size, 0u);
  // A missing key must fail without leaving an empty file behind that could be taken for a backup.
  EXPECT_FALSE(r_.SaveKey(Sub(L"missing"), dir_ / L"none.dat", kHkeyCurrentUser));
  EXPECT_FALSE(os::FileExists(dir_ / L"none.dat"));
}

TEST_F(BackupTest, LongTreesGetAnExtraLineEndAfterEvery500thKey) {
  std::vector<std::wstring> names;
  for (int i = 0; i < 501; ++i) {
    wchar_t n[8];
    // Zero padding makes the names sort in the order of their numbers, k000 to k500, which is the
    // order the expected text assumes.
    swprintf(n, 8, L"k%03d", i);
    names.push_back(n);
    RawCreate(HKEY_CURRENT_USER, Sub(n));
  }
  const std::wstring file = dir_ / L"long.reg";
  ASSERT_TRUE(At(path_).BackupCurrentKey(file, true, true));
  std::string expected = "REGEDIT4\r\n\r\n" + Key() + "\r\n";
  for (size_t i = 0; i < names.size(); ++i) {
    expected += Key(names[i]) + "\r\n";
    // With i = 498 this is k498: the top key is number 1 and k000 number 2, so k498 is number 500.
    // Two more keys follow, which shows that the extra line end comes in the middle of the file.
    if (i + 2 == 500) expected += "\r\n";  // the top key is the first of the 500
  }
  expected += "\r\n";
  EXPECT_EQ(FileText(file), expected);
}

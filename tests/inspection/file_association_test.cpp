// The table of standard file types and the key names of file associations.
#include "inspection/file_association.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Order is part of the contract: the tests on the real registry pick records by index, 0 for TXT,
// 7 for CHM and 13 for LNK.
TEST(FileAssociationTable, FourteenStandardTypesInOrder) {
  struct Row {
    const wchar_t* type;
    const wchar_t* command;
  };
  const std::wstring notepad = L"%SystemRoot%\\system32\\NOTEPAD.EXE %1";
  const std::wstring run = L"\"%1\" %*";
  const std::wstring script = L"%SystemRoot%\\System32\\WScript.exe \"%1\" %*";
  // The rows keep bare pointers into the three strings above, which must outlive them.
  const Row rows[] = {
      {L"TXT", notepad.c_str()},
      {L"EXE", run.c_str()},
      {L"COM", run.c_str()},
      {L"PIF", run.c_str()},
      {L"REG", L"regedit.exe \"%1\""},
      {L"BAT", run.c_str()},
      {L"SCR", L"\"%1\" /S"},
      {L"CHM", L"\"%SystemRoot%\\hh.exe\" %1"},
      {L"HLP", L"%SystemRoot%\\System32\\winhlp32.exe %1"},
      {L"INI", notepad.c_str()},
      {L"INF", notepad.c_str()},
      {L"VBS", script.c_str()},
      {L"JS", script.c_str()},
      {L"LNK", L""},
  };
  FileAssociationList table = basFileAssociation::BuildNormalFileAssociations();
  // Stops here on a different size, since the loop indexes rows by the table's length.
  ASSERT_EQ(table.size(), std::size(rows));
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i]->strFileType, rows[i].type);
    EXPECT_EQ(table[i]->strShellOpenDefaultValue, rows[i].command);
    EXPECT_EQ(table[i]->strDescription, std::wstring(L".") + rows[i].type + L"文件关联");
    // Stays empty until a load from the registry fills it.
    EXPECT_EQ(table[i]->strValue, L"");
  }
}

// A short type gets "File" appended, while a full name is used as it stands. CHM is the exception
// in both forms and in either case: it takes a dot, giving "CHM.File" or "chm.".
TEST(FileAssociationTable, KeysOfTheOpenCommands) {
  cFileAssociation record;
  struct Case {
    const wchar_t* type;
    bool full;
    const wchar_t* key;
  };
  for (const auto& c : {Case{L"TXT", false, L"TXTFile\\shell\\open\\command"},
                        Case{L"CHM", false, L"CHM.File\\shell\\open\\command"},
                        Case{L"chm", false, L"chm.File\\shell\\open\\command"},
                        Case{L"txtfile", true, L"txtfile\\shell\\open\\command"},
                        Case{L"chm", true, L"chm.\\shell\\open\\command"}}) {
    record.strFileType = c.type;
    EXPECT_EQ(basFileAssociation::CommandKey(record, c.full), c.key);
  }
}

// The folder is matched without case and at each occurrence, so a command naming it twice gets two
// variables. Other paths, and values that already hold the variable, pass unchanged.
TEST(FileAssociationTable, WindowsFolderBecomesTheVariable) {
  struct Case {
    const wchar_t* value;
    const wchar_t* loaded;
  };
  for (const auto& c :
       {Case{L"C:\\WINDOWS\\system32\\NOTEPAD.EXE %1", L"%SystemRoot%\\system32\\NOTEPAD.EXE %1"},
        Case{L"\"c:\\windows\\hh.exe\" %1", L"\"%SystemRoot%\\hh.exe\" %1"},
        Case{L"%SystemRoot%\\system32\\NOTEPAD.EXE %1", L"%SystemRoot%\\system32\\NOTEPAD.EXE %1"},
        Case{L"C:\\Windows\\a.exe C:\\Windows\\b.txt", L"%SystemRoot%\\a.exe %SystemRoot%\\b.txt"},
        Case{L"D:\\Tools\\x.exe %1", L"D:\\Tools\\x.exe %1"}}) {
    EXPECT_EQ(basFileAssociation::WithSystemRootVariable(c.value, L"C:\\Windows"), c.loaded);
  }
  // With an empty folder name there is nothing to look for, and the value must come back as it
  // was.
  EXPECT_EQ(basFileAssociation::WithSystemRootVariable(L"C:\\Windows\\x", L""), L"C:\\Windows\\x");
}

}  // namespace

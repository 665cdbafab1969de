/*
 * Supplies the text side of the association work: a table of standard types with their open
 * commands, and the rules that turn a record into its registry key. The registry code builds its
 * table here once per object, asks CommandKey where a record's command lies, and passes the
 * commands it reads through WithSystemRootVariable. Nothing here keeps state or touches the
 * registry.
 */
#include "inspection/file_association.h"

#include <iterator>

#include "foundation/text_codec.h"

namespace basFileAssociation {

FileAssociationList BuildNormalFileAssociations() {
  // Name and command pairs; "*", "." and "," stand for the shared commands.
  // clang-format off
  static const wchar_t* const kPairs[] = {
      L"TXT", L".",  L"EXE", L"*",  L"COM", L"*",  L"PIF", L"*",
      L"REG", L"regedit.exe \"%1\"",
      L"BAT", L"*",
      L"SCR", L"\"%1\" /S",
      // The help viewer lies in the Windows folder, wherever that is.
      L"CHM", L"\"%SystemRoot%\\hh.exe\" %1",
      L"HLP", L"%SystemRoot%\\System32\\winhlp32.exe %1",
      L"INI", L".",  L"INF", L".",  L"VBS", L",",  L"JS", L",",
      L"LNK", L"",
  };
  // clang-format on
  FileAssociationList table;
  for (size_t i = 0; i + 1 < std::size(kPairs); i += 2) {
    auto record = std::make_shared<cFileAssociation>();
    record->strFileType = kPairs[i];
    record->strDescription = L"." + record->strFileType + L"文件关联";
    std::wstring command = kPairs[i + 1];
    // Only a command that is exactly one of the signs is replaced; the empty one of LNK stays
    // empty.
    if (command == L"*")
      command = L"\"%1\" %*";
    else if (command == L".")
      command = L"%SystemRoot%\\system32\\NOTEPAD.EXE %1";
    else if (command == L",")
      command = L"%SystemRoot%\\System32\\WScript.exe \"%1\" %*";
    record->strShellOpenDefaultValue = command;
    table.push_back(std::move(record));
  }
  return table;
}

std::wstring ActualKey(const cFileAssociation& record) {
  // "CHM" gives "CHM.", so CommandKey yields "CHM.File\shell\open\command".
  if (text::EqualsNoCase(record.strFileType, L"chm")) return record.strFileType + L".";
  return record.strFileType;
}

std::wstring CommandKey(const cFileAssociation& record, bool full_name) {
  return ActualKey(record) + (full_name ? L"" : L"File") + L"\\shell\\open\\command";
}

std::wstring WithSystemRootVariable(std::wstring_view command, std::wstring_view windows_folder) {
  std::wstring out(command);
  if (windows_folder.empty()) return out;
  size_t at = 0;
  while ((at = text::FindNoCase(out, windows_folder, at)) != std::wstring::npos) {
    out.replace(at, windows_folder.size(), L"%SystemRoot%");
    // 12 is the length of "%SystemRoot%"; the search goes on behind the inserted text, never
    // inside it.
    at += 12;
  }
  return out;
}

}  // namespace basFileAssociation

// cFileAssociations: the open commands Windows runs for common file types. It
// carries the table of 14 standard types with the command a clean system has,
// reads the commands the system has now, restores the standard ones after a
// backup, and reads or writes the association of any extension. Everything
// works under HKEY_CLASSES_ROOT through the object's own registry accessor.
//
// The table and the key names are portable; the registry operations are
// Windows-only (file_association_win.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class cRegistry;

// One file type (data only).
class cFileAssociation {
 public:
  std::wstring strFileType;               // "TXT" ...; with full names the type's registry name
  std::wstring strShellOpenDefaultValue;  // the standard open command (table only)
  std::wstring strDescription;            // ".TXT文件关联"
  std::wstring strValue;                  // the current command; empty when there is none
  std::wstring strTypeName;               // the type's display name (full names only)
};

// Lists share their records: loading writes strValue into them.
using FileAssociationList = std::vector<std::shared_ptr<cFileAssociation>>;

namespace basFileAssociation {

// The 14 standard types in table order, built from the name and command pairs.
FileAssociationList BuildNormalFileAssociations();
// The key of a record: its type, with "." appended for "chm" in any case.
std::wstring ActualKey(const cFileAssociation& record);
// The open-command key: the actual key, "File" unless full names, then
// "\shell\open\command".
std::wstring CommandKey(const cFileAssociation& record, bool full_name);
// Every occurrence of the Windows folder (any case) becomes "%SystemRoot%".
std::wstring WithSystemRootVariable(std::wstring_view command, std::wstring_view windows_folder);

}  // namespace basFileAssociation

class cFileAssociations {
 public:
  cFileAssociations();  // Windows builds only, as the registry operations below
  ~cFileAssociations();
  cFileAssociations(const cFileAssociations&) = delete;
  cFileAssociations& operator=(const cFileAssociations&) = delete;

  cRegistry& Registry() { return *registry_; }
  // A new list over the shared table records (positions 0 to 13).
  FileAssociationList NormalFileAssociations() const { return table_; }
  // The display name of the type the extension (with its dot) is registered for.
  std::wstring GetFileTypeName(std::wstring_view strExtension);
  FileAssociationList LoadFileAssociationsEx2(const std::vector<std::wstring>& strFileTypes,
                                              bool blnFullName);
  FileAssociationList LoadFileAssociationsEx(FileAssociationList ucmFileAssociations,
                                             bool blnFullName);
  FileAssociationList LoadFileAssociations();
  void SetAllDefaultFileAssociations(std::wstring_view strBackupFile);
  std::wstring GetActualKey(const FileAssociationList& ucmFileAssociations, int32_t lngIndex) const;
  // The standard command of the table type named exactly (case matters).
  void SetDefaultFileAssociation(std::wstring_view strFileAssociation,
                                 std::wstring_view strBackupFile);
  // False, with nothing changed, when the extension ends up with no type name:
  // the keys below would lie directly under HKEY_CLASSES_ROOT.
  bool SetFileAssociation(std::wstring_view strExtension, std::wstring_view strApp,
                          std::wstring_view strBackupFile, std::wstring_view strFileTypeName,
                          std::wstring_view strFileTypeDescription,
                          std::wstring_view strDefaultIcon, bool blnRemove);

 private:
  std::unique_ptr<cRegistry> registry_;
  FileAssociationList table_;
};

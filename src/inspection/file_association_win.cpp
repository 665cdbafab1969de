// The registry side of cFileAssociations.
#include <variant>

#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/text_helpers.h"
#include "inspection/file_association.h"

namespace {

constexpr uint32_t kTextType = 1;  // REG_SZ; stored expandable when it holds two "%"

// A value that is not a plain string, such as a number or a string list, gives empty text and so
// looks like a missing one to the callers.
std::wstring AsText(const RegValue& v) {
  if (const auto* s = std::get_if<std::wstring>(&v)) return *s;
  return {};
}

}  // namespace

cFileAssociations::cFileAssociations()
    : registry_(std::make_unique<cRegistry>()),
      table_(basFileAssociation::BuildNormalFileAssociations()) {}

// Defined here, where cRegistry is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
cFileAssociations::~cFileAssociations() = default;

namespace {

// The default value of a key under HKEY_CLASSES_ROOT as text.
std::wstring DefaultValue(cRegistry& reg, std::wstring_view key) {
  // The accessor stays on this key afterwards, so code that goes on using it has to select its own
  // key again.
  reg.SetClassKey(kHkeyClassesRoot);
  reg.SetSectionKey(key);
  reg.SetValueKey(L"");
  return AsText(reg.Value());
}

void WriteDefault(cRegistry& reg, std::wstring_view key, std::wstring_view value) {
  reg.SetClassKey(kHkeyClassesRoot);
  reg.SetSectionKey(key);
  reg.SetValueKey(L"");
  reg.SetValueType(kTextType);
  reg.SetValue(std::wstring(value));
}

}  // namespace

// Two steps through the registry: the extension's default value names the type, and that type's
// default value is the display name, as in ".txt" to "txtfile" to "Text Document".
std::wstring cFileAssociations::GetFileTypeName(std::wstring_view strExtension) {
  std::wstring type = DefaultValue(*registry_, strExtension);
  return DefaultValue(*registry_, type);
}

// The list is a copy but its records are shared, so the new strValue shows up in every list that
// holds them, table_ included.
FileAssociationList cFileAssociations::LoadFileAssociationsEx(
    FileAssociationList ucmFileAssociations, bool blnFullName) {
  const std::wstring& windows = SystemPaths().WindowsFolderNoSlash;
  for (auto& record : ucmFileAssociations) {
    // Cleared before the checks, so a record whose key has gone does not keep the command of an
    // earlier load.
    record->strValue.clear();
    if (record->strFileType.empty()) continue;  // names no type
    registry_->SetClassKey(kHkeyClassesRoot);
    registry_->SetSectionKey(basFileAssociation::CommandKey(*record, blnFullName));
    registry_->SetValueKey(L"");
    if (!registry_->KeyExists()) continue;
    // Brings the command into the form the table uses: "C:\Windows\system32\NOTEPAD.EXE %1"
    // becomes "%SystemRoot%\system32\NOTEPAD.EXE %1" when Windows lies in C:\Windows.
    record->strValue =
        basFileAssociation::WithSystemRootVariable(AsText(registry_->Value()), windows);
  }
  return ucmFileAssociations;
}

FileAssociationList cFileAssociations::LoadFileAssociations() {
  return LoadFileAssociationsEx(table_, false);
}

FileAssociationList cFileAssociations::LoadFileAssociationsEx2(
    const std::vector<std::wstring>& strFileTypes, bool blnFullName) {
  // Sorts a copy; the result follows the sorted names, not the caller's order.
  std::vector<std::wstring> names = strFileTypes;
  basHelper2::SortStrings(names);
  FileAssociationList list;
  for (const auto& name : names) {
    if (name.empty()) continue;
    auto record = std::make_shared<cFileAssociation>();
    record->strDescription = (blnFullName ? L"" : L".") + name + L"文件关联";
    // With full names, name is a whole extension such as ".txt", and the type it is registered for
    // becomes strFileType. An unregistered extension keeps an empty type: it stays in the list
    // with its description, and the loader reads no command for it.
    if (blnFullName) {
      record->strFileType = DefaultValue(*registry_, name);
      if (!record->strFileType.empty())
        record->strTypeName = DefaultValue(*registry_, record->strFileType);
    } else {
      record->strFileType = name;
    }
    list.push_back(std::move(record));
  }
  // The caller gets at least one record; this blank one has no type, so the loader passes over it.
  if (list.empty()) list.push_back(std::make_shared<cFileAssociation>());
  return LoadFileAssociationsEx(std::move(list), blnFullName);
}

std::wstring cFileAssociations::GetActualKey(const FileAssociationList& ucmFileAssociations,
                                             int32_t lngIndex) const {
  if (lngIndex < 0 || lngIndex >= static_cast<int32_t>(ucmFileAssociations.size())) return {};
  return basFileAssociation::ActualKey(*ucmFileAssociations[static_cast<size_t>(lngIndex)]);
}

void cFileAssociations::SetDefaultFileAssociation(std::wstring_view strFileAssociation,
                                                  std::wstring_view strBackupFile) {
  for (const auto& record : table_) {
    // Exact comparison; a name outside the table ends the loop with nothing changed.
    if (record->strFileType != strFileAssociation) continue;
    registry_->SetClassKey(kHkeyClassesRoot);
    registry_->SetSectionKey(basFileAssociation::CommandKey(*record, false));
    registry_->SetValueKey(L"");
    if (!registry_->KeyExists()) registry_->CreateKey();
    // A command whose asked-for backup could not be written stays as it is.
    if (!strBackupFile.empty() && registry_->ValueExists() &&
        !registry_->BackupCurrentValue(strBackupFile, true)) {
      errors::SetError(errors::kPathAccess, L"Backup not written, nothing changed: " +
                                                basFileAssociation::CommandKey(*record, false));
      basCoreEngine::WriteErrorLog(L"(FileAssociation.SetDefault)");
      return;
    }
    registry_->SetValueType(kTextType);
    registry_->SetValue(record->strShellOpenDefaultValue);
    return;
  }
}

void cFileAssociations::SetAllDefaultFileAssociations(std::wstring_view strBackupFile) {
  // Fills strValue with the commands found before the restore. Nothing reloads them afterwards, so
  // the records show the old commands until the next load. A type whose backup fails is left alone
  // and the loop goes on with the next.
  LoadFileAssociations();
  for (const auto& record : table_) SetDefaultFileAssociation(record->strFileType, strBackupFile);
}

bool cFileAssociations::SetFileAssociation(std::wstring_view strExtension, std::wstring_view strApp,
                                           std::wstring_view strBackupFile,
                                           std::wstring_view strFileTypeName,
                                           std::wstring_view strFileTypeDescription,
                                           std::wstring_view strDefaultIcon, bool blnRemove) {
  cRegistry& reg = *registry_;
  std::wstring extension(strExtension);
  if (extension.empty() || extension[0] != L'.') extension = L"." + extension;
  reg.SetClassKey(kHkeyClassesRoot);
  reg.SetSectionKey(extension);
  reg.SetValueKey(L"");
  bool exists = reg.KeyExists();
  std::wstring current = exists ? AsText(reg.Value()) : std::wstring();
  // An existing registration wins over strFileTypeName: if ".abc" already points to "abcfile", the
  // keys below are those of "abcfile" whatever name was passed. On removal the passed name is not
  // used at all, so an unregistered extension ends in the refusal below.
  std::wstring type =
      !current.empty() ? current : (blnRemove ? L"" : std::wstring(strFileTypeName));
  if (type.empty()) {
    // The type's keys would lie directly under HKEY_CLASSES_ROOT.
    errors::SetError(errors::kInvalidCall, L"no file type name for " + extension);
    basCoreEngine::WriteErrorLog(L"(FileAssociation.Set)");
    return false;
  }
  if (current.empty()) WriteDefault(reg, extension, blnRemove ? L"" : strFileTypeName);
  // Read back, so the keys below hang under the name the registry now holds.
  type = DefaultValue(reg, extension);
  if (!blnRemove) WriteDefault(reg, type, strFileTypeDescription);
  const std::wstring icon_key = type + L"\\DefaultIcon";
  if (!blnRemove && !strDefaultIcon.empty()) {
    WriteDefault(reg, icon_key, strDefaultIcon);
  } else if (blnRemove) {
    // Removal empties the icon only where its key is present. The root is still HKEY_CLASSES_ROOT
    // from the calls above.
    reg.SetSectionKey(icon_key);
    if (reg.KeyExists()) WriteDefault(reg, icon_key, L"");
  }
  const std::wstring command_key = type + L"\\shell\\open\\command";
  reg.SetClassKey(kHkeyClassesRoot);
  reg.SetSectionKey(command_key);
  reg.SetValueKey(L"");
  if (!reg.KeyExists()) reg.CreateKey();
  if (!strBackupFile.empty()) reg.BackupCurrentValue(strBackupFile, true);
  // Removal empties the command but deletes no keys, and the extension stays linked to its type.
  WriteDefault(reg, command_key, blnRemove ? L"" : strApp);
  return true;
}

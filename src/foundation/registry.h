// cRegistry: the program's one gateway to the registry. A caller points the
// object at a value (ClassKey, SectionKey, ValueKey) and reads or writes Value
// or calls the key and value operations. No key stays open between calls.
// Windows builds only (the members are defined in registry*_win.cpp,
// reg_backup_win.cpp and remote_registry_win.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/reg_text.h"

// A value as it travels: empty, text, list of texts, 32-bit number, byte list.
using RegValue = std::variant<std::monostate, std::wstring, std::vector<std::wstring>, int32_t,
                              std::vector<uint8_t>>;

class cRegistry {
 public:
  cRegistry() = default;
  ~cRegistry();
  cRegistry(const cRegistry&) = delete;
  cRegistry& operator=(const cRegistry&) = delete;

  // --- Remote mode (remote_registry_win.cpp) ---
  const std::wstring& RemoteComputer() const { return remote_computer_; }
  const std::wstring& RemoteUserName() const { return remote_user_; }
  const std::wstring& RemotePassword() const { return remote_password_; }
  bool IsRemoteRegistry() const { return is_remote_; }
  void SetIsRemoteRegistry(bool blnIsRemoteRegistry) { is_remote_ = blnIsRemoteRegistry; }
  // Logs on to the computer's IPC share and connects the current root there;
  // strResult receives the platform's error text on failure.
  bool ConnectToRegistry(std::wstring_view strRemoteComputer, std::wstring_view strUserName,
                         std::wstring_view strPassword, std::wstring& strResult);
  // Connects the current ClassKey root on RemoteComputer; true when connected.
  bool ConnectRegistryClass();
  void DisconnectRegistry(std::wstring_view strRemoteComputer);

  // --- Backups and .reg text (reg_backup_win.cpp) ---
  // Binary hive save and restore of a key; true when done.
  bool SaveKey(std::wstring_view sKeyName, std::wstring_view sFileName,
               RegistryClass lPredefinedKey);
  bool RestoreKey(std::wstring_view sKeyName, std::wstring_view sFileName,
                  RegistryClass lPredefinedKey);
  // Whole-registry export through the registry editor (not awaited).
  void BackupWholeRegistry(std::wstring_view strOutputFile);
  static std::wstring GetRegeditPath();
  // Puts the registry editor back from the system's cache copy when missing or
  // truncated; never removes the one that is there.
  void ReadyRegedit();
  // Removes a debugger hooked onto the registry editor (after a backup), then
  // imports the file through the registry editor (not awaited).
  void ImportRegistry(std::wstring_view strOutputFile);
  std::vector<std::wstring> GetKeyValuesEx(RegistryClass udeRegistryClass,
                                           std::wstring_view strSectionKey,
                                           const std::vector<std::wstring>& strValueKeys);
  std::vector<std::wstring> GetKeyValues(RegistryClass udeRegistryClass,
                                         std::wstring_view strSectionKey);
  bool BackupCurrentKey(std::wstring_view strOutputFile, bool blnRecursive, bool blnAppend);
  bool BackupCurrentValue(std::wstring_view strOutputFile, bool blnAppend);
  // A removal with its backup: when the current key (with its tree) or value
  // exists, its backup is appended to the file (no backup for an empty name)
  // and it is deleted. Nothing is deleted when the asked-for backup could not
  // be written (logged "(Registry.BackupAndDelete)"). True when it was deleted.
  bool BackupAndDeleteKeys(std::wstring_view strBackupFile);
  bool BackupAndDeleteValue(std::wstring_view strBackupFile);
  // Appends one backup block; false (and nothing written) when the key or a
  // value could not be read or written in a form that restores it exactly.
  bool BackupRegistry(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                      std::wstring_view strValueKey, bool blnRecursive, bool blnIsSectionKey,
                      std::wstring_view strOutputFile, bool blnAppend);
  static std::wstring GetRegistryClassName(RegistryClass udeRegistryClass) {
    return regtext::RegistryClassName(udeRegistryClass);
  }
  static std::wstring EncodeValue(std::wstring_view strValue) {
    return regtext::EncodeValue(strValue);
  }

  // --- Keys, values, enumeration, copy (registry_win.cpp) ---
  bool CopySection(RegistryClass udeOriginalRegistryClass, std::wstring_view strOriginalSection,
                   RegistryClass udeDestinationRegistryClass,
                   std::wstring_view strDestinationSection, bool blnRecursive, bool blnForce);
  bool KeyExists();
  bool CreateKey();
  bool DeleteKey();
  bool DeleteKeyEx(std::wstring_view strSectionKey);
  // Deletes the key and its whole tree under the given root; refuses an empty
  // path or a bare root. True when the key is gone.
  bool DeleteKeys(RegistryClass udeRegistryClass, std::wstring_view strSectionKey);
  bool DeleteValue();
  // True when the value exists (also with empty data).
  bool ValueExists();
  // Sets the three addressing properties, then writes Value.
  void SetValue(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                std::wstring_view strValueKey, const RegValue& vValue);
  void RemoveValue(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                   std::wstring_view strValueKey);
  void SetBinary(bool blnBinary) { binary_ = blnBinary; }
  void SetHonorType(bool blnHonorType) { honor_type_ = blnHonorType; }
  void SetHonorValue(bool blnHonorValue) { honor_value_ = blnHonorValue; }
  RegValue Value();
  // Writes the value by ValueType. A list of texts with ValueType
  // REG_MULTI_SZ becomes a multi-string value (its empty texts left out). A
  // value that cannot be converted (a list for another string type, a number
  // beyond 32 bits) raises errors::KorvantaError.
  void SetValue(const RegValue& vValue);
  bool EnumerateValuesEx(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                         std::vector<std::wstring>& strKeyNames, int32_t& lngKeyCount);
  bool EnumerateValues(std::vector<std::wstring>& strKeyNames, int32_t& lngKeyCount);
  bool EnumerateSectionsEx(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                           std::vector<std::wstring>& sSect, int32_t& iSectCount,
                           int32_t lngDefaultBuffer = 1000, int32_t lngIncreaseBuffer = 10000);
  bool EnumerateSectionsPattern(std::wstring_view sSectionKey, std::wstring_view strPattern,
                                std::vector<std::wstring>& sSect, int32_t& iSectCount,
                                int32_t lngDefaultBuffer = 1000, int32_t lngIncreaseBuffer = 10000);
  bool EnumerateSections(std::vector<std::wstring>& sSect, int32_t& iSectCount,
                         int32_t lngDefaultBuffer = 1000, int32_t lngIncreaseBuffer = 10000);

  uint32_t ValueType() const { return value_type_; }
  void SetValueType(uint32_t eValueType) { value_type_ = eValueType; }
  RegistryClass ClassKey() const { return class_key_; }
  // In remote mode also connects the chosen root on the remote computer.
  void SetClassKey(RegistryClass eKey);
  const std::wstring& SectionKey() const { return section_key_; }
  void SetSectionKey(std::wstring_view sSectionKey) { section_key_ = sSectionKey; }
  const std::wstring& ValueKey() const { return value_key_; }
  void SetValueKey(std::wstring_view sValueKey) { value_key_ = sValueKey; }
  const RegValue& Default() const { return default_; }
  void SetDefault(const RegValue& vDefault) { default_ = vDefault; }

 private:
  void LogRegistryFailure(int32_t number, std::wstring_view text) const;
  bool DeleteKeyUnder(RegistryClass root, std::wstring_view path);

  RegistryClass class_key_ = 0;
  std::wstring section_key_;
  std::wstring value_key_;
  uint32_t value_type_ = 0;
  bool binary_ = false;
  bool honor_type_ = false;
  bool honor_value_ = false;
  RegValue default_;

  std::wstring remote_computer_;
  std::wstring remote_user_;
  std::wstring remote_password_;
  bool is_remote_ = false;
  RegistryClass remote_handle_ = 0;  // the handle ClassKey holds while connected
};

// The program-wide instance, created on first use.
cRegistry& Registry();

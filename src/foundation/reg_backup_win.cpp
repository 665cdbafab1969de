// Registry backups in the registry editor's REGEDIT4 text, snapshot lines,
// whole-registry export and import through the registry editor, hive files.
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/privilege.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "foundation/registry_win.h"
#include "foundation/text_codec.h"
#include "foundation/working_files.h"

namespace {

// The keys written per flush of a key-mode backup.
constexpr int kKeysPerFlush = 500;

// A backup file opened for one call. A call that fails takes back what it
// wrote, so a half block never reaches a file that may later be imported.
class BackupFile {
 public:
  // With append the file is opened or made and left at its end. Without append CREATE_ALWAYS
  // empties whatever was there, so the call counts as the file's maker and Rollback deletes it
  // instead of cutting it back.
  bool Open(std::wstring_view path, bool append) {
    std::wstring p(path);
    file_.reset(CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) return false;
    // GetLastError must be read before any other call can change it. After a successful
    // OPEN_ALWAYS, ERROR_ALREADY_EXISTS is the only sign that the file was there before.
    created_ = !append || GetLastError() != ERROR_ALREADY_EXISTS;
    path_ = p;
    // The program's own backup: real-time protection does not scan its writes.
    working_files::Add(p);
    LARGE_INTEGER zero{}, end{};
    if (!SetFilePointerEx(file_.get(), zero, &end, FILE_END)) return false;
    // The length before the first write, which is the point Rollback cuts an appended file back
    // to.
    start_ = end;
    return true;
  }
  // True when this call made the file (it gets the header).
  bool Created() const { return created_; }
  // Converts the text to code page bytes and writes them in pieces of at most 1 MiB. 2.5 MiB goes
  // out as 1, 1 and 0.5 MiB. A write that reports success but moves nothing counts as a failure,
  // since the loop would otherwise never end.
  bool Write(std::wstring_view text) {
    std::string bytes = text::ToAnsi(text);
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
      DWORD written = 0;
      if (!WriteFile(file_.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0)
        return false;
      done += written;
    }
    return true;
  }
  void Commit() { file_.reset(); }
  // Does nothing once the handle is gone, so calling it after Commit or after a failed CreateFileW
  // is harmless.
  void Rollback() {
    if (!file_) return;
    if (created_) {
      // The handle is closed first because the file was opened without delete sharing, and
      // DeleteFileW would fail while it is open.
      file_.reset();
      DeleteFileW(path_.c_str());
      return;
    }
    // SetEndOfFile cuts at the current position, so the pointer has to go back to start_ first.
    // Blocks from earlier calls stay as they were.
    SetFilePointerEx(file_.get(), start_, nullptr, FILE_BEGIN);
    SetEndOfFile(file_.get());
    file_.reset();
  }

 private:
  win::FileHandle file_;
  std::wstring path_;
  bool created_ = false;
  LARGE_INTEGER start_{};
};

// Why a backup could not be written; logged by the caller.
void SetBackupError(std::wstring_view what) { errors::SetError(errors::kBadFormat, what); }

// Appends one key block to builder, then walks the subkeys depth first, parents before children.
// The counter and builder are shared by the whole recursion, and the text after the last flush is
// still in builder on return, so the caller must write it. Any failure ends the whole walk with
// the error set by the step that failed, and the caller rolls the file back.
bool KeyWalk(RegistryClass root, const std::wstring& path, bool recursive, int& counter,
             std::wstring& builder, BackupFile& file) {
  ++counter;
  auto key_line = regtext::BackupKeyLine(root, path);
  if (!key_line) {
    SetBackupError(L"Key cannot be written to a backup: " + path);
    return false;
  }
  win::RegKey key;
  // Both rights are needed on the one handle: the values are read now and the subkey names further
  // down.
  LONG rc = regwin::OpenKey(root, path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key);
  std::vector<regwin::NamedValue> values;
  if (rc == ERROR_SUCCESS) rc = regwin::ReadAllValues(key.get(), values);
  if (rc != ERROR_SUCCESS) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(rc), regwin::SystemMessage(rc) + L" " + path);
    return false;
  }
  builder += *key_line;
  builder += L"\r\n";
  for (const auto& v : values) {
    auto line = regtext::BackupValueLine(v.name, v.value);
    if (!line) {
      SetBackupError(L"Value cannot be written to a backup: " + path);
      return false;
    }
    builder += *line;
  }
  builder += L"\r\n";
  // Keeps memory bounded on large trees. The counter runs over the whole walk, not per level, so a
  // tree of 1200 keys flushes after keys 500 and 1000 and leaves 200 for the caller.
  if (counter % kKeysPerFlush == 0) {
    builder += L"\r\n";
    if (!file.Write(builder)) return false;
    builder.clear();
  }
  if (!recursive) return true;
  std::vector<std::wstring> names;
  rc = regwin::SubKeyNames(key.get(), names);
  if (rc != ERROR_SUCCESS) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(rc), regwin::SystemMessage(rc) + L" " + path);
    return false;
  }
  // The names are already copied, so the handle is released before descending. Otherwise a deep
  // tree would hold one open key per level.
  key.reset();
  for (const auto& name : names) {
    // A key line cannot carry a NUL. The backup fails as a whole instead of leaving the subkey
    // out, because BackupAndDeleteKeys deletes on the strength of a true result.
    if (name.find(L'\0') != std::wstring::npos) {
      SetBackupError(L"Key cannot be written to a backup: " + path);
      return false;
    }
    if (!KeyWalk(root, regwin::JoinKey(path, name), recursive, counter, builder, file))
      return false;
  }
  return true;
}

// The value-mode block: key line and value line.
bool ValueBlock(RegistryClass root, const std::wstring& path, const std::wstring& name,
                std::wstring& builder) {
  auto key_line = regtext::BackupKeyLine(root, path);
  if (!key_line) {
    SetBackupError(L"Key cannot be written to a backup: " + path);
    return false;
  }
  win::RegKey key;
  regtext::RawValue raw;
  LONG rc = regwin::OpenKey(root, path, KEY_QUERY_VALUE, key);
  if (rc == ERROR_SUCCESS) rc = regwin::ReadRaw(key.get(), name, raw);
  if (rc != ERROR_SUCCESS) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(rc), regwin::SystemMessage(rc) + L" " + path);
    return false;
  }
  auto line = regtext::BackupValueLine(name, raw);
  if (!line) {
    SetBackupError(L"Value cannot be written to a backup: " + path);
    return false;
  }
  // The value line brings its own CRLF. The blank line that closes the block is added by
  // BackupRegistry.
  builder += *key_line + L"\r\n" + *line;
  return true;
}

// Starts the registry editor minimized with one switch and a quoted file; not awaited.
void StartRegedit(std::wstring_view command_switch, std::wstring_view file) {
  // A quote inside the name would end the quoted argument early and turn the rest into further
  // arguments, so such a name starts nothing, and neither does an empty one.
  if (file.empty() || file.find(L'"') != std::wstring_view::npos) return;
  std::wstring exe = cRegistry::GetRegeditPath();
  std::wstring cmd =
      L"\"" + exe + L"\" " + std::wstring(command_switch) + L" \"" + std::wstring(file) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWMINNOACTIVE;
  PROCESS_INFORMATION pi{};
  // The full path goes in as the application name too, so no search path is consulted. The command
  // line must be a writable buffer, which is why cmd is a string of its own.
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()));
    basCoreEngine::WriteErrorLog(L"(Registry.StartRegedit)", false);
    return;
  }
  // Closing the handles does not stop the editor, it only gives up this process's hold on it.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Where ImportRegistry keeps what it removes from the registry editor's options.
std::wstring ImportBackupFile() {
  std::wstring folder = ConfigFolder().empty() ? os::TempFolder() : ConfigFolder();
  // The name is joined without a separator, so either folder has to end with a backslash.
  return folder + L"RegeditOptionsBackup.reg";
}

}  // namespace

// Writes one key, one key tree or one value as a block and returns true only when all of it was
// written. In key mode strValueKey is ignored, in value mode blnRecursive is. On a false result
// after the file was opened, Rollback has taken back what this call wrote.
bool cRegistry::BackupRegistry(RegistryClass udeRegistryClass, std::wstring_view strSectionKey,
                               std::wstring_view strValueKey, bool blnRecursive,
                               bool blnIsSectionKey, std::wstring_view strOutputFile,
                               bool blnAppend) {
  if (strOutputFile.empty()) return false;
  // Declared outside the try so that the catch block can still roll it back.
  BackupFile file;
  try {
    if (!file.Open(strOutputFile, blnAppend)) {
      errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()));
      basCoreEngine::WriteErrorLog(L"(BackupRegistry)", false);
      return false;
    }
    // Only a file made by this call gets the header, so blocks appended by later calls all stand
    // under the one at the top.
    if (file.Created() && !file.Write(regtext::kBackupHeader)) throw std::runtime_error("write");
    std::wstring builder;
    std::wstring path(strSectionKey);
    if (blnIsSectionKey) {
      int counter = 0;
      if (!KeyWalk(udeRegistryClass, path, blnRecursive, counter, builder, file)) {
        basCoreEngine::WriteErrorLog(L"(BackupRegistry)", false);
        file.Rollback();
        return false;
      }
    } else if (!ValueBlock(udeRegistryClass, path, std::wstring(strValueKey), builder)) {
      basCoreEngine::WriteErrorLog(L"(BackupRegistryKeyValue)", false);
      file.Rollback();
      return false;
    }
    // The blank line keeps the next appended key line apart from this block.
    builder += L"\r\n";
    if (!file.Write(builder)) throw std::runtime_error("write");
    file.Commit();
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(BackupRegistry)");
    file.Rollback();
    return false;
  }
}

bool cRegistry::BackupCurrentKey(std::wstring_view strOutputFile, bool blnRecursive,
                                 bool blnAppend) {
  return BackupRegistry(class_key_, section_key_, L"", blnRecursive, true, strOutputFile,
                        blnAppend);
}

bool cRegistry::BackupCurrentValue(std::wstring_view strOutputFile, bool blnAppend) {
  return BackupRegistry(class_key_, section_key_, value_key_, false, false, strOutputFile,
                        blnAppend);
}

std::vector<std::wstring> cRegistry::GetKeyValuesEx(RegistryClass udeRegistryClass,
                                                    std::wstring_view strSectionKey,
                                                    const std::vector<std::wstring>& strValueKeys) {
  // The key read here becomes the object's current key, even when it cannot be opened. value_key_
  // is left alone.
  class_key_ = udeRegistryClass;
  section_key_ = strSectionKey;
  try {
    win::RegKey key;
    if (regwin::OpenKey(udeRegistryClass, strSectionKey, KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
      return {};
    std::wstring key_line = regtext::KeyLine(udeRegistryClass, strSectionKey);
    std::wstring text;
    for (const auto& name : strValueKeys) {
      regtext::RawValue raw;
      bool readable = regwin::ReadRaw(key.get(), name, raw) == ERROR_SUCCESS;
      // The key line has no CRLF of its own, so key and value share a line, such as
      // [HKEY_CURRENT_USER\Software]"A"="x". Repeating the key for every value lets each entry be
      // compared alone. A value that cannot be read still gets its line, with nothing after the
      // equals sign.
      text += key_line;
      text += regtext::SnapshotValueLine(name, readable ? &raw : nullptr);
    }
    // Hex data breaks its line after every 20 bytes, so one long value yields several elements and
    // the result can be longer than strValueKeys.
    return regtext::SplitSnapshotText(text);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Registry.GetKeyValuesEx)");
    return {};
  }
}

std::vector<std::wstring> cRegistry::GetKeyValues(RegistryClass udeRegistryClass,
                                                  std::wstring_view strSectionKey) {
  class_key_ = udeRegistryClass;
  section_key_ = strSectionKey;
  std::vector<std::wstring> names;
  int32_t count = 0;
  EnumerateValuesEx(udeRegistryClass, strSectionKey, names, count);
  // A key without values gives one empty string, while GetKeyValuesEx gives an empty list for a
  // key it cannot open. Callers that count elements see 1 and 0.
  if (count < 1) return {std::wstring()};
  return GetKeyValuesEx(udeRegistryClass, strSectionKey, names);
}

bool cRegistry::SaveKey(std::wstring_view sKeyName, std::wstring_view sFileName,
                        RegistryClass lPredefinedKey) {
  // Saving a hive takes the backup privilege (restoring takes the restore one).
  if (!cPrivilege().EnableHeldPrivilege(kPrivilegeBackup)) return false;
  win::RegKey key;
  if (regwin::OpenKey(lPredefinedKey, sKeyName, regwin::kWriteAccess, key) != ERROR_SUCCESS)
    return false;
  std::wstring file(sFileName);
  // RegSaveKeyW does not overwrite: it fails when the target file already exists.
  return RegSaveKeyW(key.get(), file.c_str(), nullptr) == ERROR_SUCCESS;
}

bool cRegistry::RestoreKey(std::wstring_view sKeyName, std::wstring_view sFileName,
                           RegistryClass lPredefinedKey) {
  if (!cPrivilege().EnableHeldPrivilege(kPrivilegeRestore)) return false;
  win::RegKey key;
  if (regwin::OpenKey(lPredefinedKey, sKeyName, regwin::kWriteAccess, key) != ERROR_SUCCESS)
    return false;
  std::wstring file(sFileName);
  // The hive file replaces the key's present content. REG_FORCE_RESTORE lets that happen even
  // while handles are open at or below the key.
  return RegRestoreKeyW(key.get(), file.c_str(), REG_FORCE_RESTORE) == ERROR_SUCCESS;
}

std::wstring cRegistry::GetRegeditPath() { return SystemPaths().WindowsFolder + L"regedit.exe"; }

void cRegistry::ReadyRegedit() {
  try {
    std::wstring target = GetRegeditPath();
    auto size = os::FileSize(target);
    // An editor of at least 50000 bytes is taken as whole. A missing file, an unreadable size or a
    // shorter file, such as one of 0 bytes, goes on to the cache copy, which has to pass the same
    // limit.
    if (os::FileExists(target) && size && *size >= 50000) return;
    // Only a readable, whole-looking cache copy may replace it, and only through
    // a temporary file, so the editor that is there is never lost.
    std::wstring source = SystemPaths().SystemFolder + L"dllcache\\regedit.exe";
    if (!os::FileExists(source)) return;
    auto bytes = os::ReadFile(source);
    if (!bytes || bytes->size() < 50000) return;
    os::WriteFileReplacing(target, bytes->data(), bytes->size());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Registry.ReadyRegedit)");
  }
}

void cRegistry::BackupWholeRegistry(std::wstring_view strOutputFile) {
  ReadyRegedit();
  // The editor is not awaited, so the export may still be running, or not yet begun, when this
  // returns.
  StartRegedit(L"/E", strOutputFile);
}

void cRegistry::ImportRegistry(std::wstring_view strOutputFile) {
  try {
    ReadyRegedit();
    // A debugger hooked onto the registry editor would run in its place; take
    // it off (after a backup) or do not start the editor at all.
    const std::wstring options = cRegistryCommon::ImageFileExecutionOptions();
    const std::wstring backup = ImportBackupFile();
    struct Hook {
      std::wstring path, value;
    };
    // Two places are checked: the Debugger value in the editor's own subkey, and a value named
    // regedit.exe directly in the options key.
    const Hook hooks[] = {{regwin::JoinKey(options, L"regedit.exe"), L"Debugger"},
                          {options, L"regedit.exe"}};
    for (const auto& hook : hooks) {
      // The calls below take no key and act on the object's current one, so each hook is made
      // current first. The caller's selection is not put back afterwards.
      class_key_ = kHkeyLocalMachine;
      section_key_ = hook.path;
      value_key_ = hook.value;
      if (!KeyExists() || !ValueExists()) continue;
      // The order matters: the value is deleted only once its backup is written, and then looked
      // up again in case it is still there. If any of the three fails, the import is given up.
      // Appending keeps hooks saved by earlier imports in the same file.
      if (!BackupCurrentValue(backup, true) || !DeleteValue() || ValueExists()) {
        errors::SetError(errors::kPermissionDenied,
                         L"Registry editor hook not removed: " + hook.path + L"\\" + hook.value);
        basCoreEngine::WriteErrorLog(L"(Registry.ImportRegistry)", false);
        return;
      }
    }
    // The /S switch imports without asking the user, and the result is not awaited.
    StartRegedit(L"/S", strOutputFile);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Registry.ImportRegistry)");
  }
}

namespace {

void LogBackupRefusal(const std::wstring& what) {
  // The text promises that nothing was removed, so this may only be called before the delete.
  errors::SetError(errors::kPathAccess, L"Backup not written, nothing removed: " + what);
  basCoreEngine::WriteErrorLog(L"(Registry.BackupAndDelete)", false);
}

}  // namespace

bool cRegistry::BackupAndDeleteKeys(std::wstring_view strBackupFile) {
  if (!KeyExists()) return false;
  // An empty file name means delete without a backup. Otherwise the whole tree is saved first, and
  // a failed backup leaves the key in place.
  if (!strBackupFile.empty() && !BackupCurrentKey(strBackupFile, true, true)) {
    LogBackupRefusal(section_key_);
    return false;
  }
  return DeleteKeys(class_key_, section_key_);
}

bool cRegistry::BackupAndDeleteValue(std::wstring_view strBackupFile) {
  if (!ValueExists()) return false;
  // Same order as for keys: with a file name given, the value goes only after its backup
  // succeeded.
  if (!strBackupFile.empty() && !BackupCurrentValue(strBackupFile, true)) {
    LogBackupRefusal(section_key_ + L"\\" + value_key_);
    return false;
  }
  return DeleteValue();
}

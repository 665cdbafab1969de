/*
 * Looks up COM classes by their identifier and removes a class registration together with its
 * ProgIDs. All registry work goes through one cRegistry owned by the object, whose address is
 * moved by each look-up, so the code sets the address again before it tests or deletes a key.
 * Removal reads both ProgIDs, checks each one against the class, and deletes the class key last.
 */
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "foundation/registry_win.h"
#include "foundation/text_codec.h"

namespace {

// Reads the unnamed value of a key, expanding environment variables. A missing key or value, or
// one that is not a single text, gives an empty text. The accessor is left pointing at this path.
std::wstring DefaultText(cRegistry& r, RegistryClass root, const std::wstring& path) {
  r.SetClassKey(root);
  r.SetSectionKey(path);
  r.SetValueKey(L"");
  r.SetDefault(RegValue{});
  r.SetHonorValue(false);
  RegValue v = r.Value();
  if (auto s = std::get_if<std::wstring>(&v)) return *s;
  return L"";
}

// A ProgID is one key name, never a path.
bool IsSingleKeyName(std::wstring_view name) {
  // 255 characters is the registry's limit for a key name. The explicit length 3 keeps the NUL in
  // the set of refused characters. A name made only of spaces and dots is refused too.
  return !name.empty() && name.size() <= 255 &&
         name.find_first_of(std::wstring_view(L"\\/\0", 3)) == std::wstring_view::npos &&
         name.find_first_not_of(L" .") != std::wstring_view::npos;
}

void LogRefusal(std::wstring_view what) {
  errors::SetError(errors::kInvalidCall, what);
  basCoreEngine::WriteErrorLog(L"(RegistryCommon.RemoveCOM)", false);
}

}  // namespace

// An accessor of its own keeps these look-ups from moving the address held by the shared
// Registry() instance.
cRegistryCommon::cRegistryCommon() : registry_(std::make_unique<cRegistry>()) {}
// Defined here because unique_ptr can delete cRegistry only where its full definition is known.
cRegistryCommon::~cRegistryCommon() = default;

std::wstring cRegistryCommon::GetFilePathFromCLSID(std::wstring_view strCLSID) {
  return DefaultText(*registry_, kHkeyClassesRoot,
                     clsid() + std::wstring(strCLSID) + L"\\InprocServer32");
}

std::wstring cRegistryCommon::GetNameFromCLSID(std::wstring_view strCLSID) {
  return DefaultText(*registry_, kHkeyClassesRoot, clsid() + std::wstring(strCLSID));
}

bool cRegistryCommon::RemoveCOM(RegistryClass udeClass, std::wstring_view strSection,
                                std::wstring_view strParent, std::wstring_view strCLSID,
                                std::wstring_view strBackupFile) {
  try {
    if (!IsBracedGuid(strCLSID)) {
      LogRefusal(L"Not a class identifier: " + std::wstring(strCLSID));
      return false;
    }
    cRegistry& r = *registry_;
    const std::wstring class_path = regwin::JoinKey(strSection, strCLSID);
    // Both names are read before any deletion, because they are stored beneath the class key.
    const std::wstring prog_ids[] = {
        DefaultText(r, udeClass, class_path + L"\\ProgID"),
        DefaultText(r, udeClass, class_path + L"\\VersionIndependentProgID")};
    bool ok = true;
    // Sets the address again, since DefaultText has moved it. A key that is not found counts as
    // done, and one failure keeps ok false to the end.
    auto backup_and_delete = [&](const std::wstring& path) {
      r.SetClassKey(udeClass);
      r.SetSectionKey(path);
      // Nothing is removed that an asked-for backup file does not hold; an
      // empty file name asks for none.
      if (r.KeyExists() && !r.BackupAndDeleteKeys(strBackupFile)) ok = false;
    };
    for (const auto& prog_id : prog_ids) {
      if (prog_id.empty()) continue;
      if (!IsSingleKeyName(prog_id)) {
        LogRefusal(L"ProgID is not a key name: " + prog_id);
        continue;
      }
      const std::wstring path = regwin::JoinKey(strParent, prog_id);
      r.SetClassKey(udeClass);
      r.SetSectionKey(path);
      // When both ProgIDs are the same name, the second round finds the key gone and stops here.
      if (!r.KeyExists()) continue;
      // Another class's ProgID (or a forged one) is left alone.
      std::wstring owner = DefaultText(r, udeClass, path + L"\\CLSID");
      // Identifiers may differ in letter case. A ProgID without a CLSID gives an empty owner and
      // is refused as well. A refusal leaves ok unchanged, since that key is not counted as the
      // class's own.
      if (!text::EqualsNoCase(owner, strCLSID)) {
        LogRefusal(L"ProgID belongs to another class: " + prog_id);
        continue;
      }
      backup_and_delete(path);
    }
    backup_and_delete(class_path);
    return ok;
  } catch (...) {
    basCoreEngine::LogCaught(L"(RegistryCommon.RemoveCOM)");
    return false;
  }
}

// Decides by group membership and does not try a write; roots other than these three are answered
// with true.
bool cRegistryCommon::IsRegistrySafe(RegistryClass ClassKey) {
  if (ClassKey == kHkeyClassesRoot || ClassKey == kHkeyLocalMachine || ClassKey == kHkeyUsers)
    return regwin::IsAdministratorsMember();
  return true;
}

cRegistryCommon& RegistryCommon() {
  static cRegistryCommon instance;
  return instance;
}

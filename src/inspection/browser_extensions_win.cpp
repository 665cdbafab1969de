// The extension lists of cExporer and their removal.
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "foundation/version_info.h"
#include "inspection/explorer_settings.h"

namespace {

// Each key path here ends with a backslash because the loaders and removers append a class
// identifier directly. Without it, the identifier would fuse with the last key name and address a
// different key.
const wchar_t kCodeStore[] = L"Software\\Microsoft\\Code Store Database\\Distribution Units\\";
const wchar_t kExtStats[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats\\";
const wchar_t kClassesClsid[] = L"SOFTWARE\\Classes\\CLSID\\";
const wchar_t kClasses[] = L"SOFTWARE\\Classes\\";
// Band categories of a class: vertical, then horizontal explorer bars.
const wchar_t kBandCategories[][40] = {L"{00021493-0000-0000-C000-000000000046}",
                                       L"{00021494-0000-0000-C000-000000000046}"};
// Browser-extension kinds by their "CLSID" value (lower case).
const wchar_t kExtensionOfClass[] = L"{1fba04ee-3024-11d2-8f1f-0000f87abd16}";
const wchar_t kExtensionOfBand[] = L"{e0dd6cab-2d10-11d2-8f1a-0000f87abd16}";

// The version strings of a record's file, when the version reader succeeds.
template <typename Record>
void FillVersionFields(const std::wstring& file, Record& record) {
  // A class without a registered file arrives here as empty text, so the three version fields
  // simply stay as they were.
  if (file.empty()) return;
  FileVersionInfoRecord info;
  // The record is touched only after the reader reports success. A failed read therefore leaves
  // the fields as they were rather than half filled.
  if (!basFileVerInfo::GetFileInfo(file, info)) return;
  record.strCompanyName = info.CompanyName;
  record.strFileDescription = info.FileDescription;
  record.strProductName = info.ProductName;
}

// Folds only the letters A to Z, independent of the locale, which is enough for hexadecimal
// identifiers: "{E0DD" becomes "{e0dd". The parameter is a copy, so the caller's text is
// unchanged.
std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

// One blank record when a location gave none, so callers always find one.
template <typename Record>
void EnsureOneRecord(std::vector<Record>& list) {
  // The added record has an empty identifier, which the removers ignore. A caller that counts
  // entries must therefore not read a size of 1 as proof that something was found.
  if (list.empty()) list.emplace_back();
}

}  // namespace

// Completes the name with the two folder texts stored at construction, so the folders are not
// looked up again for each record.
std::wstring cExporer::MakeFullPath(std::wstring_view strFile) {
  return basHelper2::CompleteFileInSystemFolders(std::wstring(strFile), windows_folder_,
                                                 system_folder_);
}

// The accessor keeps its target between calls, so root and key are both set before the deletion.
// Leaving one out would delete whatever an earlier call had pointed at.
void cExporer::RemoveKey(RegistryClass root, const std::wstring& key, std::wstring_view backup) {
  registry_->SetClassKey(root);
  registry_->SetSectionKey(key);
  registry_->BackupAndDeleteKeys(backup);
}

// Differs from RemoveKey in that only the named value goes; the key and its other values stay.
// This suits lists that hold many classes as values of one shared key.
void cExporer::RemoveValue(RegistryClass root, const std::wstring& key, const std::wstring& name,
                           std::wstring_view backup) {
  registry_->SetClassKey(root);
  registry_->SetSectionKey(key);
  registry_->SetValueKey(name);
  registry_->BackupAndDeleteValue(backup);
}

// The class registration under both roots; a name that is no class identifier
// is refused by RemoveCOM.
void cExporer::RemoveClass(std::wstring_view strCLSID, std::wstring_view backup) {
  // The first call works on the classes root, the second on the machine-wide classes key. Both get
  // the same backup name.
  common_->RemoveCOM(kHkeyClassesRoot, cRegistryCommon::clsid(), L"", strCLSID, backup);
  common_->RemoveCOM(kHkeyLocalMachine, kClassesClsid, kClasses, strCLSID, backup);
}

// --- Loaders ---

void cExporer::LoadExplorerOptionModules(std::vector<cExplorerOptionModule>& list) {
  list.clear();
  const std::wstring key = cRegistryCommon::ControlPanelNameSpace();
  std::vector<std::wstring> names;
  int32_t count = 0;
  try {
    registry_->EnumerateSectionsEx(kHkeyLocalMachine, key, names, count);
  } catch (...) {
    // A failed enumeration is logged and not passed on. The loop then runs over whatever names
    // were delivered, and with none the caller still gets the one blank record.
    basCoreEngine::LogCaught(L"(LoadExplorerOptionModules)");
  }
  for (const std::wstring& name : names) {
    // The record joins the list before its values are read. If a read throws, the entry stays with
    // the fields filled so far, and the loop goes on with the next name. The reference is used
    // only until the next emplace_back, which may move the elements.
    cExplorerOptionModule& m = list.emplace_back();
    try {
      m.strFile = MakeFullPath(ReadText(kHkeyLocalMachine, key + name, L"Module"));
      FillVersionFields(m.strFile, m);
    } catch (...) {
      basCoreEngine::LogCaught(L"(LoadExplorerOptionModules)");
    }
  }
  EnsureOneRecord(list);
}

// Shell-execute hooks and approved shell extensions: class identifiers as
// value names, display names as their data.
void cExporer::LoadClassValues(const std::wstring& key, const wchar_t* tag,
                               std::vector<cShellExecuteHook>& list) {
  // Serves two lists that differ only in key and log tag. It fills the records itself instead of
  // using FillClassRecord, since this record type has no enabled or valid flags.
  list.clear();
  std::vector<std::wstring> names;
  int32_t count = 0;
  try {
    registry_->EnumerateValuesEx(kHkeyLocalMachine, key, names, count);
  } catch (...) {
    basCoreEngine::LogCaught(tag);
  }
  for (const std::wstring& name : names) {
    cShellExecuteHook& rec = list.emplace_back();
    try {
      rec.strCLSID = name;
      rec.strName = ReadText(kHkeyLocalMachine, key, name);
      // The value's own data wins; the name from the class registration is only a fallback. A
      // value "{...}" with empty data thus still shows a name if its class has one.
      if (rec.strName.empty()) rec.strName = common_->GetNameFromCLSID(name);
      rec.strFile = MakeFullPath(common_->GetFilePathFromCLSID(name));
      FillVersionFields(rec.strFile, rec);
    } catch (...) {
      basCoreEngine::LogCaught(tag);
    }
  }
  EnsureOneRecord(list);
}

void cExporer::LoadShellExecuteHooks(std::vector<cShellExecuteHook>& list) {
  LoadClassValues(cRegistryCommon::ShellExecuteHooks(), L"(LoadShellExecuteHooks)", list);
}

void cExporer::LoadShellExtensions(std::vector<cShellExtension>& list) {
  LoadClassValues(cRegistryCommon::ShellExtensionsApproved(), L"(LoadShellExtensions)", list);
}

void cExporer::LoadIEPopupMenus(std::vector<cIEPopupMenu>& list) {
  list.clear();
  const std::wstring key = MenuExt();
  std::vector<std::wstring> names;
  int32_t count = 0;
  try {
    registry_->EnumerateSectionsEx(kHkeyCurrentUser, key, names, count);
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadIEPopupMenus)");
  }
  for (const std::wstring& name : names) {
    cIEPopupMenu& m = list.emplace_back();
    try {
      m.strName = name;
      // The number is read first and then turned into decimal text, so a stored 0x22 becomes "34"
      // and a missing value becomes "0".
      m.lngContext = std::to_wstring(ReadNumber(kHkeyCurrentUser, key + name, L"Contexts"));
      // An empty value name addresses the key's default value, which is where a menu entry keeps
      // its target.
      m.strFile = ReadText(kHkeyCurrentUser, key + name, L"");
      m.lngFlags = ReadNumber(kHkeyCurrentUser, key + name, L"Flags");
    } catch (...) {
      basCoreEngine::LogCaught(L"(LoadIEPopupMenus)");
    }
  }
  EnsureOneRecord(list);
}

void cExporer::LoadIEExtensions(std::vector<cIEExtension>& list) {
  list.clear();
  const std::wstring key = IEExtensions();
  std::vector<std::wstring> names;
  int32_t count = 0;
  try {
    registry_->EnumerateSectionsEx(kHkeyLocalMachine, key, names, count);
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadIEExtensions)");
  }
  for (const std::wstring& name : names) {
    cIEExtension& e = list.emplace_back();
    // Kept outside the try block so that the verdict reached before a failure can still be stored
    // in the record afterwards.
    bool valid = false;
    try {
      const std::wstring path = key + name;
      auto read = [&](const wchar_t* value) { return ReadText(kHkeyLocalMachine, path, value); };
      e.strCLSID = name;
      // The key name alone decides blnEnabled. Validity needs more: it is withdrawn below if the
      // entry has no "CLSID" value, so a record can be enabled and yet not valid.
      if (IsWellFormedName(name)) {
        e.blnEnabled = true;
        valid = true;
      }
      e.strExec = read(L"Exec");
      e.strValueCLSID = read(L"CLSID");
      if (e.strValueCLSID.empty()) {
        valid = false;
      } else {
        // Identifiers may be stored in either case, while the two constants are lower case, so the
        // text is folded before comparing. For the first kind, the class file is only used when
        // "Exec" is empty; for the band kind, it replaces "Exec" in any case. Other kinds keep
        // "Exec" as read.
        const std::wstring kind = Lower(e.strValueCLSID);
        if (kind == kExtensionOfClass && e.strExec.empty())
          e.strExec = common_->GetFilePathFromCLSID(read(L"ClsidExtension"));
        else if (kind == kExtensionOfBand)
          e.strExec = common_->GetFilePathFromCLSID(read(L"BandCLSID"));
      }
      // Must follow the choice above, because strExec may only now hold the file whose version
      // strings are wanted.
      FillVersionFields(e.strExec, e);
      e.strButtonText = read(L"ButtonText");
      e.strMenuText = read(L"MenuText");
      e.strStyleCLSID = read(L"样式CLSID");
    } catch (...) {
      basCoreEngine::LogCaught(L"(LoadIEExtensions)");
    }
    e.blnValid = valid;
  }
  EnsureOneRecord(list);
}

namespace {

// A record of a class listed by its identifier: enabled and valid when the
// name is well formed, the class's name and in-process server file.
template <typename Record>
void FillClassRecord(cRegistryCommon& common, const std::wstring& name, Record& rec) {
  // The identifier is stored before the lookups, so a record whose lookup throws can still be
  // identified and removed by its caller.
  rec.strCLSID = name;
  rec.blnEnabled = rec.blnValid = cExporer::IsWellFormedName(name);
  rec.strName = common.GetNameFromCLSID(name);
  rec.strFile = common.GetFilePathFromCLSID(name);
  FillVersionFields(rec.strFile, rec);
}

}  // namespace

std::vector<cIEBHO>& cExporer::LoadIEBHOs(std::vector<cIEBHO>& list) {
  list.clear();
  std::vector<std::wstring> names;
  int32_t count = 0;
  try {
    registry_->EnumerateSectionsEx(kHkeyLocalMachine, IEBHOs(), names, count);
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadIEBHOs)");
  }
  for (const std::wstring& name : names) {
    cIEBHO& b = list.emplace_back();
    try {
      // The subkey name is itself the class identifier, so the record is built from the class
      // registration alone and no value of the subkey is read.
      FillClassRecord(*common_, name, b);
    } catch (...) {
      basCoreEngine::LogCaught(L"(LoadIEBHOs)");
    }
  }
  EnsureOneRecord(list);
  return list;
}

// Joins two sources in order: first the machine-wide distribution units, then the per-user
// statistics. Duplicates are not merged, so a class found in both gets two records, told apart by
// blnStats. RemoveIEActiveX needs that flag to pick the right key.
void cExporer::LoadIEActiveXs(std::vector<cIEActiveX>& list) {
  list.clear();
  std::vector<std::wstring> names;
  int32_t count = 0;
  try {
    registry_->EnumerateSectionsEx(kHkeyLocalMachine, kCodeStore, names, count);
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadIEActiveXs)");
  }
  for (const std::wstring& name : names) {
    cIEActiveX& a = list.emplace_back();
    try {
      FillClassRecord(*common_, name, a);
    } catch (...) {
      basCoreEngine::LogCaught(L"(LoadIEActiveXs)");
    }
  }
  try {
    registry_->EnumerateSectionsEx(kHkeyCurrentUser, kExtStats, names, count);
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadIEActiveXs)");
  }
  for (const std::wstring& name : names) {
    // Unlike the first source, where a malformed name is kept and flagged as not valid, a
    // malformed name here is skipped altogether.
    if (!IsWellFormedName(name)) continue;
    try {
      const std::wstring stats = std::wstring(kExtStats) + name + L"\\iexplore\\";
      // Listed unless blocked or of another type than 1.
      cRegistry& r = *registry_;
      // ReadNumber points the same accessor at the same root and key, so after the "Blocked" check
      // only the value name has to change for "Type". A read from another key in between would
      // break the second check.
      r.SetClassKey(kHkeyCurrentUser);
      r.SetSectionKey(stats);
      r.SetValueKey(L"Blocked");
      // A missing value does not exclude a class. With neither "Blocked" nor "Type" present it is
      // listed, as it is with Blocked 0 and Type 1; Blocked 1 or Type 3 skips it.
      if (r.ValueExists() && ReadNumber(kHkeyCurrentUser, stats, L"Blocked") != 0) continue;
      r.SetValueKey(L"Type");
      if (r.ValueExists() && ReadNumber(kHkeyCurrentUser, stats, L"Type") != 1) continue;
      cIEActiveX a;
      FillClassRecord(*common_, name, a);
      // Set after FillClassRecord, which would otherwise overwrite them: it marks a well-formed
      // name as enabled, while entries from the statistics are reported as not enabled.
      a.blnValid = true;
      a.blnEnabled = false;
      a.blnStats = true;
      // Added only once complete, so a failure on the way leaves no partial record from this
      // source.
      list.push_back(std::move(a));
    } catch (...) {
      basCoreEngine::LogCaught(L"(LoadIEActiveXs)");
    }
  }
  EnsureOneRecord(list);
}

void cExporer::LoadIEExplorerBands(std::vector<cIEExplorerBand>& list) {
  list.clear();
  list.reserve(101);
  const std::wstring root = cRegistryCommon::clsid();
  std::vector<std::wstring> names;
  int32_t count = 0;
  try {
    registry_->EnumerateSectionsEx(kHkeyClassesRoot, root, names, count);
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadIEExplorerBands)");
  }
  cRegistry& r = *registry_;
  // The root is set once for the whole loop, which changes only the section key. Any call added to
  // the loop that points this accessor at another root must be followed by setting it again.
  r.SetClassKey(kHkeyClassesRoot);
  for (const std::wstring& name : names) {
    try {
      // The empty test comes first because back() on an empty text is undefined. The browser's own
      // bands are dropped before any category key is looked up.
      if (name.empty() || name.back() != L'}' || IsBuiltInBand(name)) continue;
      // A class declares itself a band by having a subkey named after the category, so the
      // existence of the key is the whole test. One of the two categories is enough, and the
      // search stops at the first hit.
      const std::wstring categories = root + name + L"\\Implemented Categories\\";
      bool band = false;
      for (const wchar_t* category : kBandCategories) {
        r.SetSectionKey(categories + category);
        if (r.KeyExists()) {
          band = true;
          break;
        }
      }
      if (!band) continue;
      // Built apart and added last, so a class whose lookup fails is logged and left out, and the
      // list holds complete band records only.
      cIEExplorerBand b;
      FillClassRecord(*common_, name, b);
      list.push_back(std::move(b));
    } catch (...) {
      basCoreEngine::LogCaught(L"(LoadIEExplorerBands)");
    }
  }
  EnsureOneRecord(list);
  // Gives back what the reservation above did not use; the contents stay the same.
  list.shrink_to_fit();
}

void cExporer::LoadIEToolbars(std::vector<cIEToolBar>& list) {
  list.clear();
  const std::wstring key = IEToolbar();
  std::vector<std::wstring> names;
  int32_t count = 0;
  // Nothing is caught in this loader. An exception from the enumeration or from a record goes to
  // the caller, and the blank record is then not added.
  registry_->EnumerateValuesEx(kHkeyLocalMachine, key, names, count);
  for (const std::wstring& name : names) {
    cIEToolBar t;
    FillClassRecord(*common_, name, t);
    // Toolbars are values named by class identifier. The value's data replaces the class name that
    // FillClassRecord has just stored, so this line has to come after it.
    t.strName = ReadText(kHkeyLocalMachine, key, name);
    list.push_back(std::move(t));
  }
  EnsureOneRecord(list);
}

// --- Removers (an empty identifier, the blank record's, removes nothing) ---

void cExporer::RemoveShellExecuteHook(std::wstring_view strCLSID, std::wstring_view strBackupFile) {
  // Without this test the key path below would end at the parent of all classes, and the deletion
  // would be aimed at that whole tree.
  if (strCLSID.empty()) return;
  try {
    // The hook's entry goes first, then the class registration. Both share one try block, so if
    // the first step throws, the class key is left alone and the failure is only logged.
    RemoveValue(kHkeyLocalMachine, cRegistryCommon::ShellExecuteHooks(), std::wstring(strCLSID),
                strBackupFile);
    RemoveKey(kHkeyClassesRoot, cRegistryCommon::clsid() + std::wstring(strCLSID), strBackupFile);
  } catch (...) {
    basCoreEngine::LogCaught(L"(RemoveShellExecuteHook)");
  }
}

void cExporer::RemoveShellExtension(std::wstring_view strCLSID, std::wstring_view strBackupFile) {
  if (strCLSID.empty()) return;
  try {
    // Only the value in the approved list belongs to this extension; the key is shared with the
    // others and must stay.
    RemoveValue(kHkeyLocalMachine, cRegistryCommon::ShellExtensionsApproved(),
                std::wstring(strCLSID), strBackupFile);
    RemoveKey(kHkeyClassesRoot, cRegistryCommon::clsid() + std::wstring(strCLSID), strBackupFile);
  } catch (...) {
    basCoreEngine::LogCaught(L"(RemoveShellExtension)");
  }
}

void cExporer::RemoveIEPopupMenu(std::wstring_view strKey, std::wstring_view strBackupFile) {
  // An empty name would turn the path into the menu key itself and take every entry with it.
  // Exceptions from the removal reach the caller, as they do in the removers below.
  if (strKey.empty()) return;
  RemoveKey(kHkeyCurrentUser, MenuExt() + std::wstring(strKey), strBackupFile);
}

void cExporer::RemoveIEExtension(std::wstring_view strCLSID, std::wstring_view strBackupFile) {
  if (strCLSID.empty()) return;
  RemoveKey(kHkeyLocalMachine, IEExtensions() + std::wstring(strCLSID), strBackupFile);
}

void cExporer::RemoveIEActiveX(std::wstring_view strCLSID, bool blnStats,
                               std::wstring_view strBackupFile) {
  if (strCLSID.empty()) return;
  // The flag must come from the same record as the identifier: the two sources lie under different
  // roots, and the wrong flag would aim at a key in the other one.
  if (blnStats)
    RemoveKey(kHkeyCurrentUser, kExtStats + std::wstring(strCLSID), strBackupFile);
  else
    RemoveKey(kHkeyLocalMachine, kCodeStore + std::wstring(strCLSID), strBackupFile);
}

void cExporer::RemoveIEBHO(std::wstring_view strCLSID, std::wstring_view strBackupFile) {
  if (strCLSID.empty()) return;
  // The class registration goes first and the list entry last, so if the first step throws, the
  // entry is still listed and can be tried again.
  RemoveClass(strCLSID, strBackupFile);
  RemoveKey(kHkeyLocalMachine, IEBHOs() + std::wstring(strCLSID), strBackupFile);
}

void cExporer::RemoveIEExplorerBand(std::wstring_view strCLSID, std::wstring_view strBackupFile) {
  if (strCLSID.empty()) return;
  // RemoveClass already covers the classes root through RemoveCOM; the call after it addresses the
  // class key there directly, with its tree.
  RemoveClass(strCLSID, strBackupFile);
  RemoveKey(kHkeyClassesRoot, cRegistryCommon::clsid() + std::wstring(strCLSID), strBackupFile);
}

void cExporer::RemoveIEToolbar(std::wstring_view strCLSID, std::wstring_view strBackupFile) {
  if (strCLSID.empty()) return;
  // Here the list entry goes before the class. The toolbar key holds the other toolbars as values
  // too, so only this one value is deleted.
  RemoveValue(kHkeyLocalMachine, IEToolbar(), std::wstring(strCLSID), strBackupFile);
  RemoveClass(strCLSID, strBackupFile);
}

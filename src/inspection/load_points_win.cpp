// The other load points of cSystemAutoStartup: KnownDLLs, Winlogon notify
// packages, print monitors, security providers and LSA packages, and the COM
// objects Explorer and the browser load.
#include <windows.h>

#include <functional>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"

namespace {

const wchar_t kSecurityProvidersValue[] = L"SecurityProviders";

// Runs one step with the error trap of its operation: a failure is logged
// with the tag and gives false.
template <typename F>
bool Trapped(const wchar_t* tag, F f) {
  // The result of f passes through unchanged, so false can mean that there was nothing to do as
  // well as that something was thrown; only the second is logged here.
  try {
    return f();
  } catch (...) {
    basCoreEngine::LogCaught(tag);
    return false;
  }
}

// A write of the accessor reports its failure through the error being handled.
bool WriteSucceeded(std::wstring& result) {
  // Looks at the current error, so the caller must call ClearError before its write, or an older
  // error would count as a failure of this one. The result text is set only on failure.
  if (errors::Current().number == 0) return true;
  result = errors::Current().description;
  return false;
}

std::shared_ptr<cSystemAutoStartupInfo> NewEntry(int32_t type) {
  auto entry = std::make_shared<cSystemAutoStartupInfo>();
  entry->udeAutoStartupType = type;
  return entry;
}

}  // namespace

// Retargets the accessor; reads as the accessor is set (raw while listing).
std::wstring cSystemAutoStartup::GetCLSIDServerPath(const std::wstring& clsid) {
  // The class id goes into the path as given, so it has to carry its braces, as the key names
  // under CLSID do.
  cRegistry& r = *registry_;
  r.SetClassKey(kHkeyLocalMachine);
  r.SetSectionKey(L"SOFTWARE\\Classes\\CLSID\\" + clsid + L"\\InprocServer32");
  r.SetValueKey(L"");
  r.SetDefault(RegValue{});
  return cExporer::ValueText(r.Value());
}

// --- KnownDLLs ---

bool cSystemAutoStartup::DoesKnownDllExist(std::wstring_view strKey) {
  return Trapped(L"(KnownDlls.AddUpdate)", [&] {
    registry_->SetClassKey(kHkeyLocalMachine);
    registry_->SetSectionKey(cRegistryCommon::CurrentControlSetKnownDLLs());
    registry_->SetValueKey(strKey);
    // Tells only whether the name is taken; the file it points to is not compared.
    return registry_->ValueExists();
  });
}

bool cSystemAutoStartup::AddUpdateKnownDll(std::wstring_view strKey, std::wstring_view strFile,
                                           std::wstring& strResult) {
  return Trapped(L"(KnownDlls.AddUpdate)", [&] {
    // Cleared first, so that WriteSucceeded judges this write alone. The value type and its flag
    // must also be in place before SetValue runs.
    errors::ClearError();
    registry_->SetValueType(kRegSz);
    registry_->SetHonorType(true);
    registry_->SetValue(kHkeyLocalMachine, cRegistryCommon::CurrentControlSetKnownDLLs(), strKey,
                        RegValue{std::wstring(strFile)});
    return WriteSucceeded(strResult);
  });
}

bool cSystemAutoStartup::LoadKnownDlls(AutoStartupList& list) {
  return Trapped(L"(KnownDlls.Load)", [&] {
    const std::wstring key = cRegistryCommon::CurrentControlSetKnownDLLs();
    // The entries hold bare file names; DllDirectory says where they lie. Without that value the
    // system folder is used. "%SystemRoot%\system32" becomes "C:\Windows\system32\" when Windows
    // lies in C:\Windows, with the backslash added so that a file name can follow directly.
    std::wstring folder = regtext::UpToNul(ReadText(kHkeyLocalMachine, key, L"DllDirectory"));
    if (folder.empty()) folder = SystemPaths().SystemFolder;
    folder = ReplaceNoCase(folder, L"%SystemRoot%", SystemPaths().WindowsFolderNoSlash);
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    AutoStartupList found;
    LoadValueList(kHkeyLocalMachine, key, kStartupKnownDlls, L"DllDirectory", found);
    if (found.empty()) return false;
    for (auto& entry : found) entry->strValue = folder + entry->strValue;
    // Handed over only once it is complete, so an empty or failed load leaves the caller's list as
    // it was.
    list = std::move(found);
    return true;
  });
}

bool cSystemAutoStartup::DeleteKnownDll(std::wstring_view strKey, std::wstring_view strBackupFile) {
  return Trapped(L"(KnownDlls.Delete)", [&] {
    // Here strKey is a value name under the KnownDLLs key, so one value goes and the key stays.
    registry_->SetClassKey(kHkeyLocalMachine);
    registry_->SetSectionKey(cRegistryCommon::CurrentControlSetKnownDLLs());
    registry_->SetValueKey(strKey);
    return registry_->BackupAndDeleteValue(strBackupFile);
  });
}

// --- Print monitors and Winlogon notify packages ---

bool cSystemAutoStartup::DoesPrintMonitorExist(std::wstring_view strKey) {
  return Trapped(L"(PrintMonitors.AddUpdate)", [&] {
    // With an empty name the test would hit the key that holds all monitors and report a monitor
    // that does not exist.
    if (strKey.empty()) return false;
    registry_->SetClassKey(kHkeyLocalMachine);
    // The name is joined on without a separator, so the section text has to end in a backslash.
    registry_->SetSectionKey(cRegistryCommon::CurrentControlSetPrintMonitors() +
                             std::wstring(strKey));
    return registry_->KeyExists();
  });
}

bool cSystemAutoStartup::AddUpdatePrintMonitor(std::wstring_view strKey, std::wstring_view strFile,
                                               std::wstring& strResult) {
  return Trapped(L"(PrintMonitors.AddUpdate)", [&] {
    errors::ClearError();
    registry_->SetValueType(kRegSz);
    registry_->SetHonorType(true);
    // Writes only the Driver value of the monitor's own key, the same value LoadPrintMonitors
    // shows as the file.
    registry_->SetValue(kHkeyLocalMachine,
                        cRegistryCommon::CurrentControlSetPrintMonitors() + std::wstring(strKey),
                        L"Driver", RegValue{std::wstring(strFile)});
    return WriteSucceeded(strResult);
  });
}

namespace {

// One entry per sub key, its file in the given value.
bool LoadSubKeyFiles(cRegistry& r, const std::wstring& key, int32_t type, const wchar_t* value,
                     AutoStartupList& list,
                     const std::function<std::wstring(const std::wstring&, const wchar_t*)>& file) {
  // The names are gathered completely before the first file is read, so the reads may point the
  // accessor elsewhere without disturbing the listing.
  std::vector<std::wstring> names;
  int32_t count = 0;
  r.EnumerateSectionsEx(kHkeyLocalMachine, key, names, count);
  if (names.empty()) return false;
  AutoStartupList found;
  for (const std::wstring& name : names) {
    auto entry = NewEntry(type);
    entry->strKey = name;
    // Expects key to end in a backslash, as the name follows directly. An entry is kept even when
    // its file text comes out empty.
    entry->strValue = file(key + name, value);
    found.push_back(std::move(entry));
  }
  list = std::move(found);
  return true;
}

}  // namespace

bool cSystemAutoStartup::LoadPrintMonitors(AutoStartupList& list) {
  return Trapped(L"(PrintMonitors.Load)", [&] {
    return LoadSubKeyFiles(*registry_, cRegistryCommon::CurrentControlSetPrintMonitors(),
                           kStartupPrintMonitor, L"Driver", list,
                           [&](const std::wstring& key, const wchar_t* value) {
                             return FullPath(ReadText(kHkeyLocalMachine, key, value));
                           });
  });
}

bool cSystemAutoStartup::DeletePrintMonitor(std::wstring_view strKey,
                                            std::wstring_view strBackupFile) {
  return Trapped(L"(PrintMonitors.Delete)", [&] {
    if (strKey.empty()) return false;  // the whole list is no monitor
    registry_->SetClassKey(kHkeyLocalMachine);
    registry_->SetSectionKey(cRegistryCommon::CurrentControlSetPrintMonitors() +
                             std::wstring(strKey));
    // Removes the monitor's whole key, not just its Driver value.
    return registry_->BackupAndDeleteKeys(strBackupFile);
  });
}

bool cSystemAutoStartup::LoadWinlogonNotifies(AutoStartupList& list) {
  return Trapped(L"(WinlogonNotifies.Load)", [&] {
    registry_->SetClassKey(kHkeyLocalMachine);
    registry_->SetSectionKey(cRegistryCommon::WinlogonNotify());
    // A missing key means no packages: false, with the caller's list unchanged.
    if (!registry_->KeyExists()) return false;
    return LoadSubKeyFiles(*registry_, cRegistryCommon::WinlogonNotify(), kStartupWinlogonNotify,
                           L"DllName", list, [&](const std::wstring& key, const wchar_t* value) {
                             return FullPath(ReadText(kHkeyLocalMachine, key, value));
                           });
  });
}

bool cSystemAutoStartup::DeleteWinlogonNotify(std::wstring_view strKey,
                                              std::wstring_view strBackupFile) {
  return Trapped(L"(WinlogonNotifys.Delete)", [&] {
    // An empty name would select the key above all packages, and the deletion would take every one
    // of them.
    if (strKey.empty()) return false;
    registry_->SetClassKey(kHkeyLocalMachine);
    registry_->SetSectionKey(cRegistryCommon::WinlogonNotify() + std::wstring(strKey));
    return registry_->BackupAndDeleteKeys(strBackupFile);
  });
}

// --- Security providers and LSA packages ---

void cSystemAutoStartup::GetLSASectionKey(int32_t type, std::wstring& strSection,
                                          std::wstring& strKey) {
  // Emptied first because an empty strKey is the sign for an unknown type, which SelectLSAValue
  // checks. The section is left as it was in that case.
  strKey.clear();
  switch (type) {
    case kStartupSecurityProviders:
      strSection = cRegistryCommon::CurrentControlSetSecurityProviders();
      strKey = kSecurityProvidersValue;
      break;
    case kStartupLSAAuthentication:
      strSection = cRegistryCommon::CurrentControlSetLSA();
      strKey = L"Authentication Packages";
      break;
    case kStartupLSANotification:
      strSection = cRegistryCommon::CurrentControlSetLSA();
      strKey = L"Notification Packages";
      break;
    case kStartupLSASecurity:
      strSection = cRegistryCommon::CurrentControlSetLSA();
      strKey = L"Security Packages";
      break;
    default:
      break;
  }
}

// Points the accessor at the package list of a type and tells how the list is stored: "," for the
// single comma-separated string of the security providers, empty for the LSA lists with one string
// per package. True means only that the type is known; callers still have to ask ValueExists.
bool cSystemAutoStartup::SelectLSAValue(int32_t type, std::wstring& separator) {
  std::wstring section, name;
  GetLSASectionKey(type, section, name);
  if (name.empty()) return false;
  separator = type == kStartupSecurityProviders ? L"," : L"";
  registry_->SetClassKey(kHkeyLocalMachine);
  registry_->SetSectionKey(section);
  registry_->SetValueKey(name);
  // Resets the reading modes as well, so that what an earlier operation left in the shared
  // accessor does not change how this value is read.
  registry_->SetDefault(RegValue{});
  registry_->SetHonorValue(false);
  registry_->SetBinary(false);
  return true;
}

namespace {

// The items of a package list as stored: a comma list, or one text per string.
std::vector<std::wstring> PackageItems(const RegValue& value, bool comma) {
  // A multi-string is taken as it is, whatever comma says; the flag matters only for a value
  // stored as single text.
  if (auto list = std::get_if<std::vector<std::wstring>>(&value)) return *list;
  std::wstring text = cExporer::ValueText(value);
  if (!comma) return {text};
  std::vector<std::wstring> items;
  size_t start = 0;
  // Blanks and empty items survive the split: "a.dll,, b.dll" gives "a.dll", "" and " b.dll", and
  // an empty text gives one empty item. Callers trim and skip as they need.
  for (;;) {
    size_t at = text.find(L',', start);
    items.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) return items;
    start = at + 1;
  }
}

}  // namespace

bool cSystemAutoStartup::LoadLSAs(int32_t type, AutoStartupList& list) {
  return Trapped(L"(LSAs.Load)", [&] {
    std::wstring separator;
    // The order matters: ValueExists asks about the value that SelectLSAValue has just selected.
    if (!SelectLSAValue(type, separator) || !registry_->ValueExists()) return false;
    const std::wstring name = registry_->ValueKey();
    AutoStartupList found;
    for (const std::wstring& item : PackageItems(registry_->Value(), !separator.empty())) {
      const std::wstring trimmed = TrimBlanks(item);
      if (trimmed.empty()) continue;
      auto entry = NewEntry(type);
      // Holds the name of the registry value, such as "Security Packages", not a key path.
      entry->strSection = name;
      entry->strKey = trimmed;
      // Security providers are listed with their extension, LSA packages without: "msv1_0" is
      // looked up as "msv1_0.dll".
      entry->strValue = FullPath(type == kStartupSecurityProviders ? trimmed : trimmed + L".dll");
      found.push_back(std::move(entry));
    }
    if (found.empty()) return false;
    list = std::move(found);
    return true;
  });
}

// Rewrites the list without the named item. The steps depend on their order: select, back up,
// select again, read, filter, write. The result is true also when no item matched strKey.
bool cSystemAutoStartup::DeleteLSA(int32_t type, std::wstring_view strKey,
                                   std::wstring_view strBackupFile) {
  return Trapped(L"(LSAs.Delete)", [&] {
    std::wstring separator;
    if (!SelectLSAValue(type, separator) || !registry_->ValueExists()) return false;
    // An empty backup name means that none is wanted; a wanted one that fails stops here, before
    // the list is touched.
    if (!strBackupFile.empty() && !registry_->BackupCurrentValue(strBackupFile, true)) {
      errors::SetError(errors::kPathAccess,
                       L"Backup not written, nothing changed: " + registry_->ValueKey());
      basCoreEngine::WriteErrorLog(L"(LSAs.Delete)", false);
      return false;
    }
    // Selected again because the backup worked through the same accessor; the read below must not
    // depend on the state it left.
    SelectLSAValue(type, separator);
    const RegValue stored = registry_->Value();  // also sets the value's type
    std::vector<std::wstring> kept;
    // Compares the trimmed text without regard to case, which fits the strKey that LoadLSAs gives
    // out, but keeps the other items with their blanks. All duplicates of the name go. Removing
    // "b.dll" from "a.dll, b.dll,c.dll" leaves "a.dll,c.dll".
    for (const std::wstring& item : PackageItems(stored, !separator.empty()))
      if (!item.empty() && !text::EqualsNoCase(TrimBlanks(item), strKey)) kept.push_back(item);
    // No type is set for the provider string, which relies on the one taken over by the read
    // above; only the package lists name theirs.
    registry_->SetHonorType(true);
    if (type == kStartupSecurityProviders) {
      std::wstring joined;
      for (size_t i = 0; i < kept.size(); ++i) joined += (i ? L"," : L"") + kept[i];
      registry_->SetValue(RegValue{joined});
    } else {
      // The package lists stay multi-strings, also when emptied.
      registry_->SetValueType(kRegMultiSz);
      registry_->SetValue(RegValue{kept});
    }
    return true;
  });
}

// --- COM objects of Explorer and the browser ---

void cSystemAutoStartup::GetExplorerSectionKey(int32_t type, RegistryClass& udeClass,
                                               std::wstring& strSection) {
  // An unknown type leaves both outputs untouched, so callers check the type first. The paths
  // written out here end in a backslash because sub key names are appended directly.
  switch (type) {
    case kStartupShellServiceObjectDelayLoad:
      udeClass = kHkeyLocalMachine;
      strSection = SystemAutoStartupShellServiceObjectDelayLoadKey();
      break;
    case kStartupProtocolFilter:
      udeClass = kHkeyLocalMachine;
      strSection = L"SOFTWARE\\Classes\\PROTOCOLS\\Filter\\";
      break;
    case kStartupProtocolHandler:
      udeClass = kHkeyLocalMachine;
      strSection = L"SOFTWARE\\Classes\\PROTOCOLS\\Handler\\";
      break;
    case kStartupDesktopComponent:
      udeClass = kHkeyCurrentUser;
      strSection = L"Software\\Microsoft\\Internet Explorer\\Desktop\\Components\\";
      break;
    case kStartupActiveSetup:
      udeClass = kHkeyLocalMachine;
      strSection = L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\";
      break;
    case kStartupSharedTaskScheduler:
      udeClass = kHkeyLocalMachine;
      strSection = cRegistryCommon::Explorer() + L"SharedTaskScheduler\\";
      break;
    case kStartupApprovedShellExtension:
      udeClass = kHkeyLocalMachine;
      strSection = cRegistryCommon::CurrentVersion() + L"Shell Extensions\\Approved\\";
      break;
    case kStartupColumnHandler:
      udeClass = kHkeyLocalMachine;
      strSection = L"SOFTWARE\\Classes\\Folder\\shellex\\ColumnHandlers\\";
      break;
    default:
      break;
  }
}

bool cSystemAutoStartup::SelectExplorerLocation(int32_t type, bool& subkeys,
                                                std::wstring& value_name) {
  // Works only while the type constants from the delay-load objects to the column handlers are
  // consecutive. A new location needs a number inside this range and a case in
  // GetExplorerSectionKey.
  if (type < kStartupShellServiceObjectDelayLoad || type > kStartupColumnHandler) return false;
  RegistryClass root = 0;
  std::wstring section;
  GetExplorerSectionKey(type, root, section);
  registry_->SetClassKey(root);
  registry_->SetSectionKey(section);
  // These three locations keep their items as values of one key; the others give each item its own
  // sub key. Loading and deleting both branch on this.
  subkeys = !(type == kStartupShellServiceObjectDelayLoad || type == kStartupSharedTaskScheduler ||
              type == kStartupApprovedShellExtension);
  // LoadExplorers uses the name only for locations with sub keys, as the value to read in each. It
  // stays empty for column handlers, whose sub key name is itself the class id.
  switch (type) {
    case kStartupProtocolFilter:
    case kStartupProtocolHandler:
    case kStartupSharedTaskScheduler:
    case kStartupApprovedShellExtension:
      value_name = L"CLSID";
      break;
    case kStartupDesktopComponent:
      value_name = L"Source";
      break;
    case kStartupActiveSetup:
      value_name = L"StubPath";
      break;
    default:
      value_name.clear();
      break;
  }
  return true;
}

bool cSystemAutoStartup::LoadExplorers(int32_t& type, AutoStartupList& list) {
  cRegistry& r = *registry_;
  // Raw reading for the whole listing, switched back however it ends.
  struct RawReading {
    // The destructor runs on an early return and on an exception alike. It switches raw reading
    // off rather than back to an earlier state, so it must not be nested in another raw listing.
    cRegistry& r;
    explicit RawReading(cRegistry& reg) : r(reg) { r.SetHonorValue(true); }
    ~RawReading() { r.SetHonorValue(false); }
  };
  AutoStartupList found;
  bool ok = Trapped(L"(Explorers.Load)", [&] {
    // Created inside the trapped step, so the accessor is back to normal reading before LogCaught
    // runs.
    RawReading raw(r);
    bool subkeys = false;
    std::wstring value_name;
    if (!SelectExplorerLocation(type, subkeys, value_name) || !r.KeyExists()) return false;
    // Copied now, because GetCLSIDServerPath points the accessor at another key for each item; the
    // loops below work from these copies.
    const RegistryClass root = r.ClassKey();
    const std::wstring section = r.SectionKey();
    auto read = [&](const std::wstring& key, const std::wstring& name) {
      return ReadText(root, key, name, true);
    };
    std::vector<std::wstring> names;
    int32_t count = 0;
    if (!subkeys) {
      r.EnumerateValuesEx(root, section, names, count);
      for (const std::wstring& name : names) {
        auto entry = NewEntry(type);
        // Keeps the registry name of the item in both branches. This is the name DeleteExplorer
        // needs, since strKey can hold a description instead.
        entry->strArguments = name;
        // Delay-load objects have a label as value name and the class id as data. The other two
        // are the reverse: the name is the class id and the data a description, so the roles of
        // name and data swap.
        if (type == kStartupShellServiceObjectDelayLoad) {
          entry->strKey = name;
          entry->strValue = FullPath(GetCLSIDServerPath(read(section, name)));
        } else {
          entry->strKey = read(section, name);
          entry->strValue = FullPath(GetCLSIDServerPath(name));
        }
        found.push_back(std::move(entry));
      }
    } else {
      r.EnumerateSectionsEx(root, section, names, count);
      for (const std::wstring& name : names) {
        const std::wstring key = section + name;
        auto entry = NewEntry(type);
        entry->strSection = section;
        entry->strKey = name;
        entry->strArguments = name;
        switch (type) {
          case kStartupProtocolFilter:
          case kStartupProtocolHandler:
            // Goes two steps: the sub key's CLSID value gives the class id, and that class's
            // InprocServer32 key gives the file.
            entry->strValue = FullPath(GetCLSIDServerPath(read(key, value_name)));
            break;
          case kStartupDesktopComponent:
            entry->strValue = FullPath(read(key, value_name));
            break;
          case kStartupActiveSetup:
            entry->strValue = FullPath(read(key, value_name));
            // Here continue belongs to the for loop, not the switch, so the entry is dropped and
            // never reaches the push_back below.
            if (entry->strValue.empty()) continue;  // nothing to start
            // Replaces the sub key name with the component's default value, its display text; the
            // sub key name remains in strArguments.
            entry->strKey = read(key, L"");
            break;
          default:
            entry->strValue = FullPath(GetCLSIDServerPath(name));
            break;
        }
        found.push_back(std::move(entry));
      }
    }
    return !found.empty();
  });
  if (!ok || found.empty()) {
    // Unlike the other loaders here, this one replaces the caller's list on failure, with a single
    // blank entry. Callers must go by the result, not by the size of the list.
    list.assign(1, std::make_shared<cSystemAutoStartupInfo>());
    return false;
  }
  list = std::move(found);
  return true;
}

bool cSystemAutoStartup::DeleteExplorer(int32_t type, std::wstring_view strKey,
                                        std::wstring_view strBackupFile) {
  return Trapped(L"(Explorers.Delete)", [&] {
    bool subkeys = false;
    std::wstring value_name;
    // An empty name would be the location itself (or its default value).
    if (strKey.empty() || !SelectExplorerLocation(type, subkeys, value_name)) return false;
    if (subkeys) {
      // The selected section ends in a backslash, so the name completes it:
      // "...\PROTOCOLS\Handler\" and "about" give the key of that one handler, which is removed
      // whole.
      registry_->SetSectionKey(registry_->SectionKey() + std::wstring(strKey));
      return registry_->BackupAndDeleteKeys(strBackupFile);
    }
    // For the value locations only the one value goes; the class registration under CLSID stays.
    registry_->SetValueKey(strKey);
    return registry_->BackupAndDeleteValue(strBackupFile);
  });
}

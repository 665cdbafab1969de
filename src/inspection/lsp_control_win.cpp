// The registry and platform side of cLSPControl.
// clang-format off
#include <winsock2.h>
#include <ws2spi.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <variant>

#include "foundation/error_log.h"
#include "foundation/guid.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/lsp_control.h"

namespace {

// The trailing backslash is part of the contract: catalog names and value paths are appended
// straight after it, as in kParameters + catalog.
const wchar_t kParameters[] = L"SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\";

// A value of any other type gives an empty text, so callers test for emptiness and need not tell
// an absent value from a mistyped one.
std::wstring Text(const RegValue& v) {
  if (const auto* s = std::get_if<std::wstring>(&v)) return *s;
  return {};
}

// Anything but an integer counts as 0, so the enumeration loops, which run from 1 to n, then do
// nothing.
int32_t Number(const RegValue& v) {
  if (const auto* n = std::get_if<int32_t>(&v)) return *n;
  return 0;
}

// The class, section and value keys stay set on reg after the call, so code that goes on to use
// reg must set its own first. The honor flag is put back to false, because the same object serves
// reads of both kinds.
RegValue Read(cRegistry& reg, const std::wstring& key, const wchar_t* value, bool as_stored) {
  reg.SetClassKey(kHkeyLocalMachine);
  reg.SetSectionKey(key);
  reg.SetValueKey(value);
  reg.SetHonorValue(as_stored);
  RegValue v = reg.Value();
  reg.SetHonorValue(false);
  return v;
}

// Binary mode is switched on for this one read only, since later text and number reads share reg.
// Without a binary value the result is empty, which ReadPackedCatalogItem turns into an empty
// path.
std::vector<uint8_t> ReadBytes(cRegistry& reg, const std::wstring& key, const wchar_t* value) {
  reg.SetBinary(true);
  RegValue v = Read(reg, key, value, true);
  reg.SetBinary(false);
  if (const auto* b = std::get_if<std::vector<uint8_t>>(&v)) return *b;
  return {};
}

bool ParametersExist(cRegistry& reg) {
  reg.SetClassKey(kHkeyLocalMachine);
  reg.SetSectionKey(kParameters);
  return reg.KeyExists();
}

std::wstring EntriesKey(const std::wstring& catalog) {
  return kParameters + catalog + L"\\Catalog_Entries\\";
}

// The sorted entry names of a catalog; false when its entry key is missing.
bool EntryNames(cRegistry& reg, const std::wstring& catalog, std::vector<std::wstring>& names) {
  reg.SetClassKey(kHkeyLocalMachine);
  reg.SetSectionKey(EntriesKey(catalog));
  if (!reg.KeyExists()) return false;
  int32_t count = 0;
  reg.EnumerateSections(names, count, 1000, 10000);
  // CheckCatalog and RepairCatalog compare each name's number with its place in this list, so the
  // order matters. Zero-padded names of equal length sort as text just as they do as numbers.
  basHelper2::SortStrings(names);
  return true;
}

// A provider path expanded to a file name: the program's placeholders, then
// the environment. Empty when it cannot be expanded completely.
std::wstring ExpandedPath(const std::wstring& stored) {
  std::wstring path = basHelper2::ExpandPathPlaceholders(stored);
  wchar_t buf[MAX_PATH * 4] = {};
  DWORD n = ExpandEnvironmentStringsW(path.c_str(), buf, static_cast<DWORD>(std::size(buf)));
  // The returned length includes the closing NUL. Zero means failure, and more than the buffer's
  // size means the text did not fit, so its contents must not be used.
  if (n == 0 || n > std::size(buf)) return {};
  path = buf;
  size_t a = path.find_first_not_of(L' ');
  if (a == std::wstring::npos) return {};
  path = path.substr(a, path.find_last_not_of(L' ') - a + 1);
  // Windows leaves an unknown variable in the text as it was, so a remaining percent sign marks an
  // incomplete expansion. "%NoSuchName%\a.dll" therefore gives an empty result and the entry is
  // not looked up on disk.
  if (path.find(L'%') != std::wstring::npos) return {};
  return path;
}

// Whether the file exists as the system itself sees it (no 32-bit redirection).
bool ProviderFileExists(const std::wstring& path) {
  using DisableFn = BOOL(WINAPI*)(PVOID*);
  using RevertFn = BOOL(WINAPI*)(PVOID);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // Both functions are looked up at run time, so a system without them leaves null pointers and
  // the plain lookup still runs.
  auto disable = reinterpret_cast<DisableFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
  auto revert = reinterpret_cast<RevertFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
  PVOID old = nullptr;
  // In a 32-bit process on 64-bit Windows, a System32 path would otherwise lead to SysWOW64. A
  // provider present only in the real System32 would then look missing and end up on the dump
  // list.
  bool disabled = disable && disable(&old);
  DWORD attributes = GetFileAttributesW(path.c_str());
  // Redirection is a state of the calling thread, so it is restored right after the lookup, and
  // only if it was really switched off.
  if (disabled && revert) revert(old);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void AddToCheckList(std::vector<cLSPItem>& list, cLSPItem item) {
  for (const auto& i : list)
    if (text::EqualsNoCase(i.Path, item.Path)) return;
  list.push_back(std::move(item));
}

std::wstring PackedPath(cRegistry& reg, const std::wstring& entry_key) {
  return basLSP::ReadPackedCatalogItem(ByteView(ReadBytes(reg, entry_key, L"PackedCatalogItem")))
      .ProviderPath;
}

}  // namespace

// The list is cleared first, so a false result leaves it empty. Entries are addressed by number
// instead of enumerated: a count of 3 reads 000000000001 to 000000000003, and a number without a
// key still adds an item, with empty texts.
bool cLSPControl::EnumLSPNamespaces() {
  namespaces_.clear();
  cRegistry reg;
  if (!ParametersExist(reg)) return false;
  namespace_catalog_ = Text(Read(reg, kParameters, L"Current_NameSpace_Catalog", false));
  if (namespace_catalog_.empty()) return false;
  int32_t n = Number(Read(reg, kParameters + namespace_catalog_, L"Num_Catalog_Entries", false));
  for (int32_t i = 1; i <= n; ++i) {
    std::wstring key = EntriesKey(namespace_catalog_) + basLSP::EntryName(i);
    cLSPInfo info;
    info.ProtocolName = Text(Read(reg, key, L"DisplayString", false));
    // The path is asked for as stored because IsSystemLSP compares it in its unexpanded
    // %systemroot% form.
    info.ProviderPath = Text(Read(reg, key, L"LibraryPath", true));
    namespaces_.push_back(std::move(info));
  }
  return true;
}

bool cLSPControl::EnumLSPProtocolsEx() {
  protocols_.clear();
  cRegistry reg;
  if (!ParametersExist(reg)) return false;
  protocol_catalog_ = Text(Read(reg, kParameters, L"Current_Protocol_Catalog", false));
  if (protocol_catalog_.empty()) return false;
  int32_t n = Number(Read(reg, kParameters + protocol_catalog_, L"Num_Catalog_Entries", false));
  for (int32_t i = 1; i <= n; ++i) {
    std::wstring key = EntriesKey(protocol_catalog_) + basLSP::EntryName(i);
    basLSP::PackedCatalogItem item =
        basLSP::ReadPackedCatalogItem(ByteView(ReadBytes(reg, key, L"PackedCatalogItem")));
    // ProviderId of the cLSPInfo stays empty on this route; the identifier is available only as
    // raw bytes in Record.ProviderId.
    cLSPInfo info;
    info.ProviderPath = item.ProviderPath;
    info.ProtocolName = item.Info.szProtocol;
    info.Record = item.Info;
    protocols_.push_back(std::move(info));
  }
  return true;
}

int32_t cLSPControl::EnumLSPProtocols() {
  protocols_.clear();
  DWORD bytes = 0;
  int error = 0;
  // The first call asks for the size; the list may grow before the second.
  std::vector<WSAPROTOCOL_INFOW> entries;
  int count = SOCKET_ERROR;
  for (int attempt = 0; attempt < 3 && count == SOCKET_ERROR; ++attempt) {
    // The first pass offers room for one record. If the platform then asks for 6280 bytes, the
    // next pass offers 6280 / 628 + 1 = 11 records, one spare in case an entry was added in
    // between.
    entries.resize(bytes / sizeof(WSAPROTOCOL_INFOW) + 1);
    bytes = static_cast<DWORD>(entries.size() * sizeof(WSAPROTOCOL_INFOW));
    count = WSCEnumProtocols(nullptr, entries.data(), &bytes, &error);
    // Only a buffer that is too small is worth another try. Any other error returns 0 with the
    // list already cleared, the same answer as an empty catalog.
    if (count == SOCKET_ERROR && error != WSAENOBUFS) return 0;
  }
  if (count == SOCKET_ERROR) return 0;
  for (int i = 0; i < count && i < static_cast<int>(entries.size()); ++i) {
    const WSAPROTOCOL_INFOW& e = entries[static_cast<size_t>(i)];
    cLSPInfo info;
    basGUID::Guid id{};
    id.Data1 = e.ProviderId.Data1;
    id.Data2 = e.ProviderId.Data2;
    id.Data3 = e.ProviderId.Data3;
    std::copy(std::begin(e.ProviderId.Data4), std::end(e.ProviderId.Data4), id.Data4);
    info.ProviderId = basGUID::GUIDToString(id);
    wchar_t path[256] = {};
    int length = 256;
    GUID provider = e.ProviderId;
    // A failed path lookup does not drop the entry; it is listed with an empty ProviderPath.
    if (WSCGetProviderPath(&provider, path, &length, &error) == 0)
      info.ProviderPath = std::wstring(path, wcsnlen(path, 256));
    // The platform's record goes through the same decoder as the registry bytes, so Record has the
    // same meaning whichever way the entry was read.
    info.Record.Read(ByteView(reinterpret_cast<const uint8_t*>(&e), sizeof(e)));
    info.ProtocolName = info.Record.szProtocol;
    protocols_.push_back(std::move(info));
  }
  return static_cast<int32_t>(protocols_.size());
}

namespace {

// One catalog's part of the check: the count, the numbering and the files.
void CheckCatalog(cRegistry& reg, const std::wstring& catalog, bool protocols,
                  const std::vector<std::wstring>& names, std::vector<cLSPItem>& keep,
                  std::vector<cLSPItem>& dump, int32_t& errors) {
  int32_t claimed = Number(Read(reg, kParameters + catalog, L"Num_Catalog_Entries", false));
  if (claimed != static_cast<int32_t>(names.size())) ++errors;
  int64_t position = 0;
  for (const auto& name : names) {
    ++position;
    // The position advances with each name, so one gap also counts against the entries after it:
    // numbers 1, 2, 4, 5 meet positions 1 to 4 and add two errors.
    if (basLSP::EntryNumber(name) != position) ++errors;
    std::wstring key = EntriesKey(catalog) + name;
    cLSPItem item;
    std::wstring stored;
    if (protocols) {
      stored = PackedPath(reg, key);
      item.Description = L"LSP协议";
    } else {
      stored = Text(Read(reg, key, L"LibraryPath", true));
      item.Description = Text(Read(reg, key, L"DisplayString", false));
    }
    item.Path = ExpandedPath(stored);
    if (item.Path.empty()) {
      // Reported, never judged missing: a path this program cannot resolve.
      ++errors;
      errors::SetError(errors::kFileNotFound, key + L": " + stored);
      basCoreEngine::WriteErrorLog(L"(LSP.Check.Unresolved)");
      continue;
    }
    if (ProviderFileExists(item.Path)) {
      AddToCheckList(keep, std::move(item));
    } else {
      // Errors are counted per entry while the list holds each path once: three entries of one
      // missing library add three errors and a single dump item.
      ++errors;
      AddToCheckList(dump, std::move(item));
    }
  }
}

// Deletes the catalog's entries whose provider is on the dump list and
// renumbers the rest from 1; false when a move failed. changed: something was
// deleted or moved.
bool RepairCatalog(cRegistry& reg, const std::wstring& catalog, bool protocols,
                   const std::vector<cLSPItem>& dump, bool& changed) {
  std::vector<std::wstring> names;
  if (!EntryNames(reg, catalog, names)) return false;
  for (const auto& name : names) {
    std::wstring key = EntriesKey(catalog) + name;
    std::wstring stored =
        protocols ? PackedPath(reg, key) : Text(Read(reg, key, L"LibraryPath", true));
    // The path must be expanded exactly as in CheckCatalog, or it would not match the dump list.
    std::wstring path = ExpandedPath(stored);
    if (path.empty()) continue;
    bool listed = std::any_of(dump.begin(), dump.end(),
                              [&](const cLSPItem& i) { return text::EqualsNoCase(i.Path, path); });
    if (listed && reg.DeleteKeys(kHkeyLocalMachine, key)) changed = true;
  }
  // The names are read again from the registry, so an entry whose deletion failed still takes part
  // in the numbering and the count.
  names.clear();
  EntryNames(reg, catalog, names);
  bool ok = true;
  int32_t position = 0;
  for (const auto& name : names) {
    ++position;
    // Going upward frees each target in time: with 1, 3 and 4 left, 3 moves to 2 first, and then 4
    // can move to 3.
    if (basLSP::EntryNumber(name) == position) continue;
    std::wstring from = EntriesKey(catalog) + name;
    std::wstring to = EntriesKey(catalog) + basLSP::EntryName(position);
    if (!reg.CopySection(kHkeyLocalMachine, from, kHkeyLocalMachine, to, true, true)) {
      ok = false;
      continue;
    }
    reg.DeleteKeys(kHkeyLocalMachine, from);
    changed = true;
  }
  reg.SetClassKey(kHkeyLocalMachine);
  reg.SetSectionKey(kParameters + catalog);
  reg.SetValueKey(L"Num_Catalog_Entries");
  reg.SetValueType(REG_DWORD);
  // The count is written even when no entry was deleted or moved, which also replaces a wrong
  // number found by the check.
  reg.SetValue(static_cast<int32_t>(names.size()));
  return ok;
}

}  // namespace

int32_t cLSPControl::DetectAndFixLSP(int32_t action, std::wstring_view backup_file,
                                     int32_t& errors) {
  errors = 0;
  int32_t result = kNoDamage;
  try {
    cRegistry reg;
    if (!ParametersExist(reg)) return kNoParameters;
    namespace_catalog_ = Text(Read(reg, kParameters, L"Current_NameSpace_Catalog", false));
    protocol_catalog_ = Text(Read(reg, kParameters, L"Current_Protocol_Catalog", false));
    if (action == kCheck || action == kCheckAndRepair) {
      keep_list_.clear();
      dump_list_.clear();
      if (namespace_catalog_.empty() || protocol_catalog_.empty()) return kNoCatalogName;
      std::vector<std::wstring> ns_names, protocol_names;
      if (!EntryNames(reg, namespace_catalog_, ns_names)) return kNoNamespaceEntries;
      if (!EntryNames(reg, protocol_catalog_, protocol_names)) return kNoProtocolEntries;
      // Both catalogs fill the same two lists, and a full repair holds both against the combined
      // dump list. A missing library found through a namespace entry thus also removes its
      // protocol entries.
      CheckCatalog(reg, namespace_catalog_, false, ns_names, keep_list_, dump_list_, errors);
      CheckCatalog(reg, protocol_catalog_, true, protocol_names, keep_list_, dump_list_, errors);
      // A wrong count or a numbering gap is damage too, so a repair can run with an empty dump
      // list and only renumber.
      result = errors >= 1 ? kDamaged : kNoDamage;
    } else if (action == kRepairDumpList) {
      // The caller prepared the dump list (DeleteNamespace).
      if (namespace_catalog_.empty() || protocol_catalog_.empty()) return kNoCatalogName;
      result = dump_list_.empty() ? kNoDamage : kDamaged;
    }
    // An action outside the three known ones also leaves here, with kNoDamage and nothing touched.
    if (result != kDamaged || action == kCheck) return result;

    // Nothing is deleted without the backup of the whole catalog.
    reg.SetClassKey(kHkeyLocalMachine);
    // BackupCurrentKey works on the key set here; the reads above left reg pointing at single
    // entries or catalogs.
    reg.SetSectionKey(kParameters);
    if (backup_file.empty() || !reg.BackupCurrentKey(backup_file, true, true)) {
      errors::SetError(errors::kPathAccess, L"the catalog backup was not written");
      basCoreEngine::WriteErrorLog(L"(LSP.Repair.Backup)");
      return kFailed;
    }
    bool changed = false;
    bool ok = RepairCatalog(reg, namespace_catalog_, false, dump_list_, changed);
    // The call stands left of the && so that the protocol catalog is repaired even if the
    // namespace catalog failed.
    if (!namespaces_only_)
      ok = RepairCatalog(reg, protocol_catalog_, true, dump_list_, changed) && ok;
    if (!ok) return kFailed;
    return changed ? kRepaired : kNothingToRepair;
  } catch (...) {
    basCoreEngine::LogCaught(L"(LSP.DetectAndFix)");
    return action == kCheck ? kDamaged : kFailed;
  }
}

// Matching is by library path, so every namespace entry served by the same file goes, not only the
// one passed in. The dump list of an earlier check is replaced. A path that cannot be expanded
// leaves the list empty, and the result is then kNoDamage with nothing deleted.
int32_t cLSPControl::DeleteNamespace(const cLSPInfo& info, std::wstring_view backup_file) {
  dump_list_.clear();
  cLSPItem item;
  item.Path = ExpandedPath(info.ProviderPath);
  item.Description = info.ProtocolName;
  if (!item.Path.empty()) dump_list_.push_back(std::move(item));
  int32_t errors = 0;
  // DetectAndFixLSP reads this member instead of a parameter, so it must be reset afterwards or a
  // later full repair would skip the protocol catalog.
  namespaces_only_ = true;
  int32_t result = DetectAndFixLSP(kRepairDumpList, backup_file, errors);
  namespaces_only_ = false;
  return result;
}

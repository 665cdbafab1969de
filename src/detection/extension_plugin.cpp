/*
 * Loads scanner plug-ins on demand and keeps one entry per file type until UnloadScanExtensions.
 * LoadVerifiedPluginHashes has to run first, since AddScanExtension refuses a file whose MD5 is
 * not in g_verified. A refusal is remembered in g_refused until the hash list is replaced or the
 * plug-ins are unloaded. The entry list and both sets share one recursive lock.
 */
#include "detection/extension_plugin.h"

#include <mutex>
#include <set>
#include <utility>

#include "foundation/data_loader.h"
#include "foundation/error_log.h"
#include "foundation/md5x.h"
#include "foundation/os.h"
#include "foundation/program_file.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {
namespace {

// Keyed "Extension" + type, kept in the order the plug-ins were added.
using ExtensionList = std::vector<std::pair<std::wstring, std::unique_ptr<cExtension>>>;

// Scans on several threads (the headless scan's workers) may meet a type
// with a plug-in file at once: the lists are guarded.
std::recursive_mutex g_lock;
std::unique_ptr<ExtensionList> g_extensions;  // made on first use
std::set<std::wstring> g_verified;            // upper-case MD5 texts
std::set<int32_t> g_refused;                  // types refused under the current list

// Type 7 gives "Extension7"; adding and looking up both build the key here, so they cannot drift
// apart.
std::wstring KeyOf(int32_t file_type) { return L"Extension" + std::to_wstring(file_type); }

ExtensionList& Extensions() {
  if (!g_extensions) g_extensions = std::make_unique<ExtensionList>();
  return *g_extensions;
}

// Accepts exactly 32 hexadecimal digits in either case; SetVerifiedPluginHashes silently drops
// lines that fail this.
bool IsMD5Text(std::wstring_view s) {
  if (s.size() != 32) return false;
  for (wchar_t c : s)
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f')))
      return false;
  return true;
}

std::wstring Backslashes(std::wstring_view path) {
  std::wstring p(path);
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

// The path lies inside the folder of the program file (no ".." step leads out).
bool IsInsideProgramFolder(std::wstring_view path) {
  std::wstring folder = os::ProgramFolder();
  if (folder.empty()) return false;
  // With the closing backslash, a neighbour such as "C:\App2\x" does not pass as lying inside
  // "C:\App".
  folder += L'\\';
  std::wstring p = Backslashes(path);
  if (!text::StartsWithNoCase(p, folder)) return false;
  std::wstring_view rest = std::wstring_view(p).substr(folder.size());
  size_t start = 0;
  // Checks every part below the folder. "C:\App\Data\..\..\x" starts with the right folder but is
  // turned down at its first ".."; a colon, as in a stream name, is turned down too.
  while (start <= rest.size()) {
    size_t end = rest.find(L'\\', start);
    std::wstring_view part = rest.substr(start, end == rest.npos ? rest.npos : end - start);
    if (part == L".." || part.find(L':') != part.npos) return false;
    if (end == rest.npos) break;
    start = end + 1;
  }
  return true;
}

// Refusals are logged once per type and list, forced: a plug-in that may not
// run is worth a line even without "/DebugMode".
void Refuse(int32_t file_type, const std::wstring& path, const std::wstring& why) {
  // Noted before logging, so the next AddScanExtension for this type returns early instead of
  // hashing the file and logging again.
  g_refused.insert(file_type);
  errors::SetError(errors::kPermissionDenied, why);
  WriteErrorLog(L"(Scan.Extension.Add)Type=" + std::to_wstring(file_type) + L",File=" + path, true);
}

}  // namespace

void SetVerifiedPluginHashes(const std::vector<std::wstring>& md5_texts) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  g_verified.clear();
  for (const auto& m : md5_texts)
    if (IsMD5Text(m)) g_verified.insert(text::Upper(m));
  // A type refused under the old hashes may be vouched for by the new ones, so it gets another
  // look.
  g_refused.clear();
}

std::wstring PluginFileMD5(std::wstring_view path) {
  return cMD5X().HashDigestFileData(std::wstring(path));
}

bool IsPluginHashVerified(std::wstring_view md5) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  return g_verified.count(text::Upper(md5)) != 0;
}

bool AnyPluginVerified() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  return !g_verified.empty();
}

std::wstring GetVerifiedPluginListPath() { return DataFolder() + L"KorvantaExtension.kpv"; }

// Collects the lines in a local list and hands them over in one call at the end. That call is also
// made when the file is missing or damaged, so hashes of an earlier load never stay in force.
void LoadVerifiedPluginHashes() {
  std::vector<std::wstring> hashes;
  try {
    const std::wstring path = GetVerifiedPluginListPath();
    if (os::FileExists(path)) {
      auto bytes = os::ReadFile(path);
      std::wstring list;
      // An unreadable file and one that does not unpack both raise, and end in the handler below
      // with an empty list.
      if (!bytes || !basHelper2::UnpackDataBlobToText(*bytes, list))
        errors::Raise(errors::kBadFormat, path);
      size_t start = 0;
      // Splits at line feeds and trims blanks and a trailing carriage return. A final line feed
      // yields one more, empty line, which is dropped.
      while (start <= list.size()) {
        size_t end = list.find(L'\n', start);
        std::wstring line = list.substr(start, end == std::wstring::npos ? end : end - start);
        while (!line.empty() && (line.back() == L'\r' || line.back() == L' ')) line.pop_back();
        while (!line.empty() && line.front() == L' ') line.erase(0, 1);
        if (!line.empty()) hashes.push_back(line);
        if (end == std::wstring::npos) break;
        start = end + 1;
      }
    }
  } catch (...) {
    // A damaged list vouches for nothing.
    hashes.clear();
    LogCaught(L"(Scan.Extension.List)");
  }
  SetVerifiedPluginHashes(hashes);
}

std::wstring GetScanExtensionPath(int32_t file_type) {
  return DataFolder() + L"KorvantaExtension" + std::to_wstring(file_type) + L".kpi";
}

bool HasScanExtension(int32_t file_type) {
  const cExtension* e = GetScanExtension(file_type);
  return e && !e->FilePath.empty();
}

// The pointer survives later additions, because the list holds each entry by unique_ptr and
// growing it moves only those pointers. UnloadScanExtensions ends its life.
cExtension* GetScanExtension(int32_t file_type) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_extensions) return nullptr;
  const std::wstring key = KeyOf(file_type);
  for (auto& [k, e] : *g_extensions)
    if (k == key) return e.get();
  return nullptr;
}

void AddScanExtension(int32_t file_type) {
  // Held through the whole load, so two threads meeting the same type cannot both create its
  // entry. GetScanExtension below takes the lock again, which needs the recursive mutex.
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  std::wstring path;
  try {
    path = GetScanExtensionPath(file_type);
    if (!os::FileExists(path)) return;        // looked for again next time
    if (GetScanExtension(file_type)) return;  // one entry per type
    if (g_refused.count(file_type)) return;   // logged already
    if (!IsInsideProgramFolder(path)) {
      Refuse(file_type, path, L"plug-in outside the program's folder");
      return;
    }
    const std::wstring md5 = PluginFileMD5(path);
    // An empty MD5 means the file could not be read. The set holds upper-case texts, so the digest
    // is compared without conversion.
    if (md5.empty() || !g_verified.count(md5)) {
      Refuse(file_type, path, L"plug-in not on the verified list, MD5=" + md5);
      return;
    }

    auto extension = std::make_unique<cExtension>();
    extension->FilePath = path;
    extension->FileType = file_type;
    basCreateObject::ModuleHandle module = 0;
    basCreateObject::ObjectRef object =
        basCreateObject::CreateObjectFromFile(path, L"cScanner", module);
    // Without an object the entry is still added below, with Handle 0; its presence stops another
    // attempt at the next call.
    if (object) {
      basCreateObject::DispatchRef dispatch = basCreateObject::QueryDispatch(object);
      // The dispatch reference now keeps the object alive. This one has to go before the module
      // may be freed, since releasing an object runs code inside its module.
      object.reset();
      if (!dispatch) {
        // Nothing is kept, so the module must not stay behind either.
        basCreateObject::FreeObjectLibrary(module);
        errors::Raise(errors::kObjectMissing, L"the plug-in object has no automation interface");
      }
      // From here the entry holds both object and module, and UnloadScanExtensions gives them
      // back.
      extension->Extension = std::move(dispatch);
      extension->Handle = module;
    }
    Extensions().emplace_back(KeyOf(file_type), std::move(extension));
  } catch (...) {
    LogCaught(L"(Scan.Extension.Add)Type=" + std::to_wstring(file_type) + L",File=" + path);
  }
}

void UnloadScanExtensions() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (g_extensions) {
    for (auto& [key, e] : *g_extensions) {
      e->Extension.reset();  // the object goes before its module
      if (e->Handle != 0) basCreateObject::FreeObjectLibrary(e->Handle);
    }
  }
  g_extensions.reset();
  // The hashes in g_verified stay, so a plug-in asked for after an unload can be loaded again.
  g_refused.clear();
}

}  // namespace basCoreEngine

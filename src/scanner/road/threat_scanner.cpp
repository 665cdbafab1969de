// The scanner object: construction, option setters with their rules, engine
// state and the relay of archive-reader progress.
#include "scanner/road/threat_scanner.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "detection/database_load_deps.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_sources.h"
#include "detection/threat_names.h"
#include "startup/command_line.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_ops.h"
#include "foundation/file_search.h"
#include "foundation/md5.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/guid.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/containers/container_scan.h"
#include "scanner/pe/pe_scan_adapter.h"

bool cThreatScanner::DetectRarSupport() {
  const std::wstring system = SystemPaths().SystemFolder;
  return os::FileExists(basHelper2::GetDataFolder() + L"\\unrar.dll") ||
         (!system.empty() && os::FileExists(system + L"unrar.dll"));
}

cThreatScanner::cThreatScanner() {
  // Sizes and depth first: the defaults every owner starts from.
  max_package_depth_ = 3;
  package_largest_file_size_ = 51200000;
  md5_largest_file_size_ = 20480000;
  hex_largest_file_size_ = 128000;
  rar_supported_ = DetectRarSupport();
  // Help files are read by our own reader, whatever the system holds.
  chm_supported_ = true;
  include_shortcut_ = false;
  include_threat_user_db_ = false;
  identify_file_format_ = true;
  include_pe_streams_ = true;
  use_davazez_detect_ = true;  // stored directly: construction leaves the caches as they are
  std::wstring temp = SystemPaths().TempFolder.empty() ? os::TempFolder() : SystemPaths().TempFolder;
  temp_unpack_path_ = temp + L"~KTU\\";
  if (!LeaveLinkedRoot() && !os::FolderExists(temp_unpack_path_) &&
      os::MakeFolders(temp_unpack_path_))
    made_temp_root_ = temp_unpack_path_;
  InstallBuiltInRows();
  containers_ = std::make_unique<cContainerScans>(*this);
  shortcut_resolver_ = scanner_platform::MakeShortcutResolver();
  basPEScanAdapter::InstallExecutableSteps(*this);
}

cThreatScanner::~cThreatScanner() {
  try {
    containers_.reset();
    // Only folders this scanner made go: other scanners (and other programs)
    // may be using the same TempUnpackPath at the same time.
    // A folder that has become a link is left: deleting through it would
    // empty the folder it leads to.
    for (const std::wstring& folder : made_folders_) {
      const std::wstring path = folder.substr(0, folder.size() - 1);
      const std::wstring root = path.substr(0, path.rfind(L'\\') + 1);
      if (!scanner_platform::IsLink(path) && !scanner_platform::IsLink(root))
        scanner_platform::DeleteTree(path);
    }
    if (!made_temp_root_.empty()) os::RemoveFolder(made_temp_root_);  // only when empty
  } catch (...) {
    // A failed clean-up leaves files for the next scanner; nothing to report.
  }
}

bool cThreatScanner::LeaveLinkedRoot() {
  std::wstring root = temp_unpack_path_;
  while (!root.empty() && root.back() == L'\\') root.pop_back();
  if (root.empty() || !scanner_platform::IsLink(root)) return false;
  // A link (or junction) in place of the root could send every unpacked file
  // anywhere: it is never followed. A fresh root of a random name beside it
  // takes its place for this scanner.
  const size_t cut = root.rfind(L'\\');
  const std::wstring parent = cut == std::wstring::npos ? L"" : root.substr(0, cut + 1);
  errors::SetError(errors::kPathAccess, L"unpack folder is a link: " + root);
  basCoreEngine::WriteErrorLog(L"(Scan.UnpackRoot)", true);
  unpack_folder_.clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::wstring fresh =
        parent + L"~KTU-" + basGUID::NewGUIDString(L"{}-").substr(0, 12) + L"\\";
    if (os::FolderExists(fresh) || os::FileExists(fresh.substr(0, fresh.size() - 1))) continue;
    if (!os::MakeFolders(fresh) || scanner_platform::IsLink(fresh)) break;
    temp_unpack_path_ = fresh;
    made_temp_root_ = fresh;
    return true;
  }
  temp_unpack_path_.clear();
  return true;
}

std::wstring cThreatScanner::UnpackFolder() {
  LeaveLinkedRoot();
  if (!unpack_folder_.empty() && os::FolderExists(unpack_folder_) &&
      basEntryName::IsBelowFolder(unpack_folder_, temp_unpack_path_) &&
      !scanner_platform::IsLink(unpack_folder_))
    return unpack_folder_;
  if (temp_unpack_path_.empty()) return L"";
  std::wstring root = temp_unpack_path_;
  if (root.back() != L'\\') root += L'\\';
  // A random name (unpredictable, so nothing can be prepared in its place),
  // short to keep the unpack paths short; a name in use is never taken. The
  // process id in front tells a later start whether its owner still runs.
  const std::wstring owner = L"S" + std::to_wstring(file_ops::CurrentProcessId()) + L"-";
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring folder = root + owner + basGUID::NewGUIDString(L"{}-").substr(0, 12) + L"\\";
    if (os::FolderExists(folder) || os::FileExists(folder.substr(0, folder.size() - 1))) continue;
    if (!os::MakeFolders(folder)) return L"";
    made_folders_.push_back(folder);
    unpack_folder_ = folder;
    return folder;
  }
  return L"";
}

namespace {
// The process id in a scan folder's name ("S" + decimal id + "-" + 12
// hexadecimal digits); nothing for any other name.
std::optional<uint32_t> ScanFolderOwner(std::wstring_view name) {
  const size_t dash = name.find(L'-');
  if (name.size() < 2 || name[0] != L'S' || dash == std::wstring_view::npos || dash < 2 ||
      dash > 11 || name.size() != dash + 13)
    return std::nullopt;
  uint64_t id = 0;
  for (size_t i = 1; i < dash; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return std::nullopt;
    id = id * 10 + static_cast<uint64_t>(name[i] - L'0');
  }
  if (id == 0 || id > 0xFFFFFFFFu) return std::nullopt;
  for (size_t i = dash + 1; i < name.size(); ++i)
    if (!std::iswxdigit(name[i])) return std::nullopt;
  return static_cast<uint32_t>(id);
}
}  // namespace

int32_t cThreatScanner::RemoveStaleUnpackFolders() {
  int32_t removed = 0;
  try {
    std::wstring root = temp_unpack_path_;
    if (root.empty()) return 0;
    if (root.back() != L'\\') root += L'\\';
    if (scanner_platform::IsLink(root)) return 0;
    auto folder = file_search::DefaultSearchPlatform().OpenFolder(root);
    if (!folder) return 0;
    std::vector<std::wstring> stale;
    file_search::FolderEntry entry;
    while (folder->Next(entry)) {
      if (!entry.is_folder || entry.is_reparse_point) continue;
      const std::optional<uint32_t> owner = ScanFolderOwner(entry.name);
      // A running process keeps its folders, whatever program it is: an id
      // taken again by another program only leaves a folder for later.
      if (owner && !file_ops::ProcessRunning(*owner)) stale.push_back(root + entry.name);
    }
    folder.reset();
    for (const std::wstring& path : stale) {
      if (scanner_platform::IsLink(path)) continue;
      scanner_platform::DeleteTree(path);
      if (!os::FolderExists(path)) ++removed;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.UnpackRoot.Stale)");
  }
  return removed;
}

void cThreatScanner::CopyOptionsFrom(const cThreatScanner& o) {
  rar_supported_ = o.rar_supported_;
  chm_supported_ = o.chm_supported_;
  temp_unpack_path_ = o.temp_unpack_path_;
  identify_file_format_ = o.identify_file_format_;
  include_pe_resources_ = o.include_pe_resources_;
  include_pe_streams_ = o.include_pe_streams_;
  include_ntfs_streams_ = o.include_ntfs_streams_;
  include_hidden_object_ = o.include_hidden_object_;
  use_davazez_detect_ = o.use_davazez_detect_;  // the caches are the engine's: loaded already
  include_mailbox_ = o.include_mailbox_;
  include_chm_ = o.include_chm_;
  include_msi_ = o.include_msi_;
  include_iso_ = o.include_iso_;
  include_threat_user_db_ = o.include_threat_user_db_;
  include_corrupted_file_ = o.include_corrupted_file_;
  include_packed_file_ = o.include_packed_file_;
  identify_unknown_packed_pe_ = o.identify_unknown_packed_pe_;
  include_shortcut_ = o.include_shortcut_;
  include_html_script_ = o.include_html_script_;
  include_self_extract_exe_ = o.include_self_extract_exe_;
  package_password_ = o.package_password_;
  provocative_heuristic_ = o.provocative_heuristic_;
  max_package_depth_ = o.max_package_depth_;
  md5_largest_file_size_ = o.md5_largest_file_size_;
  package_largest_file_size_ = o.package_largest_file_size_;
  hex_largest_file_size_ = o.hex_largest_file_size_;
  budget_limits_ = o.budget_limits_;
}

void cThreatScanner::SetCancel(bool v) {
  cancel_ = v;
  if (containers_) containers_->PassCancel(v);
}

void cThreatScanner::SetIncludeNTFSStreams(bool v) {
  include_ntfs_streams_ = v ? basNTFSStream::SupportsNamedStreams(L"C:\\") : false;
}

void cThreatScanner::SetIncludeHiddenObject(bool v) {
  include_hidden_object_ = v ? basNTFSStream::SupportsNamedStreams(L"C:\\") : false;
}

void cThreatScanner::SetUseDavazezDetect(bool v) {
  use_davazez_detect_ = v;
  if (v)
    basCoreEngine::LoadHashCaches();
  else
    basCoreEngine::CloseHashCaches();
}

void cThreatScanner::SetProvocativeHeuristic(int32_t v) {
  if (v >= 0 && v <= 100) provocative_heuristic_ = v;
}

bool cThreatScanner::DebugMode() const { return basCoreEngine::DebugMode(); }
void cThreatScanner::SetDebugMode(bool v) { basCoreEngine::SetDebugMode(v); }
bool cThreatScanner::DetailLog() const { return basDefender::Switches().DetailLog; }
void cThreatScanner::SetDetailLog(bool v) {
  basDefender::Switches().DetailLog = v;
  basCoreEngine::SetDetailLogEnabled(v);
}
bool cThreatScanner::NoRecoverInfectedFiles() const {
  return basDefender::Switches().NoRecoverInfectedFiles;
}
void cThreatScanner::SetNoRecoverInfectedFiles(bool v) {
  basDefender::Switches().NoRecoverInfectedFiles = v;
}

std::wstring cThreatScanner::ThreatDBCoreVersion() const {
  if (!basCoreEngine::IsThreatDBLoaded()) return L"";
  ThreatDBGroupRecord g = basCoreEngine::GetThreatDBGroup(kThreatDBCore);
  if (g.CacheFile.empty() && g.Sources.empty()) return L"";
  return std::to_wstring(basCoreEngine::GetSignatureCount()) + L"/" + g.MaxVersion + L"/" +
         g.MaxDate;
}

// The middle part is the behaviour-defence rule file's version: the program
// entry loads that file with the definitions, so it is there whether or not
// protection runs (empty without a rule file).
std::wstring cThreatScanner::ThreatPHVersion() const {
  return basProvocativeHeuristic::RuleVersionsText() + L"/" +
         basProvocativeHeuristic::Rules().UpdateDate;
}
bool cThreatScanner::ProvocativeHeuristicReady() const {
  return basProvocativeHeuristic::IsReady() && static_cast<bool>(executable_.ScanBehaviors);
}

void cThreatScanner::ScanBehaviors(const std::wstring& strFile, int32_t lngFileSize,
                                   int32_t udeStreamType, BehaviorVerdict& verdict) {
  if (!executable_.ScanBehaviors) return;
  try {
    int32_t depth = 0;
    executable_.ScanBehaviors(strFile, lngFileSize, udeStreamType, strFile, depth, verdict);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.Behavior)File=" + strFile);
  }
}

bool cThreatScanner::ThreatDBCacheReady() const {
  if (!basCoreEngine::DBCachesOpen()) return false;
  for (int32_t t : {kThreatDBCore, kThreatDBUpdate, kThreatDBPattern})
    if (basCoreEngine::GetThreatDBGroup(t).CacheHandle != 0) return true;
  return false;
}

bool cThreatScanner::EngineReady() const {
  return ThreatDBCacheReady() && basCoreEngine::AreFileTypesLoaded() &&
         basCoreEngine::IsThreatDBLoaded();
}

std::wstring cThreatScanner::GetThreatCategoryName(const std::wstring& strThreatName,
                                                  int32_t lngIndex) {
  return basCoreEngine::GetThreatCategoryText(strThreatName, lngIndex);
}

void cThreatScanner::RaiseProgress(const std::wstring& file, int32_t type, int32_t current,
                                   int32_t total, const std::wstring& message, bool error) {
  Progress.Raise(scanner_text::DisplayPath(file), type, current, total, message, error, cancel_);
}

void cThreatScanner::RaiseSkipMessage(const std::wstring& file, int32_t type,
                                      const std::wstring& message) {
  NoteSkipped(file, message);
  bool scratch = false;
  Progress.Raise(scanner_text::DisplayPath(file), type, 0, 0, message, true, scratch);
}

void cThreatScanner::NoteSkipped(const std::wstring& file, const std::wstring& message) {
  ++skipped_parts_;
  // The same part cut twice (two nested steps meeting one cap) is listed once.
  if (!skip_notes_.empty() && skip_notes_.back().path == file &&
      skip_notes_.back().message == message)
    return;
  if (skip_notes_.size() < kKeptSkipNotes) skip_notes_.push_back({file, message});
}

bool cThreatScanner::ChargeBudget(const std::wstring& file, int32_t type, int64_t entries,
                                  int64_t written) {
  const bool left = budget_.ChargeEntries(entries) && budget_.ChargeWritten(written) &&
                    budget_.CheckTime();
  if (!left && !budget_noted_) {
    // Once per file: the steps that find the budget spent after that end quietly.
    budget_noted_ = true;
    RaiseSkipMessage(file, type, budget_.Message());
  }
  return left;
}

void cThreatScanner::RelayArchiveProgress(const std::wstring& strFile, const std::wstring& strZip,
                                          const std::wstring& strMessage, bool blnError) {
  Progress.Raise(scanner_text::DisplayPath(strZip + L"->" + strFile), kFileTypeZip, 0, 0,
                 strMessage, blnError, cancel_);
  if (DebugMode()) {
    errors::ClearError();
    basCoreEngine::WriteErrorLog(strMessage + L":" + strZip + L":" + strFile, false);
  }
}

void cThreatScanner::YieldOnce() {
  if (yield_) yield_();
}

void cThreatScanner::Trace(const wchar_t* step) {
  if (!DetailLog()) return;
  errors::ClearError();
  basCoreEngine::WriteErrorLog(step, false);
}

std::wstring cThreatScanner::FolderKey(const std::wstring& path) {
  std::string ansi = text::ToAnsi(text::Lower(path));
  // The text digest hashes an empty text as one zero byte.
  if (ansi.empty()) ansi.assign(1, '\0');
  return hashing::Md5Hex(ansi.data(), ansi.size());
}

void cThreatScanner::SetTypeHandler(int32_t fileType, ScanTypeHandler handler) {
  if (fileType < 0) return;
  size_t row = static_cast<size_t>(std::min<int32_t>(fileType, kTypeRows - 1));
  hooks_[row] = std::move(handler);
}

namespace scanner_platform {

bool LinkOnTheWay(const std::wstring& below, const std::wstring& path) {
  if (IsLink(path)) return true;
  // Each folder between below and path, from the deepest up.
  std::wstring p = path;
  while (!p.empty() && p.back() == L'\\') p.pop_back();
  std::wstring root = below;
  while (!root.empty() && root.back() == L'\\') root.pop_back();
  for (size_t cut = p.rfind(L'\\'); cut != std::wstring::npos && cut > root.size();
       cut = p.rfind(L'\\')) {
    p.resize(cut);
    if (IsLink(p)) return true;
  }
  return false;
}

}  // namespace scanner_platform

namespace scanner_text {

namespace {

bool IsControl(wchar_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// True when the report's code page (936) holds no character for c: written
// as it is, it would become a byte or pair that readers of the report reject
// (a name byte without a character comes back from the code page as one of
// the private-use characters, and goes out again as that byte). Characters
// the code page lacks altogether are written as "?", which is text.
bool NoCodePageCharacter(wchar_t c) {
  if (c < 0x80 || static_cast<uint32_t>(c) > 0xFFFF) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return true;  // private use: user-defined rows, lone bytes
  if (c == 0x20AC) return true;                 // the euro sign: the lone byte 0x80
  if (c >= 0xD800 && c <= 0xDFFF) return false;  // halves of a pair: no character, "?"
  // Known answers for the code page's 65,536 units, found as they are met.
  thread_local std::vector<int8_t> known(0x10000, -1);
  int8_t& k = known[static_cast<uint16_t>(c)];
  if (k < 0) {
    const std::string b = text::ToAnsi(std::wstring_view(&c, 1));
    bool bad = false;
    if (b != "?") {
      const uint8_t lead = b.size() == 2 ? static_cast<uint8_t>(b[0]) : 0;
      const uint8_t trail = b.size() == 2 ? static_cast<uint8_t>(b[1]) : 0;
      const bool user_defined = (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1) ||
                                (lead >= 0xF8 && trail >= 0xA1) ||
                                (lead >= 0xA1 && lead <= 0xA7 && trail < 0xA1);
      bad = b.size() != 2 || lead < 0x81 || lead > 0xFE || trail < 0x40 || trail == 0x7F ||
            trail == 0xFF || user_defined || text::FromAnsi(b) != std::wstring(1, c);
    }
    k = bad ? 1 : 0;
  }
  return k == 1;
}

}  // namespace

std::wstring DisplayPath(const std::wstring& path) {
  auto escaped = [](wchar_t c) { return IsControl(c) || NoCodePageCharacter(c); };
  if (std::none_of(path.begin(), path.end(), escaped)) return path;
  std::wstring out;
  out.reserve(path.size() + 8);
  for (wchar_t c : path) {
    if (!escaped(c)) {
      out.push_back(c);
      continue;
    }
    wchar_t buf[12];
    swprintf(buf, 12, c > 0xFF ? L"<%04X>" : L"<%02X>", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

}  // namespace scanner_text

// The per-file road: ScanThreat2, the entry of every scan, and ScanThreatEx,
// which types a file, consults the known-clean caches, dispatches by type,
// runs the executable extras, the user threat list, the alternate streams and
// the heuristic, and buffers the MD5 of a clean file.
#include <algorithm>
#include <iterator>
#include <utility>

#include "detection/database_load_deps.h"
#include "detection/own_files.h"
#include "detection/threat_db_sources.h"
#include "detection/user_threat_list.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/md5.h"
#include "foundation/md5x.h"
#include "foundation/open_failure.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "scanner/road/scan_messages.h"
#include "scanner/road/scan_road_level.h"
#include "scanner/road/threat_scanner.h"
#include "startup/command_line.h"

namespace {

constexpr int64_t kWholeReadCap = 64 * 1024 * 1024;
// Read buffers a scanner keeps between files: enough for a file and the
// file inside it, and none so large that an idle scanner holds much memory.
constexpr size_t kKeptBuffers = 2;
constexpr size_t kKeptBufferCap = 16 * 1024 * 1024;
const wchar_t kGoneMessage[] = L"文件已不存在，未完整扫描。";
// A device or a pipe: its name is there, but no content of a file to scan.
const wchar_t kNotRegularMessage[] = L"不是普通文件（设备或管道），未完整扫描。";

bool IsKnownCleanType(int32_t t) {
  switch (t) {
    case kFileTypePE: case kFileTypeDOS: case kFileTypeGZip: case kFileTypeZip:
    case kFileTypeRar: case kFileTypeCab: case kFileTypeCHM: case kFileTypeTarReader:
    case kFileTypeMail: case kFileTypeMailbox: case kFileTypeStructuredStorage:
      return true;
  }
  // The scripts and the last of the table: batch file to animated cursor.
  return t >= kFileTypeBatch && t <= kFileTypeAnimatedCursor;
}

bool IsRawRowType(int32_t t) {
  return t == kFileTypePE || t == kFileTypeDOS || t == kFileTypeWebPage ||
         (t >= kFileTypeBatch && t <= kFileTypeMetafile);
}

std::wstring HexSize8(int32_t size) {
  wchar_t buf[16];
  swprintf(buf, 16, L"%X", static_cast<uint32_t>(size));
  return basHelper2::ZeroPad8(buf);
}

}  // namespace

cThreatScanner::Level::~Level() {
  opened_.Close();  // before the removal of a file the level made
  held_.reset();
  if (on_disk_) os::RemoveFile(file);
  if (spares_ && bytes_.capacity() > 0 && bytes_.capacity() <= kKeptBufferCap &&
      spares_->size() < kKeptBuffers) {
    spares_->push_back(std::move(bytes_));
  }
}

void cThreatScanner::Level::Adopt(const std::vector<uint8_t>& bytes) {
  given_ = &bytes;
  read_tried_ = true;
  size = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
  held_.emplace(file, bytes);
}

bool cThreatScanner::Level::ToDisk() {
  if (!given_ || on_disk_) return given_ != nullptr;
  // The entry's folder inside the archive was not made for it either.
  const size_t slash = file.rfind(L'\\');
  if (slash != std::wstring::npos && slash > 0 && !os::FolderExists(file.substr(0, slash)))
    os::MakeFolders(file.substr(0, slash));
  if (!os::WriteFile(file, given_->data(), given_->size())) return false;
  on_disk_ = true;
  // The write ended the answering from memory; the bytes are still the file's.
  held_.reset();
  held_.emplace(file, *given_);
  return true;
}

const std::vector<uint8_t>* cThreatScanner::Level::Bytes() {
  if (given_) return given_;
  if (!read_tried_) {
    read_tried_ = true;
    if (size > 0 && size <= whole_read_limit) {
      if (spares_ && !spares_->empty()) {
        bytes_ = std::move(spares_->back());
        spares_->pop_back();
      }
      if (opened_.IsOpen()) {
        // One byte more than the size the level knows: a file that grew
        // since is told apart without being read whole.
        const uint64_t want = std::min<uint64_t>(opened_.Size(), static_cast<uint64_t>(size) + 1);
        bytes_.resize(static_cast<size_t>(want));
        bytes_.resize(want > 0 ? opened_.ReadAt(0, bytes_.data(), bytes_.size()) : 0);
        opened_.Close();
        have_bytes_ = bytes_.size() == static_cast<size_t>(size);
      } else {
        have_bytes_ =
            os::ReadFileInto(file, bytes_) && bytes_.size() == static_cast<size_t>(size);
      }
      if (have_bytes_) held_.emplace(file, bytes_);
    }
  }
  return have_bytes_ ? &bytes_ : nullptr;
}

std::wstring cThreatScanner::Level::MD5() {
  if (const auto* b = Bytes()) return text::Lower(hashing::Md5Hex(b->data(), b->size()));
  cMD5X md5;
  md5.SetSpeed(13);
  return text::Lower(md5.HashDigestFileData(file));
}

bool cThreatScanner::ScanThreat2(std::wstring& strFile, const std::wstring& strText,
                                 ThreatScanResult& r, bool blnResponse) {
  if (!basCoreEngine::IsThreatDBLoaded()) return false;
  struct Running {
    int32_t& count;
    explicit Running(int32_t& c) : count(c) { ++count; }
    ~Running() { --count; }
  } running(scanning_);
  try {
    strFile = basHelper2::StripPathPrefix(strFile);
    cancel_ = false;
    int32_t depth = 0;
    r.strThreat.clear();
    r.lngIndex = -1;
    r.strFullPathInfo.clear();
    r.lngStreamIndex = -1;
    r.lngStreamType = 0;
    r.lngRisks = 0;
    if (strFile.empty()) return ScanRawText(strText, r.strThreat, r.lngIndex, blnResponse);
    if (!ScanThreatEx(strFile, r, blnResponse, depth)) return false;
    // The program's own files are never reported, whatever a rule makes of
    // them; asked only of a finding, so a clean file costs nothing more. An
    // alternate stream is not part of the bytes that make a file ours.
    if (r.lngStreamType != kStreamNTFS && basOwnFiles::IsOwnFile(strFile)) {
      r.strThreat.clear();
      r.lngIndex = -1;
      r.lngStreamIndex = -1;
      r.lngStreamType = 0;
      r.lngRisks = 0;
      r.strFullPathInfo = strFile;
      return false;
    }
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.Threat2)" + strFile);
    RaiseProgress(strFile, r.udeFileType, 0, 0, errors::Current().description, true);
    return false;
  }
}

basCoreEngine::CleanMarkDepth cThreatScanner::MarkDepth() const {
  // One bit per step that can find what a scan without it does not. The
  // limits need none: a file cut by one is never marked. Alternate streams
  // are scanned for a skipped file too; the user threat list is asked before
  // any skip.
  const bool steps[] = {
      identify_file_format_,
      include_pe_resources_,
      include_pe_streams_,
      include_mailbox_,
      include_chm_,
      include_msi_,
      include_iso_,
      include_corrupted_file_,
      include_packed_file_,
      identify_unknown_packed_pe_,
      include_shortcut_,
      include_html_script_,
      include_self_extract_exe_,
      package_password_,
      rar_supported_,
      chm_supported_,
  };
  basCoreEngine::CleanMarkDepth d;
  for (size_t k = 0; k < std::size(steps); ++k)
    if (steps[k]) d.steps |= 1u << k;
  d.heuristic =
      provocative_heuristic_ != 0 && ProvocativeHeuristicReady() ? provocative_heuristic_ : 0;
  return d;
}

bool cThreatScanner::RefusedForSize(int32_t t, uint64_t size) const {
  switch (t) {
    case kFileTypeGZip: case kFileTypeZip: case kFileTypeRar: case kFileTypeCab:
    case kFileTypeTarSecond: case kFileTypeTar: case kFileTypeTarReader:
      return package_largest_file_size_ < 1 ||
             size > static_cast<uint64_t>(package_largest_file_size_);
  }
  // The MD5 look-up of the raw rows (the only reading of a script's bytes,
  // and of an executable's whole).
  return IsRawRowType(t) && size >= static_cast<uint64_t>(std::max(md5_largest_file_size_, 0));
}

bool cThreatScanner::UserListed(const std::wstring& md5) const {
  if (md5.empty() || !basUserThreatDB::HasUserThreats || !include_threat_user_db_) return false;
  std::wstring listed = md5;
  int32_t kind = 0;
  return basUserThreatDB::FindUserThreatByMD5(listed, kind) >= 0;
}

bool cThreatScanner::RunTypeRow(ScanStep& step) {
  int32_t t = step.result.udeFileType;
  if (t < 0) return false;
  auto& row = rows_[static_cast<size_t>(std::min<int32_t>(t, kTypeRows - 1))];
  return row ? row(step) : false;
}

bool cThreatScanner::ScanThreatEx(std::wstring& strFile, ThreatScanResult& r, bool blnResponse,
                                  int32_t& depth) {
  Level level(&spare_read_buffers_);
  // An entry handed over in memory (ScanEntryBytes) is scanned from there.
  const std::vector<uint8_t>* given = std::exchange(entry_bytes_, nullptr);
  Level* outer = level_;
  const bool top = outer == nullptr;
  if (top) {
    // A new top-level file: fresh notes, a fresh budget.
    skip_notes_.clear();
    skipped_parts_ = 0;
    name_typed_ = 0;
    budget_noted_ = false;
  }
  // The parts skipped before this level: a level that adds one was not
  // scanned whole.
  const uint64_t skippedBefore = skipped_parts_;
  const uint64_t nameTypedBefore = name_typed_;
  bool found = false;
  try {
    r.strSig.clear();
    r.blnSkipped = false;
    Trace(L"st:begin");
    // The size first: a file that has one exists, and only a file without
    // one needs the second question (each is a look-up of the path).
    const std::optional<uint64_t> size =
        given ? std::optional<uint64_t>(given->size()) : os::FileSize(strFile);
    if (!given && !size && !os::FileExists(strFile)) {
      Trace(L"st:file not exists");
      // Listed, but gone (deleted, moved) by the time its scan came: its
      // content was never seen, which is not the same as clean. A folder
      // has no content of its own here. A name that has no attributes of a
      // file yet opens is a device or a pipe, and is said as one.
      if (!os::FolderExists(strFile))
        RaiseSkipMessage(r.strFullPathInfo.empty() ? strFile : r.strFullPathInfo, r.udeFileType,
                         os::ReadOnlyFile(strFile).IsOpen() ? kNotRegularMessage : kGoneMessage);
      Trace(L"st:finished");
      return false;
    }

    // Step 3: size and type.
    level.file = strFile;
    if (given) level.Adopt(*given);
    if (top) budget_.Start(size ? static_cast<int64_t>(*size) : 0, budget_limits_);
    if (!size) {
      // Listed but not readable (locked, no access): its content is unseen.
      RaiseSkipMessage(r.strFullPathInfo.empty() ? strFile : r.strFullPathInfo, r.udeFileType,
                       kUnreadableMessage);
    }
    if (!given && size && *size > 0) {
      // Listed and sized, yet not to be opened: held by another program that
      // shares it with nobody, or a name the platform cannot open. Its
      // content is unseen, and the reason is said with it.
      os::ReadOnlyFile probe(strFile);
      if (!probe.IsOpen()) {
        RaiseSkipMessage(r.strFullPathInfo.empty() ? strFile : r.strFullPathInfo, r.udeFileType,
                         L"无法读取文件（" + os::LastOpenFailure() + L"），未完整扫描。");
        Trace(L"st:finished");
        return false;
      }
      level.KeepOpened(std::move(probe));
    }
    r.lngFileSize = size ? static_cast<int32_t>(std::min<uint64_t>(*size, INT32_MAX)) : 0;
    level.size = r.lngFileSize;
    level.whole_read_limit = std::min<int64_t>(
        kWholeReadCap, std::max<int64_t>({md5_largest_file_size_, hex_largest_file_size_, 0}));
    level_ = &level;
    if (r.lngFileSize < 1) {
      r.udeFileType = kFileTypeUnknown;
    } else if (identify_file_format_) {
      r.udeFileType = TypeOfBytes(level);
      if (r.udeFileType == kFileTypeNoMatch) {
        int32_t byExt = basCoreEngine::GetFileTypeByExtension(strFile);
        r.udeFileType = (byExt == kFileTypePE || byExt == kFileTypeZip || byExt == kFileTypeRar)
                            ? kFileTypeUnknown
                            : byExt;
        // Where the name gives no type, the content may still show one.
        const int32_t byContent =
            r.udeFileType == kFileTypeUnknown ? TypeBehindSignatures(level) : kFileTypeNoMatch;
        if (byContent != kFileTypeNoMatch)
          r.udeFileType = byContent;
        else
          ++name_typed_;
      }
    } else {
      r.udeFileType = basCoreEngine::GetFileTypeByExtension(strFile);
      ++name_typed_;
    }
    if (r.strFullPathInfo.empty()) r.strFullPathInfo = strFile;
    Trace(L"st:t");
    if (depth > 0) PackageFile.Raise(strFile, r.udeFileType);

    // Step 6: known-clean check. A file on the user threat list is never
    // passed over, and a clean mark counts only when the scan that made it
    // ran every step this one runs.
    if (use_davazez_detect_ && IsKnownCleanType(r.udeFileType)) {
      Trace(L"st:sc");
      const bool skipISO = r.udeFileType == kFileTypeISO && !include_iso_;
      // A file its own row refuses for its size is not hashed whole only to
      // be refused: the hash of a file of gigabytes costs seconds.
      if (!basDefender::Switches().ForceNoCache && !skipISO &&
          !RefusedForSize(r.udeFileType, size.value_or(0))) {
        const bool sys = basCoreEngine::SystemCacheOpen(), user = basCoreEngine::UserCacheOpen();
        if (sys || user) r.strSig = level.MD5();
        bool known = false;
        const std::wstring& win = SystemPaths().WindowsFolder;
        if (sys && !win.empty() && strFile.size() >= win.size() &&
            text::EqualsNoCase(std::wstring_view(strFile).substr(0, win.size()), win) &&
            basCoreEngine::InSystemCache(r.strSig))
          known = true;
        Trace(L"st:uc");
        if (!known && user &&
            basCoreEngine::CleanMarkCovers(basCoreEngine::UserCacheDepth(), MarkDepth()) &&
            basCoreEngine::InUserCache(r.strSig))
          known = true;
        r.blnSkipped = known && !UserListed(r.strSig);
      }
    }

    // The typing and the clean-mark check have read what they read: the
    // steps below (an action among them) find the file closed.
    level.CloseOpened();

    // A level in memory gets its file where a step reads the file itself
    // (a container's reader, the executable steps, a plug-in, a shortcut).
    if (level.InMemory() && !InMemoryRow(r.udeFileType) && !level.ToDisk()) {
      RaiseSkipMessage(r.strFullPathInfo, r.udeFileType, kUnreadableMessage);
      level_ = outer;
      return false;
    }

    // What this level keeps for its own later steps: nested scans below
    // overwrite the shared fields with the last nested file's values.
    int32_t ownType = r.udeFileType, ownSize = r.lngFileSize;
    bool ownSkipped = r.blnSkipped;
    std::wstring ownSig = r.strSig;

    // Step 7: the type dispatch. Each step counts its containers from this
    // level's own depth: what one item or step opened never deepens its
    // siblings (a ZIP of many ZIPs, the resources of one executable).
    const int32_t levelDepth = depth;
    if (!r.blnSkipped) {
      int32_t stepDepth = levelDepth;
      ScanStep step{*this, strFile, r, blnResponse, stepDepth};
      found = RunTypeRow(step);
      if (!RowNests(ownType)) {
        ownType = r.udeFileType;
        ownSig = r.strSig;
      }
    }
    level_ = &level;
    if (found || cancel_) {
      Trace(L"st:finished");
      level_ = outer;
      return found;
    }

    // Step 9: executable extras. A skipped file or another type goes on at
    // step 11: steps 9 and 10 are for executables only.
    const bool executableExtras = !ownSkipped && ownType == kFileTypePE;
    if (executableExtras) {
      if (include_pe_resources_ && executable_.ScanResources) {
        Trace(L"st:per");
        int32_t stepDepth = levelDepth;
        ScanStep step{*this, strFile, r, blnResponse, stepDepth};
        found = executable_.ScanResources(step);
      }
      if (!found && !cancel_ && include_self_extract_exe_) {
        Trace(L"st:se");
        int32_t stepDepth = levelDepth;
        ScanStep step{*this, strFile, r, blnResponse, stepDepth};
        int32_t carved = kFileTypePE;
        found = ScanSelfExtract(step, ownSize, carved);
        ownType = carved;
      }
      if (!found && !cancel_) {
        bool cancelled = false;
        int32_t stepDepth = levelDepth;
        ScanStep step{*this, strFile, r, blnResponse, stepDepth};
        found = ScanExecutablePieces(step, ownSize, cancelled);
        if (cancelled) {
          level_ = outer;
          return false;
        }
      }
    }

    // An archive appended to this level's file (after the executable
    // extras, so a self-extractor's archive is not read twice).
    if (!found && !cancel_ && !ownSkipped) {
      level_ = &level;
      int32_t stepDepth = levelDepth;
      ScanStep step{*this, strFile, r, blnResponse, stepDepth};
      found = ScanAppendedArchive(step, ownType);
      level_ = &level;
    }

    // Step 10: user threat list, by this level's own MD5. The list takes any
    // file the user names, so every level is asked, not only programs; a
    // level whose MD5 no step took has it taken here, within the size the
    // hash look-ups read.
    if (!found && !cancel_ && !ownSkipped && basUserThreatDB::HasUserThreats &&
        include_threat_user_db_) {
      Trace(L"st:ut");
      RaiseProgress(r.strFullPathInfo + L"->用户定义", ownType, 1, 1, L"", false);
      const std::wstring listed =
          !ownSig.empty() || ownSize < 1 || ownSize >= md5_largest_file_size_ ? ownSig
                                                                               : level.MD5();
      if (UserListed(listed)) {
        r.strThreat = L"UserDefined." + HexSize8(ownSize);
        r.lngIndex = -2;
        found = true;
      }
    }

    // Step 11: alternate data streams.
    // An entry kept in memory has no streams of its own.
    if (!found && !cancel_ && !level.InMemory()) {
      Trace(L"st:ntfs");
      int32_t stepDepth = levelDepth;
      found = ScanNTFSStreams(strFile, false, r, stepDepth);
    }
    level_ = &level;

    // Step 12: behaviour heuristic, on this level's own type and skip flag.
    if (!found && !cancel_ && !ownSkipped && ownType == kFileTypePE &&
        provocative_heuristic_ != 0 && executable_.ScanBehaviors) {
      Trace(L"st:prov");
      BehaviorVerdict v;
      v.lngRisks = r.lngRisks;
      v.strThreatName = r.strThreat;
      executable_.ScanBehaviors(strFile, ownSize, ownType, r.strFullPathInfo, levelDepth, v);
      r.lngRisks = v.lngRisks;
      r.strThreat = v.strThreatName;
      if ((v.lngRisks >= provocative_heuristic_ && v.blnFound) ||
          (v.blnCorrupted && include_corrupted_file_) ||
          (v.blnPackedPE && !v.blnUnknownPackedPE && include_packed_file_) ||
          (v.blnUnknownPackedPE && identify_unknown_packed_pe_)) {
        r.strFullPathInfo = v.strResults + L"-->>" + r.strFullPathInfo;
        r.lngIndex = -1;
        found = true;
      }
    }

    // Step 13: the clean-MD5 buffer receives this level's own MD5, only
    // when everything in it was scanned: a level cut by a limit, a budget,
    // a refused entry or an error may hold what was not seen; and only when
    // nothing in it was typed by its name, which the same bytes may not have.
    if (!ownSkipped && !found && !ownSig.empty() && skipped_parts_ == skippedBefore &&
        name_typed_ == nameTypedBefore && !budget_.Spent()) {
      Trace(L"st:uca");
      basCoreEngine::AddCleanHash(ownSig, MarkDepth());
    }
    Trace(L"st:finished");
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.ThreatEx)");
    NoteSkipped(strFile, errors::Current().description);
    RaiseProgress(strFile, r.udeFileType, 0, 0, errors::Current().description, true);
    found = false;
  }
  level_ = outer;
  return found;
}

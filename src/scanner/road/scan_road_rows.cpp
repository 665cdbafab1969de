// The dispatch table of the road (one row per FileTypeCode) and the executable
// extras that follow it: the self-extractor carve and the embedded pieces.
#include <algorithm>

#include "detection/database_load_deps.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "scanner/containers/container_scan.h"
#include "scanner/road/scan_messages.h"
#include "scanner/road/scan_road_level.h"
#include "scanner/road/threat_scanner.h"

namespace {

constexpr int32_t kPieceSizeLimit = 52428800;
// Embedded executables scanned per executable at most.
const wchar_t kTooManyPiecesMessage[] = L"内嵌PE数据流过多，未完整扫描。";
// Shortcuts to shortcuts are followed this far; a loop of links ends here.
constexpr int32_t kShortcutChainLimit = 8;
thread_local int32_t g_shortcut_chain = 0;

bool IsContainerType(int32_t t) {
  switch (t) {
    case kFileTypeTarSecond: case kFileTypeTar: case kFileTypeGZip: case kFileTypeZip:
    case kFileTypeRar: case kFileTypeCab: case kFileTypeCHM: case kFileTypeTarReader:
    case kFileTypeMail: case kFileTypeMailbox: case kFileTypeStructuredStorage: case kFileTypeISO:
      return true;
  }
  return false;
}

// Formats that readers take from their first bytes and that still open when
// more follows their end: pictures, documents, media and programs.
bool CarriesAppendedArchive(int32_t t) {
  switch (t) {
    case kFileTypePE: case kFileTypeDOS: case kFileTypeOtherData: case kFileTypeImage:
    case kFileTypeWave: case kFileTypeGIF: case kFileTypeJPEG: case kFileTypePNG:
    case kFileTypeBMP: case kFileTypePDF: case kFileTypeRealMedia: case kFileTypeMPEG:
    case kFileTypeOgg: case kFileTypeWindowsMedia:
      return true;
  }
  return false;
}

size_t RowOf(int32_t t) {
  return static_cast<size_t>(std::clamp<int32_t>(t, 0, cThreatScanner::kTypeRows - 1));
}

const wchar_t kHelpOffMessage[] = L"未开启帮助文件扫描，未完整扫描。";

}  // namespace

bool cThreatScanner::RowNests(int32_t t) const {
  if (t < 0) return false;
  return t == kFileTypeShortcut || IsContainerType(t) || static_cast<bool>(hooks_[RowOf(t)]);
}

bool cThreatScanner::InMemoryRow(int32_t t) const {
  if (t < 0) return false;
  // The archive, help-file and mail readers that read through the
  // foundation's files open an entry held in memory (os::HeldFileBytes) as
  // they open a file.
  switch (t) {
    case kFileTypeZip: case kFileTypeGZip: case kFileTypeCab: case kFileTypeTarSecond:
    case kFileTypeTar: case kFileTypeTarReader: case kFileTypeCHM: case kFileTypeMail:
    case kFileTypeMailbox:
      return hooks_[RowOf(t)] != nullptr && containers_ != nullptr;
  }
  if (hooks_[RowOf(t)]) return false;
  switch (t) {
    case kFileTypeNoMatch: case kFileTypeUnknown: case kFileTypeDOS: case kFileTypeWebPage:
    case kFileTypeBatch: case kFileTypeASP: case kFileTypeJavaScript: case kFileTypeVBScript:
    case kFileTypeJavaClass: case kFileTypeScript: case kFileTypeMetafile:
      return true;
  }
  // A type without a row does nothing with the file.
  return !rows_[RowOf(t)];
}

bool cThreatScanner::ScanEntryBytes(std::wstring& path, const std::vector<uint8_t>& bytes,
                                    ThreatScanResult& r, bool blnResponse, int32_t& depth) {
  entry_bytes_ = &bytes;
  const bool hit = ScanThreatEx(path, r, blnResponse, depth);
  entry_bytes_ = nullptr;
  return hit;
}

bool cThreatScanner::ScanContainerRow(ScanStep& step, int32_t t) {
  auto& hook = hooks_[RowOf(t)];
  if (!hook) return false;
  const int32_t size = step.result.lngFileSize;
  const bool sizeOk = size <= package_largest_file_size_ && package_largest_file_size_ >= 1;
  const bool sized = t == kFileTypeGZip || t == kFileTypeTarSecond || t == kFileTypeTar ||
                     t == kFileTypeTarReader || t == kFileTypeZip;
  if (sized && !sizeOk) {
    RaiseSkipMessage(step.result.strFullPathInfo, t, kPackageSizeMessage);
    return false;
  }
  switch (t) {
    case kFileTypeGZip:
    case kFileTypeTarSecond:
    case kFileTypeTar:
    case kFileTypeTarReader:
      if (!sizeOk) return false;
      ++step.lngCurrentPackageDepth;
      break;
    case kFileTypeZip:  // the ZIP scan counts its own opening
      if (!sizeOk) return false;
      break;
    case kFileTypeCHM:
      // A help file not opened is not scanned whole; say so, as for archives.
      if (!include_chm_) {
        RaiseSkipMessage(step.result.strFullPathInfo, t, kHelpOffMessage);
        return false;
      }
      ++step.lngCurrentPackageDepth;
      break;
    case kFileTypeMailbox:
      if (!include_mailbox_) return false;
      break;
    case kFileTypeStructuredStorage:
      if (!include_msi_) return false;
      ++step.lngCurrentPackageDepth;
      break;
    case kFileTypeISO:
      if (!include_iso_) return false;
      ++step.lngCurrentPackageDepth;
      break;
    default:  // RAR, cabinet and mail apply their own conditions
      break;
  }
  return hook(step);
}

void cThreatScanner::InstallBuiltInRows() {
  auto raw = [this](ScanStep& s) -> bool {
    if (auto& hook = hooks_[RowOf(s.result.udeFileType)]) return hook(s);
    if (basCoreEngine::CommandLineScanSwitches().ForcePHOnly) return false;
    ThreatScanResult& r = s.result;
    Trace(L"st:r");
    bool hit = ScanRawFileLevel(*level_, r.udeFileType, r, s.blnResponse);
    Trace(L"st:r2");
    if (hit) return true;
    Trace(L"st:r2.1");
    int32_t t = r.udeFileType;
    // A small DOS program also meets the text patterns of its type: the test
    // file of the anti-malware industry may be followed by blanks or a line
    // end, which changes its MD5 but not its text.
    if (t == kFileTypeDOS) {
      int32_t pos = 0;
      return ScanRawFileExLevel(*level_, t, pos, r, s.blnResponse);
    }
    if (t == kFileTypeWebPage || t == kFileTypeBatch || t == kFileTypeASP ||
        t == kFileTypeJavaScript || t == kFileTypeVBScript || t == kFileTypeScript) {
      Trace(L"st:r2.2");
      if (t == kFileTypeWebPage || t == kFileTypeASP || t == kFileTypeScript) {
        r.udeFileType = kFileTypeJavaScript;
        Trace(L"st:r2.3");
      }
      if (r.udeFileType != kFileTypeJavaScript || include_html_script_) {
        int32_t pos = 0;
        hit = ScanRawFileExLevel(*level_, r.udeFileType, pos, r, s.blnResponse);
      }
    }
    return hit;
  };
  for (int32_t t : {2, 4, 22, 36, 37, 38, 39, 40, 41, 42}) rows_[RowOf(t)] = raw;

  rows_[kFileTypeShortcut] = [this](ScanStep& s) -> bool {
    if (auto& hook = hooks_[kFileTypeShortcut]) return hook(s);
    if (!include_shortcut_ || !shortcut_resolver_) return false;
    if (g_shortcut_chain >= kShortcutChainLimit) return false;
    std::wstring target;
    if (!shortcut_resolver_(s.strFile, target) || target.empty()) return false;
    s.result.strFullPathInfo += L"->" + s.strFile;
    s.strFile = target;
    // A link to nothing (a target since removed) has nothing unseen behind it.
    if (!os::FileExists(target)) return false;
    ++g_shortcut_chain;
    struct Unwind {
      ~Unwind() { --g_shortcut_chain; }
    } unwind;
    return ScanThreatEx(s.strFile, s.result, s.blnResponse, s.lngCurrentPackageDepth);
  };

  auto extension = [this](ScanStep& s) -> bool {
    if (auto& hook = hooks_[RowOf(s.result.udeFileType)]) return hook(s);
    int32_t pos = 0;
    const int32_t t = s.result.udeFileType;
    if (ScanRawFileExLevel(*level_, t, pos, s.result, s.blnResponse)) return true;
    return ScanByExtension(s.strFile, s.result.lngFileSize, t, s.result, s.blnResponse);
  };
  rows_[kFileTypeGIF] = extension;
  for (int32_t t = 45; t < kTypeRows; ++t) rows_[RowOf(t)] = extension;

  rows_[kFileTypeAnimatedCursor] = [this](ScanStep& s) -> bool {
    if (auto& hook = hooks_[kFileTypeAnimatedCursor]) return hook(s);
    int32_t pos = 0;
    if (!ScanRawFileExLevel(*level_, kFileTypeAnimatedCursor, pos, s.result, s.blnResponse))
      return false;
    // The text after the matched bytes names the cursor's payload.
    auto bytes = os::ReadFile(s.strFile, static_cast<uint64_t>(std::max(pos, 0)), 200);
    if (bytes) {
      std::string ansi(bytes->begin(), bytes->end());
      std::wstring tail = basHelper2::TrimAtNull(text::FromAnsi(ansi));
      std::erase(tail, L'\0');
      auto b = tail.find_first_not_of(L" \t\r\n");
      auto e = tail.find_last_not_of(L" \t\r\n");
      tail = b == std::wstring::npos ? L"" : tail.substr(b, e - b + 1);
      s.result.strFullPathInfo += L"->" + tail;
    }
    return true;
  };

  for (int32_t t : {6, 7, 8, 9, 11, 14, 15, 21, 23, 24, 25, 43})
    rows_[RowOf(t)] = [this, t](ScanStep& s) { return ScanContainerRow(s, t); };
}

bool cThreatScanner::ScanAppendedArchive(ScanStep& s, int32_t ownType) {
  // An archive behind a program is what the self-extractor option covers.
  const bool program = ownType == kFileTypePE || ownType == kFileTypeDOS;
  if (!CarriesAppendedArchive(ownType) || (program && !include_self_extract_exe_) || !level_)
    return false;
  ThreatScanResult& r = s.result;
  const int32_t savedType = r.udeFileType, savedSize = r.lngFileSize;
  const std::wstring saved = r.strFullPathInfo;
  auto restore = [&] {
    r.strFullPathInfo = saved;
    r.udeFileType = savedType;
    r.lngFileSize = savedSize;
  };
  if (hooks_[kFileTypeZip] && EndsAsZip(*level_)) {
    r.udeFileType = kFileTypeZip;
    r.lngFileSize = level_->size;
    const bool hit = ScanContainerRow(s, kFileTypeZip);
    if (!hit) restore();
    return hit;
  }
  if (!hooks_[kFileTypeRar] && !hooks_[kFileTypeCab]) return false;
  const std::wstring key = FolderKey(s.strFile);
  const std::wstring base = key.empty() ? L"" : UnpackFolder();
  if (base.empty()) return false;
  // The copy has a name of its own, apart from the self-extractor's carve
  // and the pieces' work folder.
  const std::wstring carve = base + key + L".apx";
  int64_t size = 0;
  const int32_t type =
      CarveAppendedArchive(*level_, ownType, package_largest_file_size_, carve, size);
  bool hit = false;
  if ((type == kFileTypeRar || type == kFileTypeCab) && hooks_[type] &&
      ChargeBudget(r.strFullPathInfo, type, 0, size)) {
    r.udeFileType = type;
    r.lngFileSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
    std::wstring file = carve;
    ScanStep carved{*this, file, r, s.blnResponse, s.lngCurrentPackageDepth};
    hit = hooks_[type](carved);
    if (!hit) restore();
  }
  os::RemoveFile(carve);
  return hit;
}

bool cThreatScanner::ScanSelfExtract(ScanStep& s, int32_t ownSize, int32_t& carvedType) {
  ThreatScanResult& r = s.result;
  carvedType = kFileTypePE;
  std::wstring key = FolderKey(s.strFile);
  const std::wstring base = key.empty() ? L"" : UnpackFolder();
  if (base.empty()) {
    RaiseSkipMessage(r.strFullPathInfo, r.udeFileType, kTempFolderMessage);
    return false;
  }
  std::wstring local = r.strFullPathInfo + L"->自解压";
  RaiseProgress(local, r.udeFileType, 1, 1, L"", false);
  if (!executable_.ExtractSelfPackage) return false;
  // The carve has a name of its own, apart from the pieces' work folder (key + "\").
  std::wstring carve = base + key + L".sfx";
  int32_t offset = 0;
  carvedType = executable_.ExtractSelfPackage(s.strFile, ownSize, offset, carve);
  r.udeFileType = carvedType;
  bool hit = false;
  if ((carvedType == kFileTypeZip || carvedType == kFileTypeRar || carvedType == kFileTypeCab) &&
      hooks_[RowOf(carvedType)]) {
    std::wstring saved = r.strFullPathInfo;
    r.strFullPathInfo = local;
    ScanStep carved{*this, carve, r, s.blnResponse, s.lngCurrentPackageDepth, offset};
    hit = hooks_[RowOf(carvedType)](carved);
    if (!hit) r.strFullPathInfo = saved;
  }
  os::RemoveFile(carve);
  return hit;
}

bool cThreatScanner::ScanExecutablePieces(ScanStep& s, int32_t ownSize, bool& cancelled) {
  ThreatScanResult& r = s.result;
  cancelled = false;
  if (ownSize >= kPieceSizeLimit) {
    RaiseSkipMessage(r.strFullPathInfo, r.udeFileType, L"文件大小超过最大限制，不扫描PE数据流");
    return false;
  }
  if (!executable_.ExtractStreams) return false;
  // The pieces are a level of their own: an executable that embeds itself
  // again and again ends at the nesting cap.
  cContainerScans::Nested nested(*containers_, s);
  if (!nested.Entered()) return false;
  Trace(L"st:peb");
  std::wstring key = FolderKey(s.strFile);
  const std::wstring base = key.empty() ? L"" : UnpackFolder();
  if (base.empty()) {
    RaiseSkipMessage(r.strFullPathInfo, r.udeFileType, kTempFolderMessage);
    return false;
  }
  // The piece cutter makes the folder when it writes a piece.
  std::wstring folder = base + key + L"\\";
  std::vector<ExecutablePiece> list;
  bool hit = false, spent = false;
  // Announces and scans piece i (1-based); false when cancelled.
  auto scanPiece = [&](size_t i) -> bool {
    const ExecutablePiece& piece = list[i - 1];
    std::wstring local = r.strFullPathInfo + L"->PE数据流->" + piece.BaseName;
    RaiseProgress(local, r.udeFileType, static_cast<int32_t>(i), static_cast<int32_t>(list.size()),
                  L"", false);
    if (cancel_) {
      YieldOnce();
      return false;
    }
    if (!ChargeBudget(local, r.udeFileType, 1,
                      static_cast<int64_t>(os::FileSize(piece.strFile).value_or(0)))) {
      os::RemoveFile(piece.strFile);
      spent = true;
      return true;
    }
    std::wstring saved = r.strFullPathInfo;
    std::wstring file = piece.strFile;
    r.strFullPathInfo = local;
    hit = ScanThreatEx(file, r, s.blnResponse, s.lngCurrentPackageDepth);
    os::RemoveFile(piece.strFile);
    if (hit) {
      r.strFullPathInfo = local;
      if (s.lngCurrentPackageDepth == 0) r.lngStreamIndex = static_cast<int32_t>(i);
    } else {
      r.strFullPathInfo = saved;
    }
    return true;
  };
  if (executable_.ExtractStreams(s.strFile, folder, 0, 1, list) && !list.empty()) {
    if (!scanPiece(1)) {
      cancelled = true;  // the folder stays for the scanner's clean-up
      return false;
    }
    if (!hit && !spent && include_pe_streams_ &&
        executable_.ExtractStreams(s.strFile, folder, 1, list[0].EndPos + 1, list)) {
      for (size_t i = 2; i <= list.size() && !hit && !spent; ++i) {
        if (i > kMaxExecutablePieces) {
          // An executable that embeds thousands of others (one nested in
          // the next) would be scanned piece by piece at every level.
          RaiseSkipMessage(r.strFullPathInfo, r.udeFileType, kTooManyPiecesMessage);
          break;
        }
        if (!scanPiece(i)) break;
      }
    }
  }
  std::wstring folderNoSlash = folder.substr(0, folder.size() - 1);
  if (os::FolderExists(folderNoSlash)) scanner_platform::DeleteTree(folderNoSlash);
  return hit;
}

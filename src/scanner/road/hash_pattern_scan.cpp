// The detection core's look-ups from the scanner: a text or a file by its
// MD5, a file's bytes and text against the patterns of its type, and the
// extension plug-in of a type only a plug-in knows.
#include <algorithm>

#include "detection/extension_plugin.h"
#include "detection/threat_db_lookup.h"
#include "foundation/error_log.h"
#include "foundation/md5x.h"
#include "foundation/text_codec.h"
#include "scanner/road/scan_messages.h"
#include "scanner/road/scan_road_level.h"
#include "scanner/road/threat_scanner.h"

namespace {

// Two lower-case hexadecimal digits per byte, in file order.
std::wstring HexText(const std::vector<uint8_t>& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring hex(bytes.size() * 2, L'0');
  wchar_t* out = hex.data();
  for (uint8_t b : bytes) {
    *out++ = kDigits[b >> 4];
    *out++ = kDigits[b & 15];
  }
  return hex;
}


}  // namespace

bool cThreatScanner::ScanRawText(const std::wstring& strText, std::wstring& strThreat,
                                 int32_t& lngIndex, bool blnResponse) {
  cMD5X md5;
  std::wstring digest = text::Lower(md5.HashDigestTextData(strText));
  return basCoreEngine::ScanHash(0, digest, strThreat, lngIndex, true, blnResponse);
}

bool cThreatScanner::ScanRawFileLevel(Level& level, int32_t type, ThreatScanResult& r,
                                      bool blnResponse) {
  try {
    if (level.size < md5_largest_file_size_) {
      r.blnSkipped = false;
      if (r.strSig.empty()) r.strSig = level.MD5();
      if (r.strSig.size() != 32) {
        // The bytes could not be read (a locked or vanished file).
        RaiseSkipMessage(level.file, type, kUnreadableMessage);
        return false;
      }
      return basCoreEngine::ScanHash(type, r.strSig, r.strThreat, r.lngIndex, true, blnResponse);
    }
    RaiseSkipMessage(level.file, type,
                     L"文件大小超过限制：" + std::to_wstring(md5_largest_file_size_ / 1024) +
                         L"K，扫描忽略。");
    return false;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.RawFile)" + level.file);
    RaiseProgress(level.file, type, 0, 0, errors::Current().description, true);
    return false;
  }
}

bool cThreatScanner::ScanRawFileExLevel(Level& level, int32_t type, int32_t& lngMatchPos,
                                        ThreatScanResult& r, bool blnResponse) {
  try {
    if (level.size <= 0 || level.size >= hex_largest_file_size_) return false;
    const std::vector<uint8_t>* bytes = level.Bytes();
    if (!bytes) return false;
    std::wstring hex = HexText(*bytes);
    std::wstring raw = text::Lower(text::FromAnsi(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    return basCoreEngine::ScanPattern(type, hex, raw, level.size, lngMatchPos, r.strThreat,
                                      r.lngIndex, r.lngRisks, blnResponse);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.RawFile.2)File=" + level.file);
    return false;
  }
}

bool cThreatScanner::ScanRawFile(const std::wstring& strFile, int32_t lngFileSize,
                                 int32_t udeFileType, ThreatScanResult& r, bool blnResponse) {
  Level level(&spare_read_buffers_);
  level.file = strFile;
  level.size = lngFileSize;
  level.whole_read_limit = std::max(md5_largest_file_size_, 0);
  return ScanRawFileLevel(level, udeFileType, r, blnResponse);
}

bool cThreatScanner::ScanRawFileEx(const std::wstring& strFile, int32_t lngFileSize,
                                   int32_t udeFileType, int32_t& lngMatchPos, ThreatScanResult& r,
                                   bool blnResponse) {
  Level level(&spare_read_buffers_);
  level.file = strFile;
  level.size = lngFileSize;
  level.whole_read_limit = std::max(hex_largest_file_size_, 0);
  return ScanRawFileExLevel(level, udeFileType, lngMatchPos, r, blnResponse);
}

bool cThreatScanner::ScanByExtension(const std::wstring& strFile, int32_t lngFileSize,
                                     int32_t udeFileType, ThreatScanResult& r, bool blnResponse) {
  if (!basCoreEngine::HasScanExtension(udeFileType)) basCoreEngine::AddScanExtension(udeFileType);
  if (!basCoreEngine::HasScanExtension(udeFileType)) return false;
  cExtension* ext = basCoreEngine::GetScanExtension(udeFileType);
  if (!ext) return false;
  // The file's path, size, type and blnResponse are the scanner's own: the
  // plug-in only reads them. The result's other fields go in and come back.
  constexpr unsigned kPluginFields = kAllResultFields & ~(kResultFileType | kResultFileSize);
  ExtensionScanArgs a;
  a.strFile = strFile;
  a.lngFileSize = lngFileSize;
  a.udeFileType = udeFileType;
  a.blnResponse = blnResponse;
  CopyResultFields<kPluginFields>(r, a);
  bool found = false;
  // A failing plug-in ends this level of the road with its report.
  if (!basCoreEngine::CallScanExtension(*ext, a, found))
    errors::Raise(errors::Current().number ? errors::Current().number : errors::kObjectMissing,
                  errors::Current().description);
  CopyResultFields<kPluginFields>(a, r);
  return found;
}

/*
 * Searches a fixed stretch of an executable for an archive signature and carves the file from
 * there to its end into a package file. ExtractSelfPackage takes its signatures from the host's
 * file-type table; BuiltInArchiveSignatures yields records of the same shape from the detection
 * core's built-in table. The return value carries the outcome: the archive type after a carve, or
 * 2 for no archive, which is also the answer after an error.
 */
#include "scanner/pe/self_extract.h"

#include "detection/file_type.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_helpers.h"
#include "scanner/pe/file_bind.h"

std::vector<FileTypeSignatureRecord> BuiltInArchiveSignatures() {
  // The archive rows of the built-in file-type table, in its order.
  std::vector<FileTypeSignatureRecord> out;
  for (const FileTypeEntry& e : basCoreEngine::BuiltInFileTypeSignatures().Entries) {
    if (e.Code != kFileTypeZip && e.Code != kFileTypeRar && e.Code != kFileTypeCab) continue;
    FileTypeSignatureRecord record;
    record.type = e.Code;
    for (const FileTypeSignature& s : e.Signatures) record.signatures.push_back(s.Pattern);
    out.push_back(std::move(record));
  }
  return out;
}

namespace basSelfExtract {
namespace {
constexpr int64_t kWindowStart = 45000;  // 1-based file position of the window
constexpr int64_t kWindowMax = 150000;
}  // namespace

int32_t ExtractSelfPackage(IPEScanHost& host, const std::wstring& strFile, int32_t lngFileSize,
                           int32_t& lngOffsetPos, const std::wstring& strPackageFile) {
  int32_t result = 2;
  size_t record_index = 0, record_count = 0;
  try {
    if (lngFileSize <= kWindowStart) return 2;
    // A file of 300,000 bytes gives min(255,000, 150,000) = 150,000 bytes, so positions 45,000 to
    // 194,999 are searched. ReadFile counts from 0, hence the start at 44,999.
    const int64_t n = std::min<int64_t>(lngFileSize - kWindowStart, kWindowMax);
    auto window = os::ReadFile(strFile, kWindowStart - 1, static_cast<uint64_t>(n));
    if (!window) errors::Raise(errors::kFileNotFound, strFile);
    window->resize(static_cast<size_t>(n), 0);  // bytes past the end read as 0

    std::vector<FileTypeSignatureRecord> table = host.FileTypeTable();
    record_count = table.size();
    int32_t found = 0;
    // Table order decides, not the position in the file: a match of an earlier record wins even if
    // a later record's signature lies nearer the window's start.
    for (record_index = 0; record_index < table.size() && found == 0; ++record_index) {
      const auto& record = table[record_index];
      if (record.type != 9 && record.type != 11 && record.type != 14) continue;
      for (const auto& sig : record.signatures) {
        if (sig.empty()) continue;
        found = basHelper2::FindBytes(1, *window, sig);
        if (found != 0) {
          result = record.type;
          break;
        }
      }
    }
    if (found == 0) return 2;

    // Both numbers count from 1, hence the -1: a match at window position 101 lies at file
    // position 45,100. The offset is already set if the copy below fails, so callers must go by
    // the return value.
    lngOffsetPos = static_cast<int32_t>(found + kWindowStart - 1);
    auto size = os::FileSize(strFile);
    if (!size ||
        !basFileBind::CopyRange(strFile, strPackageFile, lngOffsetPos, static_cast<int64_t>(*size)))
      return 2;
    if (result == 11) {
      // A disguised RAR marker becomes the table's first one.
      for (const auto& record : table) {
        if (record.type != 11 || record.signatures.empty()) continue;
        const auto& marker = record.signatures.front();
        auto copy = os::ReadFile(strPackageFile);
        if (!copy) return 2;
        // Overwrites in place, so the package keeps its length and the bytes behind the marker do
        // not move.
        for (size_t i = 0; i < marker.size() && i < copy->size(); ++i) (*copy)[i] = marker[i];
        if (!os::WriteFile(strPackageFile, copy->data(), copy->size())) return 2;
        break;
      }
    }
    return result;
  } catch (...) {
    // The exception must be stored before errors::Current() can describe it. The event carries the
    // archive type if one was already found, yet the caller still gets 2.
    errors::SetErrorFromCurrentException();
    host.RaiseProgress(strFile, result, static_cast<int32_t>(record_index),
                       static_cast<int32_t>(record_count), errors::Current().description, true,
                       true);
    basCoreEngine::WriteErrorLog(L"(Scan.SelfPackage)");
    return 2;
  }
}

}  // namespace basSelfExtract

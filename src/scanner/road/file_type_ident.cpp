// File typing from a file's first bytes, with the ISO probe behind.
#include <algorithm>
#include <cstring>
#include <functional>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "readers/tar/tar_reader.h"
#include "readers/zip/zip_reader.h"
#include "scanner/road/appended_archive.h"
#include "scanner/road/scan_road_level.h"
#include "scanner/road/threat_scanner.h"

namespace {

// The signatures sit in the first 50 bytes, except TAR's "ustar" at 257.
constexpr int32_t kHeadBytes = 262;
constexpr size_t kTarBlock = 512;
const wchar_t kLockedMessage[] = L"文件不能被扫描，很可能是该文件被其它软件独占使用";

}  // namespace

int32_t cThreatScanner::GetFileType(int32_t lngFileSize, const std::wstring& strFile) {
  try {
    if (lngFileSize < 1) errors::Raise(errors::kBadFileName, L"No bytes to read");
    os::ReadOnlyFile f(strFile);
    if (!f.IsOpen()) errors::Raise(errors::kPermissionDenied, L"Cannot open " + strFile);
    const int32_t n = std::min(lngFileSize, kHeadBytes);
    std::vector<uint8_t> head(static_cast<size_t>(n), 0);
    f.ReadAt(0, head.data(), head.size());
    f.Close();
    int32_t type = basCoreEngine::GetFileTypeBySignature(head, n);
    if (type == kFileTypeNoMatch && include_iso_ && iso_probe_ && iso_probe_(strFile))
      type = kFileTypeISO;
    return type;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    std::wstring why = errors::Current().description;
    RaiseProgress(strFile, kFileTypeUnknown, 0, 0, std::wstring(kLockedMessage) + L"：" + why,
                  true);
    basCoreEngine::WriteErrorLog(L"(Scan.FileType)" + strFile + kLockedMessage, false);
    return kFileTypeUnknown;
  }
}

int32_t cThreatScanner::GetFileTypeEx2(const std::wstring& strFile) {
  return GetFileType(FileFuncs().GetFileSize(strFile), strFile);
}

// The road's typing: small files are read whole here once, and the typing,
// the MD5 and the pattern scan all work from those bytes.
int32_t cThreatScanner::TypeOfBytes(Level& level) {
  if (level.size > 0 && (level.size < hex_largest_file_size_ || level.InMemory())) {
    if (const std::vector<uint8_t>* bytes = level.Bytes()) {
      const int32_t n = std::min(level.size, kHeadBytes);
      int32_t type = basCoreEngine::GetFileTypeBySignature(
          std::span<const uint8_t>(bytes->data(), static_cast<size_t>(n)), n);
      // The ISO probe opens the level's path, which answers from the bytes
      // of an entry held in memory.
      if (type == kFileTypeNoMatch && include_iso_ && iso_probe_ && iso_probe_(level.file))
        type = kFileTypeISO;
      return type;
    }
  }
  if (os::ReadOnlyFile* opened = level.Opened()) {
    // The head through the open that showed the file readable.
    const int32_t n = std::min(level.size, kHeadBytes);
    std::vector<uint8_t> head(static_cast<size_t>(n), 0);
    opened->ReadAt(0, head.data(), head.size());
    int32_t type = basCoreEngine::GetFileTypeBySignature(head, n);
    if (type == kFileTypeNoMatch && include_iso_ && iso_probe_ && iso_probe_(level.file))
      type = kFileTypeISO;
    return type;
  }
  return GetFileType(level.size, level.file);
}

namespace {

// Reads a level's file at offsets: from its bytes when the typing read it
// whole, else through the level's own open when it still has one, else from
// a new open of the file.
class LevelReader {
 public:
  LevelReader(const std::vector<uint8_t>* whole, const os::ReadOnlyFile* opened,
              const std::wstring& file)
      : whole_(whole) {
    if (whole_) {
      length_ = whole_->size();
    } else if ((file_ = opened) != nullptr) {
      length_ = file_->Size();
    } else if (f_.Open(file)) {
      file_ = &f_;
      length_ = f_.Size();
    }
  }
  bool Readable() const { return whole_ || file_; }
  uint64_t Length() const { return length_; }
  size_t operator()(uint64_t at, uint8_t* out, size_t n) const {
    if (!whole_) return file_->ReadAt(at, out, n);
    if (at >= length_) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, length_ - at));
    std::memcpy(out, whole_->data() + at, n);
    return n;
  }

 private:
  const std::vector<uint8_t>* whole_;
  os::ReadOnlyFile f_;
  const os::ReadOnlyFile* file_ = nullptr;
  uint64_t length_ = 0;
};

}  // namespace

int32_t cThreatScanner::TypeBehindSignatures(Level& level) {
  if (level.size < 1) return kFileTypeNoMatch;
  // Read whole already when the typing read it whole.
  LevelReader read(level.size < hex_largest_file_size_ || level.InMemory() ? level.Bytes() : nullptr,
                   level.Opened(), level.file);
  if (!read.Readable()) return kFileTypeNoMatch;
  uint8_t head[kTarBlock];
  if (read(0, head, kTarBlock) == kTarBlock && cTar::IsHeader(head, kTarBlock))
    return kFileTypeTar;
  if (cZip::EndsAsArchive(read.Length(), std::cref(read))) return kFileTypeZip;
  return kFileTypeNoMatch;
}

bool cThreatScanner::EndsAsZip(Level& level) {
  if (level.size < 1) return false;
  LevelReader read(level.size < hex_largest_file_size_ || level.InMemory() ? level.Bytes() : nullptr,
                   level.Opened(), level.file);
  return read.Readable() && cZip::EndsAsArchive(read.Length(), std::cref(read));
}

int32_t cThreatScanner::CarveAppendedArchive(Level& level, int32_t ownType, int64_t largest,
                                             const std::wstring& target, int64_t& carved) {
  carved = 0;
  if (level.size < 1) return kFileTypeNoMatch;
  LevelReader read(level.size < hex_largest_file_size_ || level.InMemory() ? level.Bytes() : nullptr,
                   level.Opened(), level.file);
  if (!read.Readable()) return kFileTypeNoMatch;
  const basAppendedArchive::ReadAtFn at = std::cref(read);
  const auto stretch = basAppendedArchive::UnexplainedStretch(ownType, read.Length(), at);
  // A stretch larger than any archive the scan opens is not searched.
  if (!stretch || static_cast<int64_t>(stretch->to - stretch->from) > largest)
    return kFileTypeNoMatch;
  const auto found = basAppendedArchive::FindArchive(*stretch, at);
  if (!found) return kFileTypeNoMatch;
  // The archive, from its marker to the end of the stretch, as a file of its own.
  constexpr size_t kPiece = size_t{1} << 20;
  std::vector<uint8_t> piece;
  bool first = true;
  for (uint64_t p = found->offset; p < stretch->to || first;) {
    piece.resize(static_cast<size_t>(std::min<uint64_t>(kPiece, stretch->to - p)));
    piece.resize(read(p, piece.data(), piece.size()));
    const bool ok = first ? os::WriteFile(target, piece.data(), piece.size())
                          : os::AppendFile(target, piece.data(), piece.size());
    if (!ok) return kFileTypeNoMatch;
    first = false;
    if (piece.empty()) break;
    p += piece.size();
  }
  carved = static_cast<int64_t>(stretch->to - found->offset);
  return found->type;
}

/*
 * Lists, reads, writes and copies named streams through whichever IStreamPlatform is current: the
 * system's, or the one a ScopedPlatform has put into g_override. QueryStreamNames gets one buffer
 * and walks its chained entries, while EnumStreams reads headers in sequence and skips the data
 * between them. Listings and reads turn failures into empty results, whereas SaveStreamData raises
 * them. CopyNTFSStreams joins these steps: a volume check, a backup listing, then a read and a
 * write per stream.
 */
#include "foundation/ntfs_stream.h"

#include <cstdint>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace basNTFSStream {
namespace {

constexpr size_t kInfoStep = 4096;
// Far beyond any real listing (a stream name is at most 255 characters), so a
// query that keeps asking for more cannot grow without end.
constexpr size_t kInfoLimit = 64 * 1024 * 1024;
// Backup stream names are read through a buffer of this size; a longer claim is corrupt.
constexpr uint32_t kBackupNameLimit = 131072;

IStreamPlatform* g_override = nullptr;

// Joins little-endian byte pairs; an odd last byte is dropped, so 7 bytes give 3 characters.
std::wstring Utf16(const uint8_t* p, size_t bytes) {
  std::wstring s(bytes / 2, L'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<wchar_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return s;
}

}  // namespace

size_t MemoryBackupReader::Read(uint8_t* buffer, size_t size) {
  ByteView part = bytes_.Sub(pos_, size);
  if (!part.empty()) std::memcpy(buffer, part.data(), part.size());
  pos_ += part.size();
  return part.size();
}

uint64_t MemoryBackupReader::Seek(uint64_t bytes) {
  // The inner minimum keeps the subtraction from wrapping; a seek past the end skips just what is
  // left, and the caller sees the smaller count.
  uint64_t left = bytes_.size() - std::min(pos_, bytes_.size());
  uint64_t n = std::min(bytes, left);
  pos_ += static_cast<size_t>(n);
  return n;
}

IStreamPlatform& Platform() { return g_override ? *g_override : SystemPlatform(); }

// Keeps the platform that was in place, so scopes can nest if they end in reverse order. The
// platform is held by address and must outlive the scope.
ScopedPlatform::ScopedPlatform(IStreamPlatform& p) : previous_(g_override) { g_override = &p; }
ScopedPlatform::~ScopedPlatform() { g_override = previous_; }

std::vector<cNTFSStreamData> ParseStreamInformation(ByteView buffer, const std::wstring& path) {
  // Entry: next-entry offset (32), name length in bytes (32), size (64),
  // allocation size (64), then the UTF-16 name.
  std::vector<cNTFSStreamData> out;
  uint64_t pos = 0;
  for (;;) {
    auto next = buffer.U32(pos);
    auto name_bytes = buffer.U32(pos + 4);
    auto size = buffer.U64(pos + 8);
    // The allocation size at offset 16 is not read, but Fits still demands the whole 24-byte entry
    // header. A cut-off entry ends the walk and the entries found before it are kept.
    if (!next || !name_bytes || !size || !buffer.Fits(pos, 24)) break;
    ByteView name_view = buffer.Sub(pos + 24, *name_bytes);  // clamped to what exists
    std::wstring name = Utf16(name_view.data(), name_view.size());
    if (!text::EqualsNoCase(name, L"::$DATA") && !text::EqualsNoCase(name, L":encryptable:$DATA")) {
      cNTFSStreamData d;
      d.strFile = path;
      d.strName = std::move(name);
      // Only the low 32 bits survive: a size of 3,221,225,472 is stored as -1,073,741,824.
      d.lngSize = static_cast<int32_t>(static_cast<uint32_t>(*size));
      out.push_back(std::move(d));
    }
    if (*next == 0) break;
    pos += *next;  // strictly forward, so a lying offset cannot loop
  }
  return out;
}

std::vector<cNTFSStreamData> EnumStreamsFrom(IBackupReader& reader, const std::wstring& path) {
  std::vector<cNTFSStreamData> out;
  for (;;) {
    // Header: kind (32), attributes (32), size (64), name size in bytes (32).
    uint8_t header[20];
    // A short header read is the normal end of the listing. The other breaks also keep what was
    // collected so far.
    if (reader.Read(header, sizeof header) != sizeof header) break;
    ByteView h(header, sizeof header);
    const uint32_t kind = *h.U32(0), attributes = *h.U32(4), name_size = *h.U32(16);
    const uint64_t size = *h.U64(8);
    // A stream without a name, such as the main data, is not listed, but its data must still be
    // skipped below to reach the next header.
    if (name_size != 0) {
      if (name_size > kBackupNameLimit) break;
      Bytes name_bytes(name_size);
      if (reader.Read(name_bytes.data(), name_size) != name_size) break;
      std::wstring name = Utf16(name_bytes.data(), name_bytes.size());
      // Removes the six characters of the type: ":hidden:$DATA" becomes ":hidden".
      if (text::EndsWithNoCase(name, L":$DATA")) name.resize(name.size() - 6);
      cNTFSStreamData d;
      d.strFile = path;
      d.strName = std::move(name);
      d.lngSize = static_cast<int32_t>(static_cast<uint32_t>(size));
      d.udeType = kind;
      d.udeAtrribute = attributes;
      out.push_back(std::move(d));
    }
    // Empty streams have no data to skip; the listing goes on past them.
    if (size != 0 && reader.Seek(size) != size) break;
  }
  return out;
}

std::vector<cNTFSStreamData> QueryStreamNames(const std::wstring& path) {
  try {
    auto query = Platform().OpenStreamInfo(path);
    if (!query) return {};
    Bytes buffer(kInfoStep);
    for (;;) {
      size_t filled = 0;
      auto status = query->Query(buffer, filled);
      if (status == IStreamInfoQuery::Status::kOk)
        return ParseStreamInformation(ByteView(buffer.data(), std::min(filled, buffer.size())),
                                      path);
      // The buffer grows by 4096 bytes a round (4096, 8192, 12288) while it is reported too small;
      // any other failure ends the query.
      if (status != IStreamInfoQuery::Status::kBufferTooSmall || buffer.size() >= kInfoLimit)
        return {};
      buffer.resize(buffer.size() + kInfoStep);
    }
  } catch (...) {
    // Exceptions become an empty list too, so a caller cannot tell a failed query from a file
    // without named streams.
    return {};
  }
}

std::vector<cNTFSStreamData> EnumStreams(const std::wstring& path) {
  try {
    auto reader = Platform().OpenBackup(path);
    if (!reader) return {};
    return EnumStreamsFrom(*reader, path);
  } catch (...) {
    return {};
  }
}

bool ReadStreamData(const std::wstring& path, Bytes& data) {
  return ReadStreamHead(path, SIZE_MAX, data);
}

bool ReadStreamHead(const std::wstring& path, size_t max, Bytes& data) {
  data.clear();
  try {
    std::wstring p = path;
    if (!p.empty() && p.back() == L'\\') p.pop_back();
    // SIZE_MAX stands for no limit and selects ReadAll; ReadStreamData relies on this.
    auto content = max == SIZE_MAX ? Platform().ReadAll(p) : Platform().ReadHead(p, max);
    if (!content) return false;
    data = std::move(*content);
    return true;
  } catch (...) {
    data.clear();
    return false;
  }
}

bool SaveStreamData(const std::wstring& path, const Bytes& data) {
  int32_t error = 0;
  if (!Platform().WriteAll(path, data, error)) {
    // A platform may fail without giving a number; the path error then stands in, so that the
    // raised code is not zero.
    if (error == 0) error = errors::kPathAccess;
    errors::Raise(error, errors::DescribeCode(error) + L" " + path);
  }
  return true;
}

bool IsPlainStreamName(std::wstring_view name) {
  if (name.size() < 2 || name.front() != L':') return false;
  name.remove_prefix(1);
  // The type goes before the check for colons, which would otherwise refuse ":name:$DATA". The
  // main data "::$DATA" is left with an empty name here and is refused.
  if (text::EndsWithNoCase(name, L":$DATA")) name.remove_suffix(6);
  if (name.empty() || name.find(L"..") != std::wstring_view::npos) return false;
  for (wchar_t c : name)
    if (c == L'\\' || c == L'/' || c == L':' || c < 0x20) return false;
  return true;
}

bool CanOpenStream(const std::wstring& path) { return Platform().CanOpen(path); }

bool RemoveStream(const std::wstring& path) { return Platform().Remove(path); }

bool CreateEmptyStream(const std::wstring& path) { return Platform().CreateNew(path); }

std::wstring GetStreamTypeName(uint32_t kind) {
  switch (kind) {
    case 2:
      return L"Extended Data";
    case 3:
      return L"Security Data";
    case 4:
      return L"Alternate Data";
    case 6:
      return L"Proprety Data";
    case 7:
      return L"Object ID";
    case 8:
      return L"Reparse Data";
    case 9:
      return L"Sparse Block";
    default:
      return {};
  }
}

bool SupportsNamedStreams(const std::wstring& root) {
  auto flags = Platform().VolumeFlags(root);
  // A volume that cannot be asked counts as one without named streams.
  return flags && (*flags & kNamedStreams) != 0;
}

bool CopyNTFSStreams(const std::wstring& source, const std::wstring& target) {
  // Requires a drive path such as "C:\a.txt"; a network path starting with two backslashes fails
  // the comparison. The length test comes first so that compare and substr stay in range.
  if (source.size() < 3 || source.compare(1, 2, L":\\") != 0) return false;
  // With no named streams on the source volume there is nothing to copy, which counts as success.
  if (!SupportsNamedStreams(source.substr(0, 3))) return true;
  for (const auto& s : EnumStreams(source)) {
    Bytes data;
    // The listed name keeps its leading colon, so joining gives the full address: "C:\a.txt" and
    // ":hidden" make "C:\a.txt:hidden".
    if (!ReadStreamData(source + s.strName, data)) continue;
    try {
      SaveStreamData(target + s.strName, data);
    } catch (...) {
      // One stream that cannot be written does not stop the others.
    }
  }
  return true;
}

}  // namespace basNTFSStream

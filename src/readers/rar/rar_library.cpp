#include "readers/rar/rar_library.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"
#include "readers/codecs/crc32.h"
#include "readers/rar/rar5_blake2sp.h"
#include "readers/rar/rar5_unpack.h"
#include "readers/rar/rar_format.h"
#include "readers/rar/rar_unpack29.h"
#include "readers/rar/rar_unpack_io.h"

namespace basUnRarLibrary {
namespace {

using namespace unrar_api;

constexpr size_t kChunk = 1 << 20;
constexpr int kMaxVolumes = 100000;

std::atomic<uint64_t>& WindowCap() {
  static std::atomic<uint64_t> cap{cRar5Unpack::kDefaultMaxWindow};
  return cap;
}

// One volume's share of an entry's packed bytes.
struct Segment {
  std::wstring path;
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct Session {
  std::wstring path;
  std::string ansi_path;
  unsigned mode = RAR_OM_LIST;
  uint64_t file_size = 0;
  std::unique_ptr<basRarFormat::RarHeaderWalker> walker;
  basRarFormat::RarEntry current;
  bool have_current = false;
  std::vector<Segment> segments;  // where the current entry's packed bytes are
  int volume_rc = 0;              // ERAR_EOPEN when a part of the entry is missing
  std::string password;           // kept for the caller's sake; no cipher is offered
  std::unique_ptr<rarcodec::IUnpacker> unpack29;
  std::unique_ptr<class Rar5Unpacker> unpack50;
  // A solid entry needs the decoder state its predecessor left; false once an
  // entry of the chain was not decoded.
  bool chain_ok = true;
};

// Live handles, so a stale or foreign pointer is refused instead of used.
std::mutex& HandlesLock() {
  static std::mutex m;
  return m;
}
std::set<Session*>& Handles() {
  static std::set<Session*> s;
  return s;
}

Session* FromHandle(void* handle) {
  std::lock_guard<std::mutex> lock(HandlesLock());
  auto* s = static_cast<Session*>(handle);
  return Handles().count(s) ? s : nullptr;
}

void CopyText(char* to, size_t capacity, const std::string& from) {
  const size_t n = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

std::wstring ParentOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool Compressed(const basRarFormat::RarEntry& e) { return e.method != 0 && !e.directory; }

// The RAR 5 decoder behind the library's decoder contract; it needs the
// entry's compression field, which the contract does not carry.
class Rar5Unpacker final : public rarcodec::IUnpacker {
 public:
  void SetEntry(const basRarFormat::RarEntry& e) { info_ = e.compression_info; }
  rarcodec::UnpackStatus Unpack(rarcodec::IByteSource& in, rarcodec::IByteSink& out, uint64_t size,
                                bool solid) override {
    const uint64_t dict = cRar5Unpack::DictionarySize(info_);
    cRar5Unpack::Result r =
        decoder_.BeginEntry(dict, solid, size, cRar5Unpack::AlgorithmVersion(info_));
    if (r == cRar5Unpack::kDone)
      r = decoder_.Decode([&](uint8_t* dst, size_t max) { return in.Read(dst, max); },
                          [&](const uint8_t* p, size_t n) { return out.Write(p, n); });
    switch (r) {
      case cRar5Unpack::kDone:
        return rarcodec::UnpackStatus::kOk;
      case cRar5Unpack::kStopped:
        return rarcodec::UnpackStatus::kWriteFailed;
      case cRar5Unpack::kWindowTooLarge:
      case cRar5Unpack::kNoMemory:
        return rarcodec::UnpackStatus::kNoMemory;
      case cRar5Unpack::kUnsupported:
        return rarcodec::UnpackStatus::kUnsupported;
      default:
        return rarcodec::UnpackStatus::kBadData;
    }
  }

 private:
  cRar5Unpack decoder_{WindowCap().load()};
  uint64_t info_ = 0;
};

// The decoder of a compressed entry, or null when none is offered for it.
rarcodec::IUnpacker* DecoderFor(Session& s, const basRarFormat::RarEntry& e) {
  if (e.version == 4 && (e.unpack_version == 29 || e.unpack_version == 36)) {
    if (!s.unpack29) s.unpack29 = std::make_unique<rarcodec::cRarUnpack29>();
    return s.unpack29.get();
  }
  if (e.version == 5 && cRar5Unpack::DictionarySize(e.compression_info) != 0) {
    if (!s.unpack50) s.unpack50 = std::make_unique<Rar5Unpacker>();
    s.unpack50->SetEntry(e);
    return s.unpack50.get();
  }
  return nullptr;
}

// The walk's reads of one volume: the file stays open for the walk and is
// read a block at a time, so a walk over many small headers costs a read per
// block instead of an open, a read and a close per header (four round trips
// to the server under Wine).
class BlockReader {
 public:
  explicit BlockReader(const std::wstring& path) : file_(path) {}
  std::vector<uint8_t> Read(uint64_t offset, size_t length) {
    if (!file_.IsOpen() || length == 0) return {};
    if (length > kBlock) {
      std::vector<uint8_t> out(length);
      out.resize(file_.ReadAt(offset, out.data(), length));
      return out;
    }
    if (offset < start_ || offset - start_ + length > block_.size()) {
      block_.resize(kBlock);
      block_.resize(file_.ReadAt(offset, block_.data(), kBlock));
      start_ = offset;
    }
    if (offset - start_ >= block_.size()) return {};
    const auto from = block_.begin() + static_cast<std::ptrdiff_t>(offset - start_);
    const size_t n = std::min<size_t>(length, static_cast<size_t>(block_.end() - from));
    return std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(n));
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  os::ReadOnlyFile file_;
  uint64_t start_ = 0;
  std::vector<uint8_t> block_;
};

std::unique_ptr<basRarFormat::RarHeaderWalker> WalkerFor(const std::wstring& path, uint64_t size) {
  auto reader = std::make_shared<BlockReader>(path);
  return std::make_unique<basRarFormat::RarHeaderWalker>(
      [reader](uint64_t offset, size_t length) { return reader->Read(offset, length); }, size);
}

// The volume after `path`: the last run of digits in the file name counts up
// (name.part1.rar, name.part2.rar; name.r00, name.r01); an old-style first
// volume name.rar goes on as name.r00. Empty when there is no next name.
std::wstring NextVolumeName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  const size_t name_at = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of(L'.');
  const bool has_ext = dot != std::wstring::npos && dot > name_at;
  if (has_ext && text::EqualsNoCase(path.substr(dot), L".rar")) {
    // New-style names keep ".partN" before the extension.
    size_t end = dot;
    size_t begin = end;
    while (begin > name_at && iswdigit(path[begin - 1])) --begin;
    if (begin == end || begin < name_at + 5 ||
        !text::EqualsNoCase(path.substr(begin - 5, 5), L".part"))
      return path.substr(0, dot) + L".r00";
    std::wstring out = path;
    size_t i = end;
    while (i > begin) {
      --i;
      if (out[i] != L'9') {
        ++out[i];
        return out;
      }
      out[i] = L'0';
    }
    out.insert(begin, 1, L'1');
    return out;
  }
  // name.r00 ... name.r99, then name.s00.
  if (!has_ext || path.size() - dot != 4 || !iswdigit(path[dot + 2]) || !iswdigit(path[dot + 3]))
    return {};
  std::wstring out = path;
  if (out[dot + 3] != L'9') {
    ++out[dot + 3];
  } else if (out[dot + 2] != L'9') {
    out[dot + 3] = L'0';
    ++out[dot + 2];
  } else {
    if (out[dot + 1] == L'z' || out[dot + 1] == L'Z') return {};
    ++out[dot + 1];
    out[dot + 2] = out[dot + 3] = L'0';
  }
  return out;
}

uint64_t ClampedSize(uint64_t offset, uint64_t size, uint64_t file_size) {
  return offset > file_size ? 0 : std::min(size, file_size - offset);
}

// Finds the parts of an entry that goes on in later volumes and moves the
// session's walk into the last volume used, so the listing continues after
// the entry there. A missing or unfitting volume fails this entry only.
void FollowVolumes(Session& s) {
  basRarFormat::RarEntry& e = s.current;
  s.segments.assign(
      1, Segment{s.path, e.data_offset, ClampedSize(e.data_offset, e.packed_size, s.file_size)});
  s.volume_rc = 0;
  if (!e.split_after && !e.split_before) return;
  if (e.split_before) {
    s.volume_rc = ERAR_EOPEN;  // the entry began in a volume we were not given
    return;
  }
  std::wstring path = s.path;
  basRarFormat::RarEntry last = e;
  uint64_t packed = s.segments[0].size;
  for (int n = 0; last.split_after; ++n) {
    path = NextVolumeName(path);
    const auto size = path.empty() || n >= kMaxVolumes ? std::nullopt : os::FileSize(path);
    if (!size) {
      s.volume_rc = ERAR_EOPEN;
      return;
    }
    auto walker = WalkerFor(path, *size);
    basRarFormat::RarEntry next;
    if (walker->Open() != 0 || walker->Next(next) != 0 || !next.split_before ||
        next.name != e.name) {
      s.volume_rc = ERAR_EOPEN;
      return;
    }
    const uint64_t part = ClampedSize(next.data_offset, next.packed_size, *size);
    s.segments.push_back(Segment{path, next.data_offset, part});
    packed += part;
    s.path = path;
    s.file_size = *size;
    s.walker = std::move(walker);
    last = next;
  }
  // The last part's header holds the checksum of the whole entry.
  e.crc = last.crc;
  e.has_crc = last.has_crc;
  e.packed_size = packed;
  e.split_after = false;
}

// Refusals that hold for every operation that needs the entry's bytes.
int Refusal(Session& s, const basRarFormat::RarEntry& e) {
  if (s.volume_rc) return s.volume_rc;
  if (e.encrypted) return ERAR_UNKNOWN_FORMAT;
  if (Compressed(e)) {
    if (!DecoderFor(s, e)) return ERAR_UNKNOWN_FORMAT;
    if (e.solid && !s.chain_ok) return ERAR_BAD_DATA;  // its predecessor did not decode
    return 0;
  }
  if (e.packed_size != e.unpacked_size) return ERAR_BAD_DATA;
  return 0;
}

// The entry's packed bytes straight from the archive's volumes; claims past
// the end of a file were cut to what exists.
class PackedSource final : public rarcodec::IByteSource {
 public:
  explicit PackedSource(const std::vector<Segment>& segments) : segments_(segments) {}
  size_t Read(uint8_t* buf, size_t n) override {
    while (index_ < segments_.size()) {
      const Segment& seg = segments_[index_];
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n, seg.size - done_));
      if (want == 0) {
        ++index_;
        done_ = 0;
        continue;
      }
      if (!os::ReadFileInto(seg.path, chunk_, seg.offset + done_, want) || chunk_.empty()) {
        failed_ = true;
        return 0;
      }
      const size_t got = std::min(chunk_.size(), want);
      std::memcpy(buf, chunk_.data(), got);
      done_ += got;
      return got;
    }
    return 0;
  }
  bool Failed() const { return failed_; }

 private:
  const std::vector<Segment>& segments_;
  size_t index_ = 0;
  uint64_t done_ = 0;
  bool failed_ = false;
  os::Bytes chunk_;
};

// Unpacked bytes into the CRC and, with a target, into that file.
class CheckedSink final : public rarcodec::IByteSink {
 public:
  CheckedSink(const std::wstring* target, const basRarFormat::RarEntry& e)
      : target_(target), entry_(e) {}
  bool Write(const uint8_t* p, size_t n) override {
    reg_ = crc32_detail::Update(reg_, p, n);
    if (entry_.has_blake2) blake_.Update(p, n);
    count_ += n;
    if (!target_) return true;
    buffer_.insert(buffer_.end(), p, p + n);
    return buffer_.size() < kChunk || Drain();
  }
  bool Drain() {
    if (target_ && !buffer_.empty() && !os::AppendFile(*target_, buffer_.data(), buffer_.size()))
      return false;
    buffer_.clear();
    return true;
  }
  uint64_t Count() const { return count_; }
  // The entry's stored checksums (CRC-32, and BLAKE2sp for RAR 5 when kept) match.
  bool ChecksumsMatch() {
    if (entry_.has_crc && ~reg_ != entry_.crc) return false;
    if (!entry_.has_blake2) return true;
    uint8_t digest[32];
    blake_.Final(digest);
    return std::memcmp(digest, entry_.blake2, sizeof digest) == 0;
  }

 private:
  const std::wstring* target_;
  const basRarFormat::RarEntry& entry_;
  cBlake2sp blake_;
  std::vector<uint8_t> buffer_;
  uint32_t reg_ = 0xFFFFFFFFu;
  uint64_t count_ = 0;
};

// Decodes a compressed entry through its checksum and, with a target, into
// that file. The bytes are cut at the declared size by the decoder; fewer, or
// a checksum that does not match, is damage.
int Decompress(Session& s, const basRarFormat::RarEntry& e, const std::wstring* target) {
  rarcodec::IUnpacker* decoder = DecoderFor(s, e);
  if (!decoder) return ERAR_UNKNOWN_FORMAT;
  if (target && !os::WriteFile(*target, nullptr, 0)) return ERAR_ECREATE;
  PackedSource source(s.segments);
  CheckedSink sink(target, e);
  s.chain_ok = false;
  const rarcodec::UnpackStatus st = decoder->Unpack(source, sink, e.unpacked_size, e.solid);
  int rc = 0;
  switch (st) {
    case rarcodec::UnpackStatus::kOk:
      s.chain_ok = true;
      if (!sink.Drain())
        rc = ERAR_EWRITE;
      else if (sink.Count() != e.unpacked_size || !sink.ChecksumsMatch())
        rc = ERAR_BAD_DATA;
      break;
    case rarcodec::UnpackStatus::kUnsupported:
      rc = ERAR_UNKNOWN_FORMAT;
      break;
    case rarcodec::UnpackStatus::kNoMemory:
      rc = ERAR_NO_MEMORY;
      break;
    case rarcodec::UnpackStatus::kWriteFailed:
      rc = ERAR_EWRITE;
      break;
    case rarcodec::UnpackStatus::kBadData:
      rc = ERAR_BAD_DATA;
      break;
  }
  // A damaged entry leaves no half-written file behind.
  if (rc != 0 && target) os::RemoveFile(*target);
  return rc;
}

// Streams the stored bytes through the CRC and, with a target, into that file.
int CopyStored(Session& s, const basRarFormat::RarEntry& e, const std::wstring* target) {
  uint64_t held = 0;
  for (const auto& seg : s.segments) held += seg.size;
  if (held != e.packed_size)
    return ERAR_BAD_DATA;  // the header claims bytes the file does not hold
  if (target && !os::WriteFile(*target, nullptr, 0)) return ERAR_ECREATE;
  PackedSource source(s.segments);
  CheckedSink sink(target, e);
  // No larger than the entry: a buffer made (and zeroed) for each of many
  // small entries would cost more than the entries themselves.
  std::vector<uint8_t> buf(static_cast<size_t>(std::clamp<uint64_t>(e.packed_size, 1, kChunk)));
  int rc = 0;
  while (size_t n = source.Read(buf.data(), buf.size())) {
    if (!sink.Write(buf.data(), n)) {
      rc = ERAR_EWRITE;
      break;
    }
  }
  if (rc == 0 && source.Failed()) rc = ERAR_EREAD;
  if (rc == 0 && !sink.Drain()) rc = ERAR_EWRITE;
  if (rc == 0 && (sink.Count() != e.packed_size || !sink.ChecksumsMatch())) rc = ERAR_BAD_DATA;
  // A damaged entry leaves no half-written file behind.
  if (rc != 0 && target) os::RemoveFile(*target);
  return rc;
}

}  // namespace

void* OpenArchive(RAROpenArchiveData* data) {
  if (!data) return nullptr;
  data->OpenResult = ERAR_EOPEN;
  data->CmtSize = 0;
  data->CmtState = 0;
  if (!data->ArcName) return nullptr;
  auto s = std::make_unique<Session>();
  s->ansi_path = data->ArcName;
  s->path = text::FromAnsi(s->ansi_path);
  s->mode = data->OpenMode;
  auto size = os::FileSize(s->path);
  if (!size) return nullptr;
  s->file_size = *size;
  s->walker = WalkerFor(s->path, s->file_size);
  const int rc = s->walker->Open();
  data->OpenResult = static_cast<unsigned>(rc);
  if (rc != 0) return nullptr;
  if (data->CmtBuf && data->CmtBufSize > 0) {
    const int state = s->walker->CommentState();
    if (state == 1) {
      const std::string comment = text::ToAnsi(s->walker->Comment());
      CopyText(data->CmtBuf, data->CmtBufSize, comment);
      const bool fits = comment.size() < data->CmtBufSize;
      data->CmtSize = static_cast<unsigned>(std::min<size_t>(comment.size() + 1, data->CmtBufSize));
      data->CmtState = fits ? RAR_COMMENT_COPIED : static_cast<unsigned>(ERAR_SMALL_BUF);
    } else {
      data->CmtState = static_cast<unsigned>(state);
    }
  }
  Session* raw = s.release();
  std::lock_guard<std::mutex> lock(HandlesLock());
  Handles().insert(raw);
  return raw;
}

int CloseArchive(void* handle) {
  Session* s = FromHandle(handle);
  if (!s) return ERAR_ECLOSE;
  {
    std::lock_guard<std::mutex> lock(HandlesLock());
    Handles().erase(s);
  }
  delete s;
  return 0;
}

void SetPassword(void* handle, const char* password) {
  Session* s = FromHandle(handle);
  if (s && password) s->password = password;
}

int ReadHeaderEx(void* handle, RARHeaderDataEx* data) {
  Session* s = FromHandle(handle);
  if (!s || !data) return ERAR_BAD_DATA;
  s->have_current = false;
  basRarFormat::RarEntry e;
  const int rc = s->walker->Next(e);
  if (rc != 0) return rc;
  std::memset(data, 0, sizeof(*data));
  CopyText(data->ArcName, sizeof(data->ArcName), s->ansi_path);
  CopyText(data->FileName, sizeof(data->FileName), text::ToAnsi(e.name));
  data->Flags = (e.split_before ? RHDF_SPLITBEFORE : 0) | (e.split_after ? RHDF_SPLITAFTER : 0) |
                (e.encrypted ? RHDF_ENCRYPTED : 0) | (e.solid ? RHDF_SOLID : 0) |
                (e.directory ? RHDF_DIRECTORY : 0);
  data->PackSize = static_cast<unsigned>(e.packed_size & 0xFFFFFFFFu);
  data->PackSizeHigh = static_cast<unsigned>(e.packed_size >> 32);
  data->UnpSize = static_cast<unsigned>(e.unpacked_size & 0xFFFFFFFFu);
  data->UnpSizeHigh = static_cast<unsigned>(e.unpacked_size >> 32);
  data->HostOS = e.host_os;
  data->FileCRC = e.crc;
  data->FileTime = e.dos_time;
  data->UnpVer = e.version;
  data->Method = e.method;
  data->FileAttr = e.attributes;
  s->current = std::move(e);
  s->have_current = true;
  FollowVolumes(*s);
  return 0;
}

int ProcessFile(void* handle, int operation, const char* DestPath, const char* DestName) {
  Session* s = FromHandle(handle);
  if (!s) return ERAR_BAD_DATA;
  if (!s->have_current) return ERAR_EREAD;  // no header read for this call
  s->have_current = false;
  const basRarFormat::RarEntry& e = s->current;
  if (s->mode == RAR_OM_LIST) return 0;
  if (operation == RAR_SKIP) {
    // In a solid archive a later entry needs this one's decoder state.
    if (s->walker->SolidArchive() && Compressed(e) && Refusal(*s, e) == 0)
      Decompress(*s, e, nullptr);
    else if (Compressed(e))
      s->chain_ok = false;
    return 0;
  }
  if (e.directory && operation == RAR_TEST) return 0;

  if (operation == RAR_TEST) {
    if (int refusal = Refusal(*s, e)) {
      if (Compressed(e)) s->chain_ok = false;
      return refusal;
    }
    return Compressed(e) ? Decompress(*s, e, nullptr) : CopyStored(*s, e, nullptr);
  }
  if (operation != RAR_EXTRACT) return ERAR_UNKNOWN_FORMAT;

  std::wstring target;
  if (DestName && *DestName) {
    target = text::FromAnsi(DestName);
  } else {
    const std::wstring folder = DestPath ? text::FromAnsi(DestPath) : std::wstring();
    // The name as the header record gave it to the caller (ANSI), so the
    // caller can tell the path from the record alone.
    target = basEntryName::TargetPath(folder, text::FromAnsi(text::ToAnsi(e.name)));
    if (target.empty()) return ERAR_ECREATE;  // refused name, or no destination
  }
  if (e.directory) return os::MakeFolders(target) ? 0 : ERAR_ECREATE;
  if (int refusal = Refusal(*s, e)) {
    if (Compressed(e)) s->chain_ok = false;
    return refusal;
  }
  const std::wstring parent = ParentOf(target);
  if (!parent.empty() && !os::FolderExists(parent) && !os::MakeFolders(parent)) {
    if (Compressed(e)) s->chain_ok = false;
    return ERAR_ECREATE;
  }
  return Compressed(e) ? Decompress(*s, e, &target) : CopyStored(*s, e, &target);
}

void SetMaxWindow(uint32_t megabytes) {
  WindowCap() = megabytes == 0 ? cRar5Unpack::kDefaultMaxWindow : uint64_t{megabytes} << 20;
}

uint64_t MaxWindow() { return WindowCap().load(); }

}  // namespace basUnRarLibrary

#include "readers/zip/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "foundation/byte_view.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/disk_io.h"
#include "readers/archive/host_systems.h"
#include "readers/codecs/deflate.h"
#include "readers/codecs/reduce.h"

namespace {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kDescriptorSig = 0x08074B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint64_t kEndRecordSize = 22;
// The end record plus the longest archive comment.
constexpr uint64_t kEndSearchSpan = kEndRecordSize + 65535;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;
// Directory records read at most: far more than a 16-bit count names, and
// than any scan takes entries from one file.
constexpr size_t kMaxDirectoryRecords = size_t{1} << 20;
// Stored entries are copied in pieces this large.
constexpr uint64_t kCopyChunk = uint64_t{1} << 20;
constexpr uint64_t kCryptHeaderSize = 12;
// A stored entry whose records disagree about its size is measured by its
// CRC-32 over at most this many bytes.
constexpr uint64_t kStoredProbeSpan = uint64_t{64} << 20;

const wchar_t* const kMethodNames[] = {L"No Compression",
                                       L"Shrunk",
                                       L"Reduce Factor 1",
                                       L"Reduce Factor 2",
                                       L"Reduce Factor 3",
                                       L"Reduce Factor 4",
                                       L"Imploded",
                                       L"Tokenized",
                                       L"Deflated",
                                       L"Enhanced Deflating",
                                       L"PKWARE Imploding",
                                       L"Reserved",
                                       L"BZip2"};

// Host systems from number 10 on.
const wchar_t* const kZipHostSystems[] = {
    L"Windows NTFS", L"MVS (OS/390 - Z/OS)", L"VSE",  L"Acorn Risc",
    L"VFAT",         L"Alternate MVS",       L"BeOS", L"Tandem",
    L"OS/400"};

std::wstring SystemName(uint16_t version) {
  return basZipDiskIO::HostSystemName(version >> 8, kZipHostSystems);
}

std::wstring VersionText(uint16_t version) {
  unsigned v = version & 0xFF;
  return std::to_wstring(v / 10) + L"." + std::to_wstring(v % 10);
}

std::wstring StoredText(ByteView bytes, bool utf8) {
  std::string s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return utf8 ? text::FromUtf8(s) : text::FromAnsi(s);
}

std::vector<uint8_t> ReadRange(const os::ReadOnlyFile& f, uint64_t offset, uint64_t length);

// The start of the run of central directory records that ends exactly at
// end_abs (searched in the 16 MiB before it), for end records whose sizes lie.
std::optional<uint64_t> FindDirectoryBefore(const os::ReadOnlyFile& f, uint64_t end_abs) {
  constexpr uint64_t kSpan = uint64_t{16} << 20;
  const uint64_t base = end_abs > kSpan ? end_abs - kSpan : 0;
  std::vector<uint8_t> bytes = ReadRange(f, base, end_abs - base);
  ByteView v(bytes);
  // reaches[p]: the records from p on follow each other up to the end record.
  // Walked from the back, each candidate looks only at its own next record.
  std::unordered_map<uint64_t, bool> reaches;
  std::optional<uint64_t> best;
  for (uint64_t p = bytes.size() >= 46 ? bytes.size() - 46 + 1 : 0; p-- > 0;) {
    if (v.U32(p) != kCentralSig) continue;
    uint64_t next = p + 46 + *v.U16(p + 28) + *v.U16(p + 30) + *v.U16(p + 32);
    bool ok = next == bytes.size();
    if (!ok && next < bytes.size()) {
      auto it = reaches.find(next);
      ok = it != reaches.end() && it->second;
    }
    reaches[p] = ok;
    if (ok) best = base + p;
  }
  return best;
}

std::vector<uint8_t> ReadRange(const os::ReadOnlyFile& f, uint64_t offset, uint64_t length) {
  std::vector<uint8_t> out;
  if (offset >= f.Size()) return out;
  // A claimed length is clamped to what the file holds.
  out.resize(static_cast<size_t>(std::min<uint64_t>(length, f.Size() - offset)));
  out.resize(f.ReadAt(offset, out.data(), out.size()));
  return out;
}

bool IsRecordSignature(uint32_t v) {
  return v == kLocalSig || v == kCentralSig || v == kDescriptorSig || v == kEndSig;
}

// The length of a stored entry's bytes. When its records agree (the central
// and local sizes, compressed and uncompressed, and a record or the file's
// end right after) it is their size. When they do not, it is the first of
// the stated sizes, then of the places where a record's signature starts,
// whose bytes have the entry's CRC-32 (central or local); the central size
// when none has. A size that lies then neither cuts the entry short nor
// runs it into the next one.
uint64_t StoredLength(const os::ReadOnlyFile& f, uint64_t data_pos, uint64_t room,
                      const ZipEntryRecord& e, ByteView local) {
  const uint64_t central = std::min<uint64_t>(static_cast<uint32_t>(e.lngCompressedSize), room);
  const bool later = (*local.U16(6) & kFlagDescriptor) != 0;
  std::vector<uint64_t> stated = {central};
  // With a data descriptor the local sizes may be 0: they state nothing then.
  for (uint64_t v : {uint64_t{*local.U32(18)}, uint64_t{*local.U32(22)}})
    if (!later || v != 0) stated.push_back(v);
  stated.push_back(static_cast<uint32_t>(e.lngUncompressedSize));
  auto followed = [&](uint64_t len) {
    if (len == room) return true;
    uint8_t sig[4] = {};
    return f.ReadAt(data_pos + len, sig, 4) == 4 && IsRecordSignature(*ByteView(sig, 4).U32(0));
  };
  if (std::all_of(stated.begin(), stated.end(), [&](uint64_t v) { return v == central; }) &&
      followed(central))
    return central;

  const uint32_t crcs[2] = {static_cast<uint32_t>(e.lngCRC32), *local.U32(14)};
  const uint64_t span = std::min(room, kStoredProbeSpan);
  std::vector<bool> stated_fits(stated.size(), false);
  std::optional<uint64_t> at_signature;
  uint32_t reg = 0xFFFFFFFFu;
  auto check = [&](uint64_t pos, bool signature) {
    const uint32_t crc = ~reg;
    if (crc != crcs[0] && crc != crcs[1]) return;
    for (size_t k = 0; k < stated.size(); ++k)
      if (stated[k] == pos) stated_fits[k] = true;
    if (signature && !at_signature) at_signature = pos;
  };
  constexpr size_t kChunk = 1 << 20;
  std::vector<uint8_t> buf(kChunk + 3);
  for (uint64_t done = 0; done < span;) {
    const size_t n = f.ReadAt(data_pos + done, buf.data(),
                              static_cast<size_t>(std::min<uint64_t>(buf.size(), room - done)));
    const size_t use = static_cast<size_t>(std::min<uint64_t>({n, kChunk, span - done}));
    if (use == 0) break;
    size_t flushed = 0;
    for (size_t q = 0; q < use; ++q) {
      const bool signature = buf[q] == 'P' && q + 3 < n &&
                             IsRecordSignature(*ByteView(buf.data() + q, 4).U32(0));
      const bool is_stated =
          std::find(stated.begin(), stated.end(), done + q) != stated.end();
      if (!signature && !is_stated) continue;
      reg = crc32_detail::Update(reg, buf.data() + flushed, q - flushed);
      flushed = q;
      check(done + q, signature);
    }
    reg = crc32_detail::Update(reg, buf.data() + flushed, use - flushed);
    done += use;
    if (done == span) check(done, false);
  }
  for (size_t k = 0; k < stated.size(); ++k)
    if (stated_fits[k]) return stated[k];
  return at_signature.value_or(central);
}

void PutU16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  PutU16(v, x & 0xFFFF);
  PutU16(v, x >> 16);
}

}  // namespace

cZip::cZip() = default;

cZip::~cZip() {
  if (basZipInflate64::CurrentReader() == this) basZipInflate64::SetCurrentReader(nullptr);
}

void cZip::OnError(const std::wstring& strMessage) { Progress.Raise(L"", path_, strMessage, true); }

void cZip::ReportEntry(const std::wstring& name, const std::wstring& message) {
  Progress.Raise(name, path_, message, true);
}

const ZipEntryRecord* cZip::Entry(int32_t FileNum) const {
  if (!contents_read_ || FileNum < 1 || FileNum > FileCount()) return nullptr;
  return &entries_[static_cast<size_t>(FileNum) - 1];
}

bool cZip::EndsAsArchive(uint64_t length, const ReadAtFn& read) {
  const uint64_t start = length > kEndSearchSpan ? length - kEndSearchSpan : 0;
  // Asked of every file whose first bytes give no type: no clearing of the
  // tail first (only the bytes read are looked at), and the records' first
  // byte is found with memchr. Which record answers does not matter, so
  // the tail is searched from its front.
  const size_t want = static_cast<size_t>(length - start);
  auto tail = std::make_unique_for_overwrite<uint8_t[]>(want);
  const size_t got = std::min(want, read(start, tail.get(), want));
  if (got < kEndRecordSize) return false;
  ByteView tv(tail.get(), got);
  const uint8_t* const base = tail.get();
  const uint8_t* const last = base + (got - kEndRecordSize);
  for (const uint8_t* at = base; at <= last; ++at) {
    at = static_cast<const uint8_t*>(std::memchr(at, kEndSig & 0xFF, last - at + 1));
    if (!at) break;
    const uint64_t p = static_cast<uint64_t>(at - base);
    if (tv.U32(p) != kEndSig) continue;
    // The stated entry count is no test (it may say 0 of a full directory):
    // a directory record right before the end record is.
    const uint32_t cd_size = *tv.U32(p + 12);
    const uint64_t end_abs = start + p;
    if (cd_size < 46 || cd_size > end_abs) continue;
    uint8_t sig[4] = {};
    if (read(end_abs - cd_size, sig, 4) == 4 && ByteView(sig, 4).U32(0) == kCentralSig) return true;
  }
  return false;
}

bool cZip::GetContents(const std::wstring& ZipName) {
  path_ = ZipName;
  comment_.clear();
  contents_read_ = false;
  entries_.clear();
  cd_offset_ = 0;
  return ReadDirectory(ZipName);
}

bool cZip::ReadDirectory(const std::wstring& path) {
  os::ReadOnlyFile f(path);
  if (!f.IsOpen()) {
    OnError(kArchiveOpenFailedMessage);
    return false;
  }
  const uint64_t length = f.Size();

  // The end record: searched backwards over the last 65,557 bytes, so an
  // archive comment or trailing bytes do not hide it. An archive comment
  // may hold an end record of its own: the record whose directory is there
  // and whose comment runs exactly to the end of the file is the real one,
  // and of several such the first, as the others lie inside its comment.
  uint64_t tail_start = length > kEndSearchSpan ? length - kEndSearchSpan : 0;
  std::vector<uint8_t> tail = ReadRange(f, tail_start, length - tail_start);
  ByteView tv(tail);
  auto directory_there = [&](uint64_t p) {
    const uint64_t end_abs = tail_start + p;
    const uint32_t cd_size = *tv.U32(p + 12), cd_offset = *tv.U32(p + 16);
    uint8_t sig[4] = {};
    // The count the record states is no test: the directory the bytes hold is.
    for (uint64_t at : {cd_size <= end_abs ? end_abs - cd_size : length, uint64_t{cd_offset}})
      if (at < end_abs && f.ReadAt(at, sig, 4) == 4 &&
          ByteView(sig, 4).U32(0) == kCentralSig)
        return true;
    return false;
  };
  constexpr int kMaxEndCandidates = 256;
  std::optional<uint64_t> end_pos, fitting, any_end;
  int candidates = 0;
  for (uint64_t p = tail.size() >= kEndRecordSize ? tail.size() - kEndRecordSize + 1 : 0;
       p-- > 0 && candidates < kMaxEndCandidates;) {
    if (tv.U32(p) != kEndSig) continue;
    ++candidates;
    if (!any_end) any_end = p;
    const uint64_t comment_end = p + kEndRecordSize + *tv.U16(p + 20);
    if (comment_end <= tail.size() && !fitting) fitting = p;
    if (comment_end == tail.size() && directory_there(p)) end_pos = p;
  }
  // Else the last record whose comment fits; an end record whose comment
  // claims to run past the end is still the end record, its comment cut to
  // what exists.
  if (!end_pos) end_pos = fitting;
  if (!end_pos) end_pos = any_end;

  uint64_t cd_start = 0;
  uint64_t cd_end = length;
  int64_t offset_delta = 0;
  uint32_t claimed_count = UINT32_MAX;
  if (end_pos) {
    uint64_t end_abs = tail_start + *end_pos;
    uint32_t cd_size = *tv.U32(*end_pos + 12);
    uint32_t cd_offset = *tv.U32(*end_pos + 16);
    cd_offset_ = cd_offset;
    claimed_count = *tv.U16(*end_pos + 10);
    uint16_t comment_len = *tv.U16(*end_pos + 20);
    comment_len = static_cast<uint16_t>(
        std::min<uint64_t>(comment_len, tail.size() - *end_pos - kEndRecordSize));
    comment_ = text::FromAnsi(tv.Str(*end_pos + kEndRecordSize, comment_len));
    cd_end = end_abs;
    // Where the directory really is: right before the end record. The
    // difference to the stored offset is what was put before (or cut from the
    // front of) the archive, and every local header offset moves by it.
    if (cd_size <= end_abs) {
      cd_start = end_abs - cd_size;
      offset_delta = static_cast<int64_t>(cd_start) - static_cast<int64_t>(cd_offset);
    } else {
      cd_start = cd_offset;
    }
    uint8_t sig[4] = {};
    if (f.ReadAt(cd_start, sig, 4) != 4 || ByteView(sig, 4).U32(0) != kCentralSig) {
      // The sizes in the end record are wrong: find the run of directory
      // records that ends at the end record, and trust no claimed count.
      if (auto found = FindDirectoryBefore(f, end_abs)) {
        cd_start = *found;
        claimed_count = UINT32_MAX;
        offset_delta = 0;
      }
    }
  } else {
    // No end record: walk the local headers to the directory.
    uint64_t pos = 0;
    for (;;) {
      uint8_t h[30];
      size_t got = f.ReadAt(pos, h, sizeof h);
      ByteView hv(h, got);
      auto sig = hv.U32(0);
      if (sig == kLocalSig && got == sizeof h) {
        pos += 30 + static_cast<uint64_t>(*hv.U32(18)) + *hv.U16(26) + *hv.U16(28);
      } else if (sig == kDescriptorSig) {
        pos += 16;
      } else if (sig == kCentralSig) {
        break;
      } else {
        OnError(L"错误的文件头信息");
        return false;
      }
    }
    cd_start = pos;
    if (self_extract_offset_ > 0) offset_delta = -static_cast<int64_t>(self_extract_offset_);
  }

  contents_read_ = true;
  if (cd_start >= cd_end) return true;
  std::vector<uint8_t> cd = ReadRange(f, cd_start, cd_end - cd_start);
  SpanReader r{ByteView(cd)};
  // Every record between the directory's start and the end record is read,
  // whatever count the end record states: a count that lies (1 for a
  // directory of 3, or 0) must not hide an entry that extractors unpack.
  while (r.Remaining() >= 46) {
    if (entries_.size() == kMaxDirectoryRecords) {
      // More than any scan's entry budget takes: the rest stays unread.
      OnError(L"目录记录过多，只读取前" + std::to_wstring(kMaxDirectoryRecords) + L"项");
      break;
    }
    uint64_t at = r.pos();
    if (r.U32() != kCentralSig) {
      r.Seek(at);
      break;
    }
    ZipEntryRecord e;
    e.intVersionMadeBy = r.U16();
    e.intVersionNeeded = r.U16();
    e.intFlags = r.U16();
    e.intMethod = r.I16();
    e.intTime = r.U16();
    e.intDate = r.U16();
    e.lngCRC32 = r.I32();
    e.lngCompressedSize = r.I32();
    e.lngUncompressedSize = r.I32();
    uint16_t name_len = r.U16(), extra_len = r.U16(), comment_len = r.U16();
    e.intDiskNumberStart = r.U16();
    e.intInternalAttributes = r.U16();
    e.lngExternalAttributes = r.U32();
    e.lngLocalHeaderOffset = r.U32();  // as stored; moved below
    bool utf8 = (e.intFlags & kFlagUtf8) != 0;
    const uint8_t* p = r.Bytes(name_len);
    if (!p) break;
    e.strName = StoredText(ByteView(p, name_len), utf8);
    p = r.Bytes(extra_len);
    if (!p) break;
    e.strExtra = text::FromAnsi(std::string(reinterpret_cast<const char*>(p), extra_len));
    p = r.Bytes(comment_len);
    if (!p) break;
    e.strComment = StoredText(ByteView(p, comment_len), utf8);
    entries_.push_back(std::move(e));
  }
  if (claimed_count != UINT32_MAX && entries_.size() != claimed_count)
    OnError(L"目录记录数（" + std::to_wstring(entries_.size()) + L"）与结束记录所记（" +
            std::to_wstring(claimed_count) + L"）不符，按目录读取");
  // The move that puts the first entry's local header where its signature
  // is: the directory's own displacement, none, or the cut-off stub.
  if (!entries_.empty()) {
    const int64_t stored = entries_.front().lngLocalHeaderOffset;
    int64_t chosen = offset_delta;
    for (int64_t delta : {offset_delta, int64_t{0}, static_cast<int64_t>(cd_start) - cd_offset_,
                          -static_cast<int64_t>(std::max(self_extract_offset_, 0))}) {
      uint8_t sig[4] = {};
      if (stored + delta >= 0 && f.ReadAt(static_cast<uint64_t>(stored + delta), sig, 4) == 4 &&
          ByteView(sig, 4).U32(0) == kLocalSig) {
        chosen = delta;
        break;
      }
    }
    for (auto& entry : entries_) {
      int64_t moved = entry.lngLocalHeaderOffset + chosen;
      entry.lngLocalHeaderOffset = moved < 0 ? 0 : moved;
    }
  }
  return true;
}

bool cZip::PasswordCheckMatches(const ZipEntryRecord& e, uint8_t check) {
  uint8_t crc_high = static_cast<uint8_t>(static_cast<uint32_t>(e.lngCRC32) >> 24);
  // With a data descriptor the CRC was not known when the header was made, so
  // writers such as Info-ZIP check against the high byte of the DOS time.
  if (e.intFlags & kFlagDescriptor)
    return check == static_cast<uint8_t>(e.intTime >> 8) || check == crc_high;
  return check == crc_high;
}

int16_t cZip::Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) {
  const int32_t count = FileCount();
  buffer_.clear();
  failed_count_ = 0;
  os::ReadOnlyFile f;
  if (auto ended = StartUnpack(ZippedFile, count, path_, f)) return *ended;
  basZipInflate64::SetCurrentReader(this);
  int16_t status = kUnpackNothing;
  std::wstring password;
  bool password_asked = false;
  // An empty ToPath keeps the (single) entry in buffer_ for GetFileContent.
  const bool to_memory = ToPath.empty();
  basZipDiskIO::cUnpackOutput output(ToPath, budget_, memory_);

  for (int32_t i = 1; i <= count; ++i) {
    if (!ZippedFile[static_cast<size_t>(i)]) continue;
    if (cancel_) break;
    const ZipEntryRecord& e = entries_[static_cast<size_t>(i) - 1];
    if (!to_memory && budget_ && !budget_->TakeEntry()) {
      ReportEntry(e.strName, kBudgetSpentMessage);
      status = kUnpackStoppedBudget;
      break;
    }
    if (IsDir(i)) {
      if (!to_memory) {
        std::wstring written;
        auto res = output.Folder(e.strName, written);
        if (res == basZipDiskIO::WriteResult::kWritten) {
          SetWrittenPath(i, written);
        } else {
          ++failed_count_;
          ReportEntry(e.strName, res == basZipDiskIO::WriteResult::kUnsafeName
                                     ? L"文件名指向解压目录之外"
                                     : L"解压到目录" + ToPath + e.strName + L"错误");
        }
      }
      continue;
    }

    buffer_.clear();
    uint8_t h[30];
    size_t got = f.ReadAt(static_cast<uint64_t>(e.lngLocalHeaderOffset), h, sizeof h);
    ByteView hv(h, got);
    if (got != sizeof h || hv.U32(0) != kLocalSig) {
      ++failed_count_;
      ReportEntry(e.strName, L"压缩文件错误");
      continue;
    }
    const uint64_t data_pos =
        static_cast<uint64_t>(e.lngLocalHeaderOffset) + 30 + *hv.U16(26) + *hv.U16(28);
    // What the file holds from the entry's data on; a claimed size is never
    // read past it.
    const uint64_t room = data_pos < f.Size() ? f.Size() - data_pos : 0;
    const uint64_t csize = std::min<uint64_t>(static_cast<uint32_t>(e.lngCompressedSize), room);
    const bool encrypted = (e.intFlags & kFlagEncrypted) != 0;
    const uint64_t body_pos = data_pos + (encrypted ? kCryptHeaderSize : 0);

    if (encrypted) {
      // Only this entry is skipped: later entries are still unpacked.
      if (ignore_password_protected_) {
        ReportEntry(e.strName, L"密码保护");
        status = kUnpackStoppedProtected;
        continue;
      }
      if (password.empty() && !password_asked) {
        password_asked = true;
        RequirePassword.Raise(password);
      }
      if (password.empty()) {
        ReportEntry(e.strName, L"密码不正确");
        status = kUnpackStoppedProtected;
        continue;
      }
      std::vector<uint8_t> header = ReadRange(f, data_pos, kCryptHeaderSize);
      if (csize < kCryptHeaderSize || header.size() < kCryptHeaderSize) {
        ++failed_count_;
        ReportEntry(e.strName, L"压缩文件错误");
        continue;
      }
      if (!crypt_) crypt_ = std::make_unique<cEncrypt>();
      crypt_->ZipPrepareKey(header, password);
      if (!PasswordCheckMatches(e, header[11])) {
        ReportEntry(e.strName, L"密码不正确");
        status = kUnpackStoppedProtected;
        continue;
      }
    }

    switch (e.intMethod) {
      case 0:
      case 2:
      case 3:
      case 4:
      case 5:
      case 8:
      case 9:
        break;
      case 1:
      case 6:
      case 7:
      case 10:
        if (status == kUnpackNothing) status = kUnpackRefused;
        [[fallthrough]];
      default:
        ++failed_count_;
        ReportEntry(e.strName, L"不支持的压缩方法");
        continue;
    }

    const uint32_t usize = static_cast<uint32_t>(e.lngUncompressedSize);
    const uint64_t body_size = csize - (encrypted ? kCryptHeaderSize : 0);
    if (to_memory) {
      buffer_ = ReadRange(f, body_pos, body_size);
      if (encrypted) crypt_->ZipDecryptArray(buffer_);
      DecodeWhole(e);
      continue;
    }

    std::wstring note;
    auto res = output.Begin(e.strName, i, note, usize);
    if (res != basZipDiskIO::WriteResult::kWritten) {
      ++failed_count_;
      ReportEntry(e.strName, res == basZipDiskIO::WriteResult::kTooLong
                                 ? L"不能解压文件，很可能是文件名太长"
                                 : L"写文件错误");
      continue;
    }
    if (!note.empty()) Progress.Raise(e.strName, path_, note, false);

    // The entry's bytes are read from the file piece by piece (and decrypted
    // on the way); every decoded byte goes through the CRC and the budget on
    // its way to disk, so no entry is held whole and the budget's stop test
    // (bytes, time, cancel) is asked as it streams.
    uint64_t at = body_pos, left = 0;
    if (e.intMethod == 0) {
      left = encrypted ? body_size : StoredLength(f, data_pos, room, e, hv);
    } else {
      // A deflate stream ends itself, and Reduce ends at the stated size: a
      // compressed size that lies does not cut either short.
      left = room - std::min<uint64_t>(room, encrypted ? kCryptHeaderSize : 0);
    }
    std::function<size_t(uint8_t*, size_t)> source = [&](uint8_t* buf, size_t want) {
      const size_t n = f.ReadAt(at, buf, static_cast<size_t>(std::min<uint64_t>(want, left)));
      at += n;
      left -= n;
      if (encrypted) crypt_->ZipDecryptBytes(buf, n);
      return n;
    };
    bool past_stated = false;
    std::function<bool(const uint8_t*, size_t)> sink = [&](const uint8_t* p, size_t n) {
      if (stated_sizes_bound_ && n > usize - std::min<uint64_t>(usize, output.Produced())) {
        past_stated = true;
        return false;
      }
      return output.Write(p, n);
    };
    bool complete = true;
    if (e.intMethod == 0) {
      std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(left, kCopyChunk)));
      while (left > 0 && complete) {
        const size_t n = source(chunk.data(), chunk.size());
        if (n == 0) break;
        complete = sink(chunk.data(), n);
      }
    } else if (e.intMethod == 8 || e.intMethod == 9) {
      // Decoded to the stream's end, not to the claimed size: the size is a
      // check, and the budget bounds the output.
      complete = !basZipInflate64::InflateFrom(source, e.intMethod == 9, sink).sink_refused;
    } else {
      try {
        complete = !basZipReduce::UnreduceFrom(source, e.intMethod, usize, sink).sink_refused;
      } catch (const errors::KorvantaError& ex) {
        OnError(ex.description());
      }
    }
    buffer_.clear();
    const int32_t crc = output.Crc();
    const uint64_t produced = output.Produced();
    const bool write_failed = output.WriteFailed();
    bool failed = false;
    if (complete && !write_failed) {
      if (produced == 0 ? e.lngCRC32 != 0 : crc != e.lngCRC32) {
        OnError(produced == 0 ? L"CRC错误" : L"CRC计算失败");
        failed = true;
      }
      if (produced != usize) {
        OnError(L"解压大小错误");
        failed = true;
      }
    }
    if (write_failed) {
      failed = true;
      ReportEntry(e.strName, L"写文件错误");
    }
    if (past_stated) {
      OnError(L"解压大小错误");
      failed = true;
    }
    if (failed) ++failed_count_;
    // What was written is handed on, even when cut short: it is scanned too.
    bool go_on = EntryDone(i, output.Finish(e.intDate, e.intTime));
    if (output.BudgetSpent()) {
      ReportEntry(e.strName, kBudgetSpentMessage);
      status = kUnpackStoppedBudget;
      break;
    }
    if (!go_on) {
      status = kUnpackStoppedBudget;
      break;
    }
  }
  if (!to_memory) buffer_.clear();
  return status == kUnpackNothing ? kUnpackDone : status;
}

void cZip::DecodeWhole(const ZipEntryRecord& e) {
  const uint32_t usize = static_cast<uint32_t>(e.lngUncompressedSize);
  const int32_t last_index =
      usize == 0 ? -1 : static_cast<int32_t>(std::min<uint32_t>(usize - 1, INT32_MAX - 1));
  switch (e.intMethod) {
    case 2:
    case 3:
    case 4:
    case 5:
      if (usize == 0) {
        buffer_.clear();
        break;
      }
      try {
        basZipReduce::Unreduce(buffer_, e.intMethod, last_index);
      } catch (const errors::KorvantaError& ex) {
        // The entry stays as it was; the checks report it.
        OnError(ex.description());
      }
      break;
    case 8:
    case 9:
      if (usize == 0) {
        buffer_.clear();
        break;
      }
      basZipInflate64::Inflate(buffer_, last_index, e.intMethod == 9);
      break;
    default:
      break;
  }
}

bool cZip::GetFileContent(const std::wstring& strFile, std::vector<uint8_t>& bytes) {
  if (!contents_read_ || entries_.empty()) return false;
  std::vector<bool> selection(entries_.size() + 1, false);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (text::EqualsNoCase(entries_[i].strName, strFile)) {
      selection[i + 1] = true;
      break;
    }
  }
  if (Unpack(selection, L"") != kUnpackDone) return false;
  bytes = buffer_;
  return true;
}

bool cZip::GetFileText(const std::wstring& strFile, std::wstring& result) {
  std::vector<uint8_t> bytes;
  if (!GetFileContent(strFile, bytes)) return false;
  result = text::FromAnsi(std::string(bytes.begin(), bytes.end()));
  return true;
}

bool cZip::Pack(const std::wstring& archive, const std::vector<std::wstring>& files,
                int16_t level) {
  struct Added {
    std::string name;
    uint16_t date, time;
    int32_t crc;
    uint32_t csize, usize, offset;
  };
  std::vector<uint8_t> out;
  std::vector<Added> added;
  const uint16_t method = level > 0 ? 8 : 0;
  // The fields the local and the central header share: method to name length.
  auto put_entry_fields = [&out, method](const Added& a) {
    PutU16(out, method);
    PutU16(out, a.time);
    PutU16(out, a.date);
    PutU32(out, static_cast<uint32_t>(a.crc));
    PutU32(out, a.csize);
    PutU32(out, a.usize);
    PutU16(out, static_cast<uint32_t>(a.name.size()));
  };
  for (size_t idx = 0; idx < files.size(); ++idx) {
    const std::wstring& file = files[idx];
    std::wstring trimmed = file;
    while (!trimmed.empty() && trimmed.back() == L' ') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == L' ') trimmed.erase(0, 1);
    if (!trimmed.empty()) {
      Added a{};
      auto content = os::ReadFile(file);
      if (!content || content->empty()) return false;
      if (!basZipDiskIO::GetFileDosDateTime(file, a.date, a.time)) return false;
      if (!crc_) crc_ = std::make_unique<cCRC32>();
      a.crc = crc_->CalcCRC32FileEx(*content);
      a.usize = static_cast<uint32_t>(content->size());
      if (level > 0) basDeflate64File::DeflateBytes(*content, std::min<int16_t>(level, 9), false);
      a.csize = static_cast<uint32_t>(content->size());
      a.offset = static_cast<uint32_t>(out.size());
      size_t cut = file.find_last_of(L"\\/");
      a.name = text::ToAnsi(cut == std::wstring::npos ? file : file.substr(cut + 1));
      PutU32(out, kLocalSig);
      PutU16(out, 20);
      PutU16(out, 0);
      put_entry_fields(a);
      PutU16(out, 0);
      out.insert(out.end(), a.name.begin(), a.name.end());
      out.insert(out.end(), content->begin(), content->end());
      added.push_back(std::move(a));
    }
    double percent = files.size() > 1 ? static_cast<double>(idx) / (files.size() - 1) * 100 : 100;
    Progress.Raise(file, archive, std::to_wstring(percent), false);
  }
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  for (const Added& a : added) {
    PutU32(out, kCentralSig);
    PutU16(out, 20);
    PutU16(out, 20);
    PutU16(out, 0);
    put_entry_fields(a);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, 0);
    PutU32(out, a.offset);
    out.insert(out.end(), a.name.begin(), a.name.end());
  }
  uint32_t cd_size = static_cast<uint32_t>(out.size()) - cd_offset;
  PutU32(out, kEndSig);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, static_cast<uint32_t>(added.size()));
  PutU16(out, static_cast<uint32_t>(added.size()));
  PutU32(out, cd_size);
  PutU32(out, cd_offset);
  PutU16(out, 0);
  return os::WriteFile(archive, out.data(), out.size());
}

std::wstring cZip::FileName(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? e->strName : std::wstring();
}
std::wstring cZip::CommentsFile(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? e->strComment : std::wstring();
}
bool cZip::IsDir(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e && e->lngCompressedSize == 0 && !e->strName.empty() &&
         (e->strName.back() == L'/' || e->strName.back() == L'\\');
}
std::wstring cZip::Method(int32_t FileNum) const {
  auto e = Entry(FileNum);
  if (!e) return {};
  return e->intMethod >= 0 && static_cast<size_t>(e->intMethod) < std::size(kMethodNames)
             ? kMethodNames[e->intMethod]
             : L"Unknown";
}
int32_t cZip::CRC32(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? e->lngCRC32 : 0;
}
int32_t cZip::Compressed_Size(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? e->lngCompressedSize : 0;
}
int32_t cZip::UnCompressed_Size(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? e->lngUncompressedSize : 0;
}
bool cZip::Encrypted(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e && (e->intFlags & kFlagEncrypted);
}
double cZip::FileDateTime(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? basZipDiskIO::DosDateTimeToDate(e->intDate, e->intTime) : 0.0;
}
std::wstring cZip::SystemMadeBy(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? SystemName(e->intVersionMadeBy) : std::wstring();
}
std::wstring cZip::VersionMadeBy(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? VersionText(e->intVersionMadeBy) : std::wstring();
}
std::wstring cZip::SystemNeeded(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? SystemName(e->intVersionNeeded) : std::wstring();
}
std::wstring cZip::VersionNeeded(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? VersionText(e->intVersionNeeded) : std::wstring();
}

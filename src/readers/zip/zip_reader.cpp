#include "readers/zip/zip_reader.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/byte_view.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/disk_io.h"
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

const wchar_t* const kMethodNames[] = {
    L"No Compression", L"Shrunk",   L"Reduce Factor 1", L"Reduce Factor 2", L"Reduce Factor 3",
    L"Reduce Factor 4", L"Imploded", L"Tokenized",       L"Deflated",        L"Enhanced Deflating",
    L"PKWARE Imploding", L"Reserved", L"BZip2"};

const wchar_t* const kSystemNames[] = {L"MS-DOS and OS/2 (FAT / VFAT / FAT32 file systems)",
                                       L"Amiga",
                                       L"2 - OpenVMS",
                                       L"UNIX",
                                       L"VM/CMS",
                                       L"Atari ST",
                                       L"OS/2 H.P.F.S.",
                                       L"Macintosh",
                                       L"Z-System",
                                       L"CP/M",
                                       L"Windows NTFS",
                                       L"MVS (OS/390 - Z/OS)",
                                       L"VSE",
                                       L"Acorn Risc",
                                       L"VFAT",
                                       L"Alternate MVS",
                                       L"BeOS",
                                       L"Tandem",
                                       L"OS/400"};

std::wstring SystemName(uint16_t version) {
  unsigned sys = version >> 8;
  return sys < std::size(kSystemNames) ? kSystemNames[sys] : L"UnKnown";
}

std::wstring VersionText(uint16_t version) {
  unsigned v = version & 0xFF;
  return std::to_wstring(v / 10) + L"." + std::to_wstring(v % 10);
}

std::wstring StoredText(ByteView bytes, bool utf8) {
  std::string s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return utf8 ? text::FromUtf8(s) : text::FromAnsi(s);
}

std::vector<uint8_t> ReadRange(const os::ReadOnlyFile& f, uint64_t offset, uint64_t length) {
  std::vector<uint8_t> out;
  if (offset >= f.Size()) return out;
  // A claimed length is clamped to what the file holds.
  out.resize(static_cast<size_t>(std::min<uint64_t>(length, f.Size() - offset)));
  out.resize(f.ReadAt(offset, out.data(), out.size()));
  return out;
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

bool cZip::GetContents(const std::wstring& ZipName) {
  path_ = ZipName;
  comment_.clear();
  contents_read_ = false;
  entries_.clear();
  return ReadDirectory(ZipName);
}

bool cZip::ReadDirectory(const std::wstring& path) {
  os::ReadOnlyFile f(path);
  if (!f.IsOpen()) {
    OnError(L"无法打开压缩文件");
    return false;
  }
  const uint64_t length = f.Size();

  // The end record: searched backwards over the last 65,557 bytes, so an
  // archive comment or trailing bytes do not hide it.
  uint64_t tail_start = length > kEndSearchSpan ? length - kEndSearchSpan : 0;
  std::vector<uint8_t> tail = ReadRange(f, tail_start, length - tail_start);
  ByteView tv(tail);
  std::optional<uint64_t> end_pos;
  for (uint64_t p = tail.size() >= kEndRecordSize ? tail.size() - kEndRecordSize + 1 : 0; p-- > 0;) {
    if (tv.U32(p) == kEndSig && p + kEndRecordSize + *tv.U16(p + 20) <= tail.size()) {
      end_pos = p;
      break;
    }
  }

  uint64_t cd_start = 0;
  uint64_t cd_end = length;
  int64_t offset_delta = 0;
  uint32_t claimed_count = UINT32_MAX;
  if (end_pos) {
    uint64_t end_abs = tail_start + *end_pos;
    uint32_t cd_size = *tv.U32(*end_pos + 12);
    uint32_t cd_offset = *tv.U32(*end_pos + 16);
    claimed_count = *tv.U16(*end_pos + 10);
    uint16_t comment_len = *tv.U16(*end_pos + 20);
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
  while (entries_.size() < claimed_count && r.Remaining() >= 46) {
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
    int64_t offset = static_cast<int64_t>(r.U32()) + offset_delta;
    e.lngLocalHeaderOffset = offset < 0 ? 0 : offset;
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
  if (count == 0 || ZippedFile.size() != static_cast<size_t>(count) + 1) return kUnpackRefused;
  buffer_.clear();
  ResetWrittenPaths(count);
  failed_count_ = 0;
  os::ReadOnlyFile f(path_);
  if (!f.IsOpen()) {
    OnError(L"无法打开压缩文件");
    return kUnpackNothing;
  }
  basZipInflate64::SetCurrentReader(this);
  cancel_ = false;
  int16_t status = kUnpackNothing;
  std::wstring password;
  bool password_asked = false;

  for (int32_t i = 1; i <= count; ++i) {
    if (!ZippedFile[static_cast<size_t>(i)]) continue;
    if (cancel_) break;
    const ZipEntryRecord& e = entries_[static_cast<size_t>(i) - 1];
    if (IsDir(i)) {
      if (!ToPath.empty()) {
        std::wstring written;
        auto res = basZipDiskIO::MakeEntryFolder(e.strName, ToPath, written);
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
    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    buffer_.clear();
    uint8_t h[30];
    size_t got = f.ReadAt(static_cast<uint64_t>(e.lngLocalHeaderOffset), h, sizeof h);
    ByteView hv(h, got);
    if (got != sizeof h || hv.U32(0) != kLocalSig) {
      ++failed_count_;
      ReportEntry(e.strName, L"压缩文件错误");
      continue;
    }
    uint64_t data_pos = static_cast<uint64_t>(e.lngLocalHeaderOffset) + 30 + *hv.U16(26) +
                        *hv.U16(28);
    buffer_ = ReadRange(f, data_pos, static_cast<uint32_t>(e.lngCompressedSize));

    if (e.intFlags & kFlagEncrypted) {
      if (ignore_password_protected_) {
        OnError(L"密码保护");
        return kUnpackStoppedProtected;
      }
      if (password.empty() && !password_asked) {
        password_asked = true;
        RequirePassword.Raise(password);
      }
      if (password.empty()) {
        OnError(L"密码不正确");
        return kUnpackStoppedProtected;
      }
      if (buffer_.size() < 12) {
        ++failed_count_;
        ReportEntry(e.strName, L"压缩文件错误");
        continue;
      }
      if (!crypt_) crypt_ = std::make_unique<cEncrypt>();
      crypt_->ZipPrepareKey(buffer_, password);
      if (!PasswordCheckMatches(e, buffer_[11])) {
        OnError(L"密码不正确");
        return kUnpackStoppedProtected;
      }
      buffer_.erase(buffer_.begin(), buffer_.begin() + 12);
      crypt_->ZipDecryptArray(buffer_);
    }

    const uint32_t usize = static_cast<uint32_t>(e.lngUncompressedSize);
    const int32_t last_index = usize == 0 ? -1 : static_cast<int32_t>(std::min<uint32_t>(usize - 1, INT32_MAX - 1));
    switch (e.intMethod) {
      case 0:
        break;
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
          // The entry stays as it was; the checks below report it.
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
      case 1:
      case 6:
      case 7:
      case 10:
        status = kUnpackRefused;
        [[fallthrough]];
      default:
        ++failed_count_;
        ReportEntry(e.strName, L"不支持的压缩方法");
        continue;
    }

    if (ToPath.empty()) continue;
    bool failed = false;
    if (buffer_.empty()) {
      if (e.lngCRC32 != 0) {
        OnError(L"CRC错误");
        failed = true;
      }
    } else {
      if (!crc_) crc_ = std::make_unique<cCRC32>();
      if (crc_->CalcCRC32FileEx(buffer_) != e.lngCRC32) {
        OnError(L"CRC计算失败");
        failed = true;
      }
    }
    if (buffer_.size() != usize) {
      OnError(L"解压大小错误");
      failed = true;
    }
    std::wstring written;
    auto res = basZipDiskIO::WriteEntry(e.strName, ToPath, buffer_, e.intDate, e.intTime, written);
    switch (res) {
      case basZipDiskIO::WriteResult::kWritten:
        SetWrittenPath(i, written);
        break;
      case basZipDiskIO::WriteResult::kTooLong:
        failed = true;
        ReportEntry(e.strName, L"不能解压文件，很可能是文件名太长");
        break;
      case basZipDiskIO::WriteResult::kUnsafeName:
        failed = true;
        ReportEntry(e.strName, L"文件名指向解压目录之外");
        break;
      case basZipDiskIO::WriteResult::kFailed:
        failed = true;
        ReportEntry(e.strName, L"写文件错误");
        break;
    }
    if (failed) ++failed_count_;
  }
  if (!ToPath.empty()) buffer_.clear();
  return status == kUnpackNothing ? kUnpackDone : status;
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
      PutU16(out, method);
      PutU16(out, a.time);
      PutU16(out, a.date);
      PutU32(out, static_cast<uint32_t>(a.crc));
      PutU32(out, a.csize);
      PutU32(out, a.usize);
      PutU16(out, static_cast<uint32_t>(a.name.size()));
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
    PutU16(out, method);
    PutU16(out, a.time);
    PutU16(out, a.date);
    PutU32(out, static_cast<uint32_t>(a.crc));
    PutU32(out, a.csize);
    PutU32(out, a.usize);
    PutU16(out, static_cast<uint32_t>(a.name.size()));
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

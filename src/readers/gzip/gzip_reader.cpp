/*
 * Lists a gzip file as a single entry and unpacks all its members into one output file.
 * GetContents must succeed first: it fills the fields from the header at the front and the last
 * eight bytes of the file, and the accessors and Unpack rely on them. Unpack reopens the file by
 * its path and walks it from offset 0, finding each member's data with MemberDataStart, inflating
 * it piece by piece and checking its trailer. Problems go to the progress callback, directly or
 * through OnError.
 */
#include "readers/gzip/gzip_reader.h"

#include <cstring>
#include <span>

#include "foundation/byte_view.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/disk_io.h"
#include "readers/archive/entry_name.h"
#include "readers/archive/host_systems.h"

namespace {

// Host systems from number 10 on.
const wchar_t* const kGzipHostSystems[] = {L"Tops-20", L"NTFS filesystem", L"QDos", L"Acorn Risc"};

// A zero-terminated text from the header; pos moves past the terminator.
std::wstring ReadZeroText(const os::ReadOnlyFile& f, uint64_t& pos) {
  // At the end of the file without a terminator, the text read so far is returned and pos stays at
  // the end.
  std::string bytes;
  uint8_t chunk[256];
  for (;;) {
    size_t got = f.ReadAt(pos, chunk, sizeof chunk);
    if (got == 0) break;
    size_t i = 0;
    while (i < got && chunk[i] != 0) ++i;
    bytes.append(reinterpret_cast<const char*>(chunk), i);
    pos += i;
    if (i < got) {
      ++pos;
      break;
    }
  }
  return text::FromAnsi(bytes);
}

}  // namespace

cGZip::cGZip() = default;

cGZip::~cGZip() {
  // Clears the registration made in Unpack so that no pointer to a destroyed reader remains, but
  // leaves another reader's registration alone.
  if (basZipInflate64::CurrentReader() == this) basZipInflate64::SetCurrentReader(nullptr);
}

void cGZip::OnError(const std::wstring& strMessage) {
  Progress.Raise(L"", path_, strMessage, true);
}

std::wstring cGZip::NameFromArchivePath(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/");
  std::wstring base;
  if (cut != std::wstring::npos)
    base = path.substr(cut + 1);
  else if (path.size() >= 2 && path[1] == L':')
    base = path.substr(2);
  else
    base = path;
  // Upper case serves the search only; the name is cut from base, so Data.TGZ gives Data.tar.
  std::wstring upper = text::Upper(base);
  static const struct {
    const wchar_t* ext;
    const wchar_t* add;
  } kExts[] = {{L".GZ", L""}, {L".Z", L""}, {L".TGZ", L".tar"}, {L".TAZ", L".tar"}};
  for (auto& x : kExts) {
    size_t p = upper.find(x.ext);
    if (p != std::wstring::npos) return base.substr(0, p) + x.add;
  }
  return {};
}

std::wstring cGZip::FallbackName(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/:");
  std::wstring base = cut == std::wstring::npos ? path : path.substr(cut + 1);
  size_t dot = base.rfind(L'.');
  // A dot in first place is not taken for an extension, so ".profile" is not cut down to nothing.
  if (dot != std::wstring::npos && dot > 0) base.resize(dot);
  base = basEntryName::SanitiseEntryName(base);
  return base.empty() ? L"gzip_content" : base;
}

bool cGZip::GetContents(const std::wstring& ZipName) {
  if (ZipName.empty()) return false;
  path_ = ZipName;
  // Reset before anything can fail, so a failed call leaves zero entries and Unpack refuses.
  list_read_ = false;
  member_count_ = 0;
  extra_.clear();
  name_.clear();
  comment_.clear();
  os::ReadOnlyFile f(ZipName);
  if (!f.IsOpen()) {
    OnError(kArchiveOpenFailedMessage);
    return false;
  }
  const uint64_t length = f.Size();
  uint8_t h[10];
  // 18 bytes are the fixed 10-byte header plus the 8-byte trailer; the minimum also keeps length -
  // 8 below from wrapping.
  if (f.ReadAt(0, h, sizeof h) != sizeof h || length < 18) {
    OnError(L"错误的文件头信息");
    return false;
  }
  ByteView hv(h, sizeof h);
  list_read_ = true;
  member_count_ = 1;
  cm_ = h[2] == 8 ? 8 : 99;
  flg_ = h[3];
  mtime_ = *hv.I32(4);
  xfl_ = h[8];
  os_ = h[9];
  uint64_t pos = 10;
  if (flg_ & 0x04) {
    uint8_t x[2] = {0, 0};
    f.ReadAt(pos, x, 2);
    // Little-endian: the bytes 05 01 give 261.
    uint16_t xlen = static_cast<uint16_t>(x[0] | (x[1] << 8));
    pos += 2;
    std::string extra(xlen, '\0');
    // Shrinks to what was really read when the file ends inside the field.
    extra.resize(f.ReadAt(pos, extra.data(), xlen));
    extra_ = text::FromAnsi(extra);
    pos += xlen;
  }
  // The optional fields follow one another without an index, so they must be read in this order,
  // each moving pos to the next.
  if (flg_ & 0x08) name_ = ReadZeroText(f, pos);
  if (name_.empty()) name_ = NameFromArchivePath(ZipName);
  // Also replaces a name that is present but has nothing left after sanitising, so that there is a
  // name to write under.
  if (basEntryName::SanitiseEntryName(name_).empty()) name_ = FallbackName(ZipName);
  if (flg_ & 0x10) comment_ = ReadZeroText(f, pos);
  if (flg_ & 0x02) {
    uint8_t c[2] = {0, 0};
    f.ReadAt(pos, c, 2);
    header_crc_ = static_cast<uint16_t>(c[0] | (c[1] << 8));
    pos += 2;
  }
  if (flg_ & 0x20) pos += 12;
  data_start_ = pos;
  // For a file of 100 bytes with data at 20 this is 72, the trailer taken off. It counts any
  // further members too, and is 0 when the header reaches into the trailer.
  compressed_length_ = pos + 8 <= length ? length - pos - 8 : 0;
  uint8_t t[8];
  // In a file of several members these are the last one's CRC and size, while name and time come
  // from the first.
  f.ReadAt(length - 8, t, 8);
  ByteView tv(t, 8);
  trailer_crc_ = *tv.I32(0);
  isize_ = *tv.I32(4);
  // MTIME counts seconds in universal time; 0 means no time stamp.
  if (mtime_ != 0)
    basZipDiskIO::UnixTimeToDos(static_cast<uint32_t>(mtime_), dos_date_, dos_time_);
  else
    dos_date_ = dos_time_ = 0;
  return true;
}

int16_t cGZip::Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) {
  if (member_count_ == 0) return kUnpackRefused;
  ResetWrittenPaths(member_count_);
  os::ReadOnlyFile f(path_);
  if (!f.IsOpen()) {
    OnError(kArchiveOpenFailedMessage);
    return kUnpackNothing;
  }
  basZipInflate64::SetCurrentReader(this);
  cancel_ = false;
  // Entries count from 1, so slot 0 is unused; an entry that is not selected counts as done.
  if (ZippedFile.size() < 2 || !ZippedFile[1]) return kUnpackDone;
  if (budget_ && !budget_->TakeEntry()) {
    Progress.Raise(name_, path_, kBudgetSpentMessage, true);
    return kUnpackStoppedBudget;
  }
  basZipDiskIO::cUnpackOutput output(ToPath, budget_, memory_);
  std::wstring note;
  // The trailer's size (of the last member, modulo 2^32) is what the file states.
  switch (output.Begin(name_, 1, note, static_cast<uint32_t>(isize_))) {
    case basZipDiskIO::WriteResult::kWritten:
      break;
    case basZipDiskIO::WriteResult::kTooLong:
      Progress.Raise(name_, path_, L"不能解压文件，很可能是文件名太长", true);
      return kUnpackDone;
    default:
      Progress.Raise(name_, path_, L"写文件错误", true);
      return kUnpackDone;
  }
  if (!note.empty()) Progress.Raise(name_, path_, note, false);

  // Every member in turn, each decoded to its own end; the trailer of each is
  // a check of what came out, never a limit on it. What follows the last
  // member that is no member is ignored, as gzip -d does.
  // The file is read piece by piece: neither a member's compressed bytes
  // nor what they decode to are held whole.
  uint64_t pos = 0;
  while (!cancel_) {
    // Each member asks again (a time limit, a cancel): a file of countless
    // tiny members is cut between them, not only once it is through.
    if (budget_ && !budget_->TakeBytes(0)) break;
    auto start = MemberDataStart(f, pos);
    if (!start) {
      // Only a missing first member is an error; later on it just means that the members have
      // ended.
      if (pos == 0) OnError(L"错误的文件头信息");
      break;
    }
    // The trailer covers one member, while the output file runs on across all of them, so the
    // check starts afresh here.
    output.ResetCheck();
    auto sink = [&](const uint8_t* p, size_t n) { return output.Write(p, n); };
    // The source keeps its own offset, which may run past the member's end because input is read
    // in blocks. The trailer is therefore found from r.consumed: data at 20 with 500 bytes
    // consumed puts it at 520 and the next member at 528.
    uint64_t at = *start;
    auto source = [&](uint8_t* buf, size_t room) {
      const size_t n = f.ReadAt(at, buf, room);
      at += n;
      return n;
    };
    auto r = basZipInflate64::InflateFrom(source, false, sink);
    if (!r.complete) break;
    const int32_t crc = output.Crc();
    const uint64_t produced = output.Produced();
    uint64_t trailer = *start + r.consumed;
    uint8_t tail[8];
    // The view is only as long as the bytes read, so a cut-off trailer shows up as missing values.
    ByteView all(tail, f.ReadAt(trailer, tail, sizeof tail));
    auto member_crc = all.I32(0);
    auto member_size = all.U32(4);
    if (!member_crc || !member_size) {
      OnError(L"不正常的文件结束");
      break;
    }
    // A mismatch is reported but does not stop the loop; the members after it are still decoded.
    if (*member_crc != crc) OnError(produced == 0 ? L"CRC错误" : L"CRC计算失败");
    // The trailer holds the size modulo 2^32, hence the cast: 4294967301 bytes are compared as 5.
    if (*member_size != static_cast<uint32_t>(produced)) OnError(L"解压大小错误");
    pos = trailer + 8;
  }
  if (output.WriteFailed()) Progress.Raise(name_, path_, L"写文件错误", true);
  const bool spent = output.BudgetSpent();
  // Reached on every way out of the loop, so what was written before a damaged member, a cancel or
  // a spent budget is finished too.
  bool go_on = EntryDone(1, output.Finish(dos_date_, dos_time_));
  if (spent) {
    Progress.Raise(name_, path_, kBudgetSpentMessage, true);
    return kUnpackStoppedBudget;
  }
  return go_on ? kUnpackDone : kUnpackStoppedBudget;
}

// Walks the header without keeping any of it, using the same field order as GetContents. No value
// means that the bytes at pos are no complete deflate member header.
std::optional<uint64_t> cGZip::MemberDataStart(const os::ReadOnlyFile& f, uint64_t pos) {
  uint8_t h[10];
  if (f.ReadAt(pos, h, sizeof h) != sizeof h) return std::nullopt;
  if (h[0] != 0x1F || h[1] != 0x8B || h[2] != 8) return std::nullopt;
  const uint8_t flg = h[3];
  uint64_t p = pos + 10;
  if (flg & 0x04) {
    uint8_t x[2];
    if (f.ReadAt(p, x, 2) != 2) return std::nullopt;
    // The length is not checked here; a jump past the end is caught by the next read or by the
    // size test at the end.
    p += 2 + (x[0] | (x[1] << 8));
  }
  for (uint8_t bit : {uint8_t{0x08}, uint8_t{0x10}}) {
    if (!(flg & bit)) continue;
    // A name or comment runs to its NUL; one without is no member.
    uint8_t chunk[256];
    for (;;) {
      const size_t got = f.ReadAt(p, chunk, sizeof chunk);
      if (got == 0) return std::nullopt;
      const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(chunk, 0, got));
      if (nul) {
        p += static_cast<uint64_t>(nul - chunk) + 1;
        break;
      }
      // No NUL in this chunk, so the search goes on right behind it.
      p += got;
    }
  }
  if (flg & 0x02) p += 2;
  if (p > f.Size()) return std::nullopt;
  return p;
}

// Like the accessors below that ask Has, gives an empty value for a number other than 1 or before
// a successful GetContents.
std::wstring cGZip::FileName(int32_t FileNum) const { return Has(FileNum) ? name_ : L""; }
std::wstring cGZip::CommentsFile(int32_t FileNum) const { return Has(FileNum) ? comment_ : L""; }
std::wstring cGZip::Method(int32_t FileNum) const {
  if (!Has(FileNum)) return {};
  return cm_ == 8 ? L"Deflate" : L"Unknown";
}
int32_t cGZip::CRC32(int32_t FileNum) const { return Has(FileNum) ? trailer_crc_ : 0; }
int32_t cGZip::Compressed_Size(int32_t FileNum) const {
  // The length is 64-bit, so it is capped instead of wrapping to a negative number.
  return Has(FileNum) ? static_cast<int32_t>(std::min<uint64_t>(compressed_length_, INT32_MAX)) : 0;
}
int32_t cGZip::UnCompressed_Size(int32_t FileNum) const { return Has(FileNum) ? isize_ : 0; }
double cGZip::FileDateTime(int32_t FileNum) const {
  return Has(FileNum) ? basZipDiskIO::DosDateTimeToDate(dos_date_, dos_time_) : 0.0;
}
std::wstring cGZip::SystemMadeBy(int32_t) const {
  return basZipDiskIO::HostSystemName(os_, kGzipHostSystems);
}

#include "readers/tar/tar_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/disk_io.h"

namespace {

constexpr uint64_t kBlock = 512;
// Long-name and pax records larger than this are not names; they are skipped.
constexpr int64_t kMaxMetaRecord = 1 << 20;
// Entries are copied in pieces this large.
constexpr uint64_t kCopyChunk = uint64_t{1} << 20;

bool IsLinkOrSpecial(char type) {
  return type == '1' || type == '2' || type == '3' || type == '4' || type == '6';
}

std::string FieldText(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// What a pax record set says about the next entry.
struct PaxValues {
  std::string path;
  int64_t size = -1;
  int64_t sparse_major = -1;
  std::string sparse_name;
  int64_t sparse_real_size = -1;
  bool sparse_map_given = false;
  std::vector<std::pair<uint64_t, uint64_t>> regions;
  int64_t pending_offset = -1;  // a GNU.sparse.offset waiting for its numbytes
  bool unreadable = false;
};

// A decimal number of at most 18 digits, or -1.
int64_t Decimal(std::string_view v) {
  if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  int64_t n = 0;
  for (char c : v) n = n * 10 + (c - '0');
  return n;
}

// Sparse regions kept at most for one entry (16 MiB of map).
constexpr size_t kMaxRegions = 1 << 20;

void PaxRecord(std::string_view kv, PaxValues& v) {
  const size_t eq = kv.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = kv.substr(0, eq), value = kv.substr(eq + 1);
  if (key == "path") {
    v.path = value;
  } else if (key == "size") {
    if (Decimal(value) >= 0) v.size = Decimal(value);
  } else if (key == "GNU.sparse.major") {
    v.sparse_major = Decimal(value);
  } else if (key == "GNU.sparse.name") {
    v.sparse_name = value;
  } else if (key == "GNU.sparse.realsize" || key == "GNU.sparse.size") {
    v.sparse_real_size = Decimal(value);
  } else if (key == "GNU.sparse.map") {
    // Version 0.1: "offset,length,offset,length...".
    v.sparse_map_given = true;
    v.regions.clear();
    int64_t first = -1;
    size_t at = 0;
    while (at <= value.size()) {
      size_t comma = std::min(value.find(',', at), value.size());
      const int64_t n = Decimal(value.substr(at, comma - at));
      if (n < 0 || v.regions.size() >= kMaxRegions) {
        v.unreadable = true;
        return;
      }
      if (first < 0) {
        first = n;
      } else {
        v.regions.emplace_back(first, n);
        first = -1;
      }
      at = comma + 1;
    }
    if (first >= 0) v.unreadable = true;
  } else if (key == "GNU.sparse.offset") {
    // Version 0.0: an offset and a length record per region.
    v.sparse_map_given = true;
    v.pending_offset = Decimal(value);
  } else if (key == "GNU.sparse.numbytes") {
    const int64_t n = Decimal(value);
    if (v.pending_offset < 0 || n < 0 || v.regions.size() >= kMaxRegions) {
      v.unreadable = true;
      return;
    }
    v.regions.emplace_back(v.pending_offset, n);
    v.pending_offset = -1;
  }
}

// Reads a pax record set ("<len> key=value\n" ...) of `size` bytes at `at`
// through a bounded window, so a set of any size costs bounded memory and
// one pass; a single record longer than kMaxMetaRecord is passed over (no
// name or number is that long). A set that breaks off is unreadable.
void ReadPax(const os::ReadOnlyFile& f, uint64_t at, uint64_t size, PaxValues& v) {
  const uint64_t end = at + std::min<uint64_t>(size, f.Size() > at ? f.Size() - at : 0);
  if (end - at < size) v.unreadable = true;
  std::string win;
  uint64_t win_at = at;
  auto ensure = [&](uint64_t from, uint64_t n) {
    if (from >= win_at && from + n <= win_at + win.size()) return true;
    win_at = from;
    win.resize(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(n, kMaxMetaRecord), end - from)));
    win.resize(f.ReadAt(from, win.data(), win.size()));
    return from + n <= win_at + win.size();
  };
  uint64_t pos = at;
  while (pos < end) {
    if (!ensure(pos, std::min<uint64_t>(24, end - pos))) break;
    const std::string_view head(win.data() + (pos - win_at),
                                static_cast<size_t>(std::min<uint64_t>(24, end - pos)));
    const size_t sp = head.find(' ');
    const int64_t len = sp == std::string_view::npos ? -1 : Decimal(head.substr(0, sp));
    if (len <= static_cast<int64_t>(sp) || static_cast<uint64_t>(len) > end - pos) {
      // Trailing NUL padding ends a set quietly; anything else is damage.
      if (head.find_first_not_of('\0') != std::string_view::npos) v.unreadable = true;
      break;
    }
    if (len <= kMaxMetaRecord && ensure(pos, static_cast<uint64_t>(len))) {
      std::string_view kv(win.data() + (pos - win_at) + sp + 1,
                          static_cast<size_t>(len) - sp - 1);
      if (!kv.empty() && kv.back() == '\n') kv.remove_suffix(1);
      PaxRecord(kv, v);
    }
    pos += static_cast<uint64_t>(len);
  }
}

// Old GNU sparse entries ('S') may be followed by extension headers listing
// more regions; their data comes after them.
uint64_t SparseExtensionBlocks(const os::ReadOnlyFile& f, const uint8_t* header, uint64_t pos) {
  uint64_t blocks = 0;
  bool more = header[482] != 0;
  while (more) {
    uint8_t ext[kBlock] = {};
    if (f.ReadAt(pos + (blocks + 1) * kBlock, ext, kBlock) != kBlock) break;
    ++blocks;
    more = ext[504] != 0;
  }
  return blocks;
}

// The map in front of a GNU sparse 1.0 entry's data: decimal lines (the
// region count, then offset and length of each), padded to a whole block.
// Answers the offset of the first data byte, or nothing when the map is not
// one (no line end within 20 digits, more regions than kept, past the entry).
std::optional<uint64_t> ReadSparseMap(const os::ReadOnlyFile& f, uint64_t data, uint64_t size,
                                      std::vector<std::pair<uint64_t, uint64_t>>& regions) {
  regions.clear();
  std::string buf;
  uint64_t buf_at = data, pos = data;
  const uint64_t end = data + size;
  auto number = [&]() -> int64_t {
    std::string digits;
    for (;;) {
      if (pos >= end) return -1;
      if (pos >= buf_at + buf.size()) {
        buf_at = pos;
        buf.resize(static_cast<size_t>(std::min<uint64_t>(kBlock * 8, end - pos)));
        buf.resize(f.ReadAt(pos, buf.data(), buf.size()));
        if (buf.empty()) return -1;
      }
      const char c = buf[static_cast<size_t>(pos - buf_at)];
      ++pos;
      if (c == '\n') return Decimal(digits);
      if (digits.size() > 18) return -1;
      digits.push_back(c);
    }
  };
  const int64_t count = number();
  if (count < 0 || static_cast<uint64_t>(count) > kMaxRegions) return std::nullopt;
  for (int64_t k = 0; k < count; ++k) {
    const int64_t offset = number(), length = number();
    if (offset < 0 || length < 0) return std::nullopt;
    regions.emplace_back(offset, length);
  }
  const uint64_t start = data + (pos - data + kBlock - 1) / kBlock * kBlock;
  if (start > end) return std::nullopt;
  return start;
}

}  // namespace

int64_t cTar::ParseNumber(const uint8_t* field, size_t length) {
  if (length > 0 && (field[0] & 0x80)) {
    // GNU base-256: big-endian, first byte's top bit marks it; negatives read as 0.
    if (field[0] & 0x40) return 0;
    uint64_t v = field[0] & 0x3F;
    for (size_t i = 1; i < length; ++i) {
      if (v > (UINT64_C(1) << 55)) return INT64_MAX;
      v = (v << 8) | field[i];
    }
    return v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
  }
  int64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = field[i];
    if (c == 0 || c == ' ') continue;
    int digit = (c >= '0' && c <= '9') ? c - '0' : 0;
    if (v > (INT64_MAX >> 3)) return INT64_MAX;
    v = v * 8 + digit;
  }
  return v;
}

bool cTar::GetContents(const std::wstring& ZipName) {
  path_ = ZipName;
  list_read_ = false;
  entries_.clear();
  os::ReadOnlyFile f(ZipName);
  if (!f.IsOpen()) {
    Progress.Raise(L"", path_, kArchiveOpenFailedMessage, true);
    return false;
  }
  const uint64_t length = f.Size();
  uint64_t pos = 0;
  std::string long_name;  // from a GNU "L" or pax "x" record, for the next entry
  int64_t pax_size = -1;  // from a pax "x" record, for the next entry
  PaxValues pax;          // the rest of that record, for the next entry
  bool have_pax = false;
  while (pos < length) {
    uint8_t h[kBlock] = {};
    f.ReadAt(pos, h, kBlock);  // past the end reads as NUL bytes
    std::string name = FieldText(h, 100);
    if (name.empty()) break;
    char type = static_cast<char>(h[156]);
    int64_t size = ParseNumber(h + 124, 12);
    if (pax_size >= 0 && type != 'L' && type != 'x' && type != 'K' && type != 'g') {
      // The pax size stands for the header's, which may be 0 or wrong.
      size = pax_size;
      pax_size = -1;
    }
    uint64_t data = pos + kBlock;
    if (type == 'S') data += SparseExtensionBlocks(f, h, pos) * kBlock;
    uint64_t blocks = static_cast<uint64_t>(size) / kBlock + (size % kBlock ? 1 : 0);
    // Skipping beyond the end ends the walk at the next read.
    uint64_t next = blocks > (UINT64_MAX - data) / kBlock ? UINT64_MAX : data + blocks * kBlock;

    if (type == 'L') {
      if (size > 0 && size <= kMaxMetaRecord) {
        std::string rec(
            static_cast<size_t>(std::min<uint64_t>(size, length - std::min(data, length))), '\0');
        rec.resize(f.ReadAt(data, rec.data(), rec.size()));
        long_name = FieldText(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
      }
      pos = next;
      continue;
    }
    if (type == 'x') {
      // Read whatever its length: the size it carries places the next header.
      pax = PaxValues{};
      ReadPax(f, data, static_cast<uint64_t>(size), pax);
      pax_size = pax.size;
      if (!pax.path.empty()) long_name = text::ToAnsi(text::FromUtf8(pax.path));
      if (!pax.sparse_name.empty() && (pax.sparse_major >= 0 || pax.sparse_map_given))
        long_name = text::ToAnsi(text::FromUtf8(pax.sparse_name));
      have_pax = true;
      pos = next;
      continue;
    }
    if (type == 'K' || type == 'g') {
      pos = next;
      continue;
    }

    TarEntryRecord e;
    std::string full = name;
    if (!long_name.empty()) {
      full = long_name;
    } else if (std::memcmp(h + 257, "ustar", 5) == 0) {
      std::string prefix = FieldText(h + 345, 155);
      if (!prefix.empty()) full = prefix + "/" + name;
    }
    long_name.clear();
    e.strName = text::FromAnsi(full);
    e.lngModified = ParseNumber(h + 136, 12);
    basZipDiskIO::UnixTimeToDos(e.lngModified, e.intDosDate, e.intDosTime);
    e.lngChecksum = static_cast<int32_t>(std::min<int64_t>(ParseNumber(h + 148, 8), INT32_MAX));
    e.chType = type == 0 ? '0' : type;
    e.lngSize = size;
    e.lngDataPosition = data;
    // Links and special files carry no content of their own.
    if (IsLinkOrSpecial(e.chType)) {
      e.lngSize = 0;
      next = data;
    }
    if (e.chType == '5' && !e.strName.empty() && e.strName.back() != L'/') e.strName += L'/';
    if (have_pax) {
      if (pax.sparse_major == 1) {
        e.sparse = TarEntryRecord::Sparse::kMapInData;
      } else if (pax.sparse_map_given) {
        e.sparse = TarEntryRecord::Sparse::kPaxMap;
        e.regions = std::move(pax.regions);
      }
      if (e.sparse != TarEntryRecord::Sparse::kNone) {
        e.lngRealSize = pax.sparse_real_size;
        if (e.lngRealSize < 0 || pax.pending_offset >= 0) e.blnUnreadable = true;
      }
      // A set that breaks off may have lost the size: the entry is not trusted.
      if (pax.unreadable) e.blnUnreadable = true;
      have_pax = false;
    }
    entries_.push_back(std::move(e));
    pos = next;
  }
  list_read_ = !entries_.empty();
  return true;
}

bool cTar::IsHeader(const uint8_t* h, size_t available) {
  if (!h || available < kBlock || h[0] == 0) return false;
  // The checksum field holds octal digits (ended by a NUL or a blank).
  if (h[148] < '0' || h[148] > '7') {
    size_t i = 148;
    while (i < 156 && h[i] == ' ') ++i;
    if (i == 156 || h[i] < '0' || h[i] > '7') return false;
  }
  const int64_t stored = ParseNumber(h + 148, 8);
  // Writers sum the bytes as unsigned; some old ones as signed. The field
  // itself counts as eight blanks.
  int64_t sum = 0, signed_sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    const bool field = i >= 148 && i < 156;
    const uint8_t b = field ? ' ' : h[i];
    sum += b;
    signed_sum += static_cast<int8_t>(b);
  }
  return stored == sum || stored == signed_sum;
}

namespace {

// Appends n zero bytes (a hole of a sparse file); false when refused.
bool WriteZeros(basZipDiskIO::cUnpackOutput& output, uint64_t n) {
  static const std::vector<uint8_t> zeros(64 * 1024, 0);
  while (n > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, zeros.size()));
    if (!output.Write(zeros.data(), piece)) return false;
    n -= piece;
  }
  return true;
}

}  // namespace

int16_t cTar::Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) {
  const int32_t count = FileCount();
  os::ReadOnlyFile f;
  if (auto ended = StartUnpack(ZippedFile, count, path_, f)) return *ended;
  basZipDiskIO::cUnpackOutput output(ToPath, budget_, memory_);
  std::vector<uint8_t> chunk;
  std::vector<std::pair<uint64_t, uint64_t>> regions;
  for (int32_t i = 1; i <= count; ++i) {
    if (cancel_) break;
    if (!ZippedFile[static_cast<size_t>(i)]) continue;
    const TarEntryRecord& e = entries_[static_cast<size_t>(i) - 1];
    if (budget_ && !budget_->TakeEntry()) {
      Progress.Raise(e.strName, path_, kBudgetSpentMessage, true);
      return kUnpackStoppedBudget;
    }
    std::wstring written;
    if (IsDir(i)) {
      auto res = output.Folder(e.strName, written);
      if (res == basZipDiskIO::WriteResult::kWritten) {
        SetWrittenPath(i, written);
      } else {
        std::wstring shown = ToPath;
        if (!shown.empty() && shown.back() != L'\\' && shown.back() != L'/') shown += L'\\';
        Progress.Raise(L"", path_, L"解压到目录" + shown + e.strName + L"错误", true);
      }
      continue;
    }
    // Links and special files carry no content; every other type, types
    // this reader does not know included, is read as plain data, as GNU
    // tar extracts them.
    if (IsLinkOrSpecial(e.chType)) {
      Progress.Raise(e.strName, path_, L"不支持的文件类型", true);
      continue;
    }
    const uint64_t available = e.lngDataPosition < f.Size() ? f.Size() - e.lngDataPosition : 0;
    // Only the bytes that exist are copied, whatever the header claims.
    uint64_t data = e.lngDataPosition;
    uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(e.lngSize), available);
    regions = e.regions;
    bool readable = !e.blnUnreadable;
    if (readable && e.sparse == TarEntryRecord::Sparse::kMapInData) {
      auto start = ReadSparseMap(f, data, want, regions);
      readable = start.has_value();
      if (start) {
        want -= *start - data;
        data = *start;
      }
    }
    if (readable && e.sparse != TarEntryRecord::Sparse::kNone) {
      // Regions in order, inside the real size, stored within the entry.
      uint64_t filled = 0, stored = 0;
      const uint64_t real = static_cast<uint64_t>(e.lngRealSize);
      for (const auto& [offset, length] : regions) {
        if (offset < filled || offset > real || length > real - offset ||
            length > want - stored) {
          readable = false;
          break;
        }
        filled = offset + length;
        stored += length;
      }
    }
    if (!readable) {
      // Refused, not written with a wrong size: the caller says it is unread.
      Progress.Raise(e.strName, path_, L"错误的文件头信息", true);
      continue;
    }
    std::wstring note;
    auto res = output.Begin(e.strName, i, note,
                            static_cast<uint64_t>(std::max<int64_t>(e.lngSize, 0)));
    if (res != basZipDiskIO::WriteResult::kWritten) {
      Progress.Raise(e.strName, path_,
                     res == basZipDiskIO::WriteResult::kTooLong
                         ? L"不能解压文件，很可能是文件名太长"
                         : L"写文件错误",
                     true);
      continue;
    }
    if (!note.empty()) Progress.Raise(e.strName, path_, note, false);
    bool refused = false;
    // Copies n bytes of the archive from `from`; answers the count copied.
    auto copy = [&](uint64_t from, uint64_t n) -> uint64_t {
      chunk.resize(static_cast<size_t>(std::clamp<uint64_t>(n, 1, kCopyChunk)));
      uint64_t done = 0;
      while (done < n && !refused) {
        size_t got = f.ReadAt(from + done, chunk.data(),
                              static_cast<size_t>(std::min<uint64_t>(chunk.size(), n - done)));
        if (got == 0) break;
        if (!output.Write(chunk.data(), got)) refused = true;
        else done += got;
      }
      return done;
    };
    if (e.sparse == TarEntryRecord::Sparse::kNone) {
      const uint64_t done = copy(data, want);
      if (!refused && static_cast<int64_t>(done) != e.lngSize)
        Progress.Raise(e.strName, path_, L"错误的解压大小", true);
    } else {
      // The regions are stored one after the other; the holes between them
      // read as zeros, up to the file's real size.
      uint64_t at = data, filled = 0;
      for (const auto& [offset, length] : regions) {
        if (!WriteZeros(output, offset - filled) || copy(at, length) != length) {
          refused = true;
          break;
        }
        at += length;
        filled = offset + length;
      }
      if (!refused && !WriteZeros(output, static_cast<uint64_t>(e.lngRealSize) - filled))
        refused = true;
    }
    if (refused && !output.BudgetSpent()) Progress.Raise(e.strName, path_, L"写文件错误", true);
    bool go_on = EntryDone(i, output.Finish(e.intDosDate, e.intDosTime));
    if (output.BudgetSpent()) {
      Progress.Raise(e.strName, path_, kBudgetSpentMessage, true);
      return kUnpackStoppedBudget;
    }
    if (!go_on) return kUnpackStoppedBudget;
  }
  return kUnpackDone;
}

const TarEntryRecord* cTar::Entry(int32_t FileNum) const {
  if (!list_read_ || FileNum < 1 || FileNum > FileCount()) return nullptr;
  return &entries_[static_cast<size_t>(FileNum) - 1];
}
std::wstring cTar::FileName(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? e->strName : std::wstring();
}
std::wstring cTar::CommentsFile(int32_t FileNum) const {
  return Entry(FileNum) ? L"Not Supported" : L"";
}
bool cTar::IsDir(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e && e->lngSize == 0 && !e->strName.empty() && e->strName.back() == L'/';
}
std::wstring cTar::Method(int32_t FileNum) const { return Entry(FileNum) ? L"Stored" : L""; }
int32_t cTar::Compressed_Size(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? static_cast<int32_t>(std::min<int64_t>(e->lngSize, INT32_MAX)) : 0;
}
double cTar::FileDateTime(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? basZipDiskIO::DosDateTimeToDate(e->intDosDate, e->intDosTime) : 0.0;
}

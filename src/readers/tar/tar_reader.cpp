#include "readers/tar/tar_reader.h"

#include <algorithm>
#include <cstring>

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

// "path" and "size" from a pax record set ("<len> key=value\n" ...); each
// left alone when absent.
void PaxRecords(const std::string& records, std::string& found, int64_t& size) {
  size_t pos = 0;
  while (pos < records.size()) {
    size_t sp = records.find(' ', pos);
    if (sp == std::string::npos) break;
    size_t len = 0;
    for (size_t i = pos; i < sp; ++i) {
      if (records[i] < '0' || records[i] > '9') return;
      len = len * 10 + static_cast<size_t>(records[i] - '0');
      if (len > records.size()) return;
    }
    if (len == 0 || pos + len > records.size()) break;
    std::string kv = records.substr(sp + 1, pos + len - sp - 1);
    if (!kv.empty() && kv.back() == '\n') kv.pop_back();
    if (kv.starts_with("path=")) found = kv.substr(5);
    if (kv.starts_with("size=") && kv.size() > 5 && kv.size() <= 5 + 18 &&
        kv.find_first_not_of("0123456789", 5) == std::string::npos)
      size = std::stoll(kv.substr(5));
    pos += len;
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

    if (type == 'L' || type == 'x') {
      if (size > 0 && size <= kMaxMetaRecord) {
        std::string rec(
            static_cast<size_t>(std::min<uint64_t>(size, length - std::min(data, length))), '\0');
        rec.resize(f.ReadAt(data, rec.data(), rec.size()));
        if (type == 'L') {
          long_name = FieldText(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
        } else {
          std::string p;
          PaxRecords(rec, p, pax_size);
          if (!p.empty()) long_name = text::ToAnsi(text::FromUtf8(p));
        }
      }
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

int16_t cTar::Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) {
  const int32_t count = FileCount();
  os::ReadOnlyFile f;
  if (auto ended = StartUnpack(ZippedFile, count, path_, f)) return *ended;
  basZipDiskIO::cUnpackOutput output(ToPath, budget_, memory_);
  std::vector<uint8_t> chunk;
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
    // Links and special files carry no content; every other type, GNU sparse
    // and types this reader does not know included, is read as plain data, as
    // GNU tar extracts them.
    if (IsLinkOrSpecial(e.chType)) {
      Progress.Raise(e.strName, path_, L"不支持的文件类型", true);
      continue;
    }
    std::wstring note;
    auto res = output.Begin(e.strName, i, note);
    if (res != basZipDiskIO::WriteResult::kWritten) {
      Progress.Raise(e.strName, path_,
                     res == basZipDiskIO::WriteResult::kTooLong
                         ? L"不能解压文件，很可能是文件名太长"
                         : L"写文件错误",
                     true);
      continue;
    }
    if (!note.empty()) Progress.Raise(e.strName, path_, note, false);
    // Only the bytes that exist are copied, whatever the header claims.
    uint64_t available = e.lngDataPosition < f.Size() ? f.Size() - e.lngDataPosition : 0;
    uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(e.lngSize), available);
    chunk.resize(static_cast<size_t>(std::min<uint64_t>(want, kCopyChunk)));
    uint64_t done = 0;
    bool refused = false;
    while (done < want) {
      size_t n = f.ReadAt(e.lngDataPosition + done, chunk.data(),
                          static_cast<size_t>(std::min<uint64_t>(chunk.size(), want - done)));
      if (n == 0) break;
      if (!output.Write(chunk.data(), n)) {
        refused = true;
        break;
      }
      done += n;
    }
    if (refused && !output.BudgetSpent()) Progress.Raise(e.strName, path_, L"写文件错误", true);
    if (!refused && static_cast<int64_t>(done) != e.lngSize)
      Progress.Raise(e.strName, path_, L"错误的解压大小", true);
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

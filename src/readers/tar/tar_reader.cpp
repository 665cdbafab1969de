#include "readers/tar/tar_reader.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <thread>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/disk_io.h"

namespace {

constexpr uint64_t kBlock = 512;
// Long-name and pax records larger than this are not names; they are skipped.
constexpr int64_t kMaxMetaRecord = 1 << 20;

std::string FieldText(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// "path" from a pax record set ("<len> key=value\n" ...); empty when absent.
std::string PaxPath(const std::string& records) {
  size_t pos = 0;
  std::string found;
  while (pos < records.size()) {
    size_t sp = records.find(' ', pos);
    if (sp == std::string::npos) break;
    size_t len = 0;
    for (size_t i = pos; i < sp; ++i) {
      if (records[i] < '0' || records[i] > '9') return found;
      len = len * 10 + static_cast<size_t>(records[i] - '0');
      if (len > records.size()) return found;
    }
    if (len == 0 || pos + len > records.size()) break;
    std::string kv = records.substr(sp + 1, pos + len - sp - 1);
    if (!kv.empty() && kv.back() == '\n') kv.pop_back();
    if (kv.starts_with("path=")) found = kv.substr(5);
    pos += len;
  }
  return found;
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
    Progress.Raise(L"", path_, L"无法打开压缩文件", true);
    return false;
  }
  const uint64_t length = f.Size();
  uint64_t pos = 0;
  std::string long_name;  // from a GNU "L" or pax "x" record, for the next entry
  while (pos < length) {
    uint8_t h[kBlock] = {};
    f.ReadAt(pos, h, kBlock);  // past the end reads as NUL bytes
    std::string name = FieldText(h, 100);
    if (name.empty()) break;
    int64_t size = ParseNumber(h + 124, 12);
    char type = static_cast<char>(h[156]);
    uint64_t data = pos + kBlock;
    uint64_t blocks = static_cast<uint64_t>(size) / kBlock + (size % kBlock ? 1 : 0);
    // Skipping beyond the end ends the walk at the next read.
    uint64_t next = blocks > (UINT64_MAX - data) / kBlock ? UINT64_MAX : data + blocks * kBlock;

    if (type == 'L' || type == 'x') {
      if (size > 0 && size <= kMaxMetaRecord) {
        std::string rec(static_cast<size_t>(std::min<uint64_t>(size, length - std::min(data, length))), '\0');
        rec.resize(f.ReadAt(data, rec.data(), rec.size()));
        if (type == 'L') {
          long_name = FieldText(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
        } else {
          std::string p = PaxPath(rec);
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
    if (e.chType == '1' || e.chType == '2' || e.chType == '3' || e.chType == '4' ||
        e.chType == '6') {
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

int16_t cTar::Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) {
  const int32_t count = FileCount();
  if (count == 0 || ZippedFile.size() != static_cast<size_t>(count) + 1) return kUnpackRefused;
  ResetWrittenPaths(count);
  cancel_ = false;
  os::ReadOnlyFile f(path_);
  if (!f.IsOpen()) {
    Progress.Raise(L"", path_, L"无法打开压缩文件", true);
    return kUnpackNothing;
  }
  for (int32_t i = 1; i <= count; ++i) {
    if (cancel_) break;
    if (!ZippedFile[static_cast<size_t>(i)]) continue;
    const TarEntryRecord& e = entries_[static_cast<size_t>(i) - 1];
    std::wstring written;
    if (IsDir(i)) {
      auto res = basZipDiskIO::MakeEntryFolder(e.strName, ToPath, written);
      if (res == basZipDiskIO::WriteResult::kWritten) {
        SetWrittenPath(i, written);
      } else {
        std::wstring shown = ToPath;
        if (!shown.empty() && shown.back() != L'\\' && shown.back() != L'/') shown += L'\\';
        Progress.Raise(L"", path_, L"解压到目录" + shown + e.strName + L"错误", true);
      }
      continue;
    }
    if (e.chType != '0' && e.chType != '7') {
      Progress.Raise(e.strName, path_, L"不支持的文件类型", true);
      continue;
    }
    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Only the bytes that exist are copied, whatever the header claims.
    uint64_t available = e.lngDataPosition < f.Size() ? f.Size() - e.lngDataPosition : 0;
    std::vector<uint8_t> buffer(
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(e.lngSize), available)));
    buffer.resize(f.ReadAt(e.lngDataPosition, buffer.data(), buffer.size()));
    if (static_cast<int64_t>(buffer.size()) != e.lngSize)
      Progress.Raise(e.strName, path_, L"错误的解压大小", true);
    auto res = basZipDiskIO::WriteEntry(e.strName, ToPath, buffer, e.intDosDate, e.intDosTime,
                                        written);
    if (res == basZipDiskIO::WriteResult::kWritten)
      SetWrittenPath(i, written);
    else if (res == basZipDiskIO::WriteResult::kUnsafeName)
      Progress.Raise(e.strName, path_, L"文件名指向解压目录之外", true);
    else
      Progress.Raise(e.strName, path_, L"写文件错误", true);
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

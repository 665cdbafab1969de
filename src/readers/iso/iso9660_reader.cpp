/*
 * Recognises an ISO 9660 image by its volume descriptor, lists its files and copies them out one
 * at a time. ReadISO fills the object's state along two independent routes: ParsePathTable builds
 * directories_ for the directory queries, while WalkDirectory follows the directory records from
 * the root and builds files_. Each files_ entry packs path, extent and size into one string, which
 * ParseFile takes apart again for GetFileSize and ExtractFile. ExtractFile reopens the image
 * through current_iso_, so ReadISO has to succeed first and the image must still be at that path.
 */
#include "readers/iso/iso9660_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "foundation/byte_view.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"

namespace {

// Sixteen sectors of 2048 bytes come before the first volume descriptor: 16 * 2048 = 32768.
constexpr uint64_t kDescriptorOffset = 32768;

std::wstring Trimmed(const std::wstring& s) {
  size_t a = s.find_first_not_of(L' ');
  if (a == std::wstring::npos) return L"";
  size_t b = s.find_last_not_of(L' ');
  return s.substr(a, b - a + 1);
}

// Descriptor text fields have a fixed width and are padded with blanks, so the padding is trimmed
// off here.
std::wstring Field(ByteView pvd, size_t offset, size_t length) {
  std::string bytes = pvd.Str(offset, length);
  return Trimmed(text::FromAnsi(bytes));
}

// "dd,mm,yyyy hh:mm:ss" from the 17-byte descriptor date (digits as written).
std::wstring DateField(ByteView pvd, size_t offset) {
  std::wstring d = text::FromAnsi(pvd.Str(offset, 14));
  // A field cut short by a truncated descriptor is filled with zeros, as substr throws when its
  // start lies past the end. "20240131120000" becomes "31,01,2024 12:00:00".
  d.resize(14, L'0');
  return d.substr(6, 2) + L"," + d.substr(4, 2) + L"," + d.substr(0, 4) + L" " + d.substr(8, 2) +
         L":" + d.substr(10, 2) + L":" + d.substr(12, 2);
}

// The result may be shorter than count sectors, or empty when the start lies past the end of the
// image, so callers go by the size of the returned vector.
std::vector<uint8_t> ReadSectors(const os::ReadOnlyFile& file, uint64_t sector, uint64_t count) {
  std::vector<uint8_t> out;
  uint64_t offset = sector * cISO9660Reader::kSectorSize;
  if (offset >= file.Size()) return out;
  // Claimed lengths are clamped to the image.
  uint64_t want = std::min<uint64_t>(count * cISO9660Reader::kSectorSize, file.Size() - offset);
  out.resize(static_cast<size_t>(want));
  // The second resize drops the bytes that ReadAt did not deliver.
  out.resize(file.ReadAt(offset, out.data(), out.size()));
  return out;
}

// Directory of a path: the path with a trailing "\" less its last component.
std::wstring ParentOf(std::wstring path) {
  // The added separator lets files and directories share one rule: "\A\B.TXT" and "\A\B\" both
  // give "\A\". The root is its own parent, and an empty path gives the root.
  if (path.empty() || path.back() != L'\\') path += L'\\';
  if (path == L"\\") return path;
  size_t cut = path.find_last_of(L'\\', path.size() - 2);
  return cut == std::wstring::npos ? std::wstring(L"\\") : path.substr(0, cut + 1);
}

// The path is the text before the first NUL; the empty placeholder entry gives an empty path.
std::wstring EntryPath(const std::wstring& entry) { return entry.substr(0, entry.find(L'\0')); }

}  // namespace

// State of one ReadISO call, handed by reference through the whole recursion so that visited and
// claimed hold across the tree and not just along one branch.
struct cISO9660Reader::Walk {
  os::ReadOnlyFile file;
  // Start sectors of the directories met so far.
  std::set<uint32_t> visited;
  // Sectors already read as some directory's records: directories never
  // share sectors on a real disc, so each is read once, however many
  // directories claim to run over it.
  std::vector<bool> claimed;
};

// Opened as the readers open a file, so an archive entry the scanner holds
// in memory is probed there, with no file written for it.
bool cISO9660Reader::IsISO(std::wstring_view path) {
  os::ReadOnlyFile file(path);
  if (!file.IsOpen() || file.Size() < static_cast<uint64_t>(kMinImageSize)) return false;
  uint8_t id[5] = {};
  // The identifier follows the descriptor's one-byte type, hence the + 1. A file that is too small
  // or cannot be opened is simply no ISO; a failed read of these bytes is also logged.
  if (file.ReadAt(kDescriptorOffset + 1, id, sizeof id) != sizeof id) {
    errors::SetError(errors::kFileNotFound, L"cannot read " + std::wstring(path));
    basCoreEngine::WriteErrorLog(L"(ISO.IsISO)");
    return false;
  }
  return std::memcmp(id, "CD001", sizeof id) == 0;
}

bool cISO9660Reader::ReadISO(std::wstring_view path) {
  Walk walk;
  if (!walk.file.Open(path)) {
    errors::SetError(errors::kFileNotFound, L"cannot open " + std::wstring(path));
    basCoreEngine::WriteErrorLog(L"(ISO.Read)");
    return false;
  }
  std::vector<uint8_t> pvd_bytes(kSectorSize);
  pvd_bytes.resize(walk.file.ReadAt(kDescriptorOffset, pvd_bytes.data(), pvd_bytes.size()));
  ByteView pvd(pvd_bytes);
  // Nothing has been reset up to here, so a file that fails to open or has the wrong identifier
  // leaves the lists of the image read before in place.
  if (!pvd.Equals(1, "CD001")) return false;

  current_iso_ = std::wstring(path);
  // Slot 0 of both lists starts as an empty placeholder. In files_ the first file found overwrites
  // it; in directories_ it stays, because path table records are numbered from 1.
  files_.assign(1, L"");
  directories_.assign(1, L"");
  cut_directories_.clear();
  stopped_ = false;
  file_count_ = 0;

  volume_id_ = Field(pvd, 40, 32);
  system_id_ = Field(pvd, 8, 32);
  application_id_ = Field(pvd, 574, 128);
  publisher_id_ = Field(pvd, 318, 128);
  data_preparer_id_ = Field(pvd, 446, 128);
  copyright_file_ = Field(pvd, 702, 37);
  abstract_file_ = Field(pvd, 739, 37);
  bibliographic_file_ = Field(pvd, 776, 37);
  creation_date_ = DateField(pvd, 813);
  modification_date_ = DateField(pvd, 830);
  expiration_date_ = DateField(pvd, 847);
  effective_date_ = DateField(pvd, 864);

  volume_size_ = static_cast<int32_t>(pvd.U32(80).value_or(0));
  uint32_t table_size = pvd.U32(132).value_or(0);
  uint32_t table_sector = pvd.U32(140).value_or(0);
  // Rounded up to whole sectors, in 64 bits so that a table size near the 32-bit limit cannot
  // wrap: 2049 bytes take 2 sectors.
  uint64_t sectors = std::max<uint64_t>(1, (uint64_t{table_size} + kSectorSize - 1) / kSectorSize);
  std::vector<uint8_t> table = ReadSectors(walk.file, table_sector, sectors);
  ParsePathTable(table, std::min<size_t>(table_size, table.size()));

  // The root directory's own record is embedded in the descriptor at byte 156, with its extent at
  // + 2 and its length at + 10, the same offsets WalkDirectory uses in ordinary records.
  uint32_t root_extent = pvd.U32(156 + 2).value_or(0);
  uint32_t root_length = pvd.U32(156 + 10).value_or(0);
  // One flag for each sector of the image, a partial last one included. Extents beyond the image
  // have no flag, and this is how WalkDirectory refuses them.
  walk.claimed.assign(static_cast<size_t>((walk.file.Size() + kSectorSize - 1) / kSectorSize),
                      false);
  WalkDirectory(walk, root_extent, root_length, L"\\", 0);
  // True even if the walk was stopped or cut; Stopped and CutDirectories tell whether the list is
  // whole.
  return true;
}

// Record n goes to directories_[n], and its parent number is an index into the same list. With the
// root as record 1, a record 2 named "A" with parent 1 becomes "\A\", and a record 3 named "B"
// with parent 2 becomes "\A\B\".
void cISO9660Reader::ParsePathTable(const std::vector<uint8_t>& table, size_t size) {
  ByteView v(table.data(), size);
  size_t p = 0;
  size_t n = 1;
  while (p < size) {
    uint8_t len = v.U8(p).value_or(0);
    if (len == 0) break;
    auto parent = v.U16(p + 6);
    const uint8_t* id = v.Need(p + 8, len);
    if (!parent || !id) break;
    // A single zero byte is the root's name. The root is exempt from the parent check below, since
    // it names itself as parent before it is listed.
    std::wstring name = (len == 1 && id[0] == 0)
                            ? std::wstring(L"\\")
                            : text::FromAnsi(std::string(reinterpret_cast<const char*>(id), len));
    if (!name.empty()) {
      // A record whose parent is not listed yet ends the table: the list only
      // serves the directory queries, never the walk.
      if (name != L"\\" && (*parent == 0 || *parent >= directories_.size())) break;
      if (directories_.size() <= n) directories_.resize(n + 1);
      directories_[n] = name == L"\\" ? name : directories_[*parent] + name + L"\\";
    }
    // Counted even when the name came out empty, because later records refer to parents by this
    // number.
    ++n;
    // Eight fixed bytes, the name, and a pad byte after an odd length: a 3-byte name takes 12
    // bytes.
    p += len + 8 + (len & 1);
  }
}

void cISO9660Reader::WalkDirectory(Walk& walk, uint32_t extent, uint32_t length,
                                   const std::wstring& prefix, int depth) {
  // A directory met twice (a record pointing at an ancestor or a sibling's
  // extent) ends here instead of looping, and loses nothing: it is walked
  // once. A tree deeper than any disc, or a path longer than any disc's, is
  // cut, each cut directory noted once.
  if (!walk.visited.insert(extent).second) return;
  if (stopped_ || (stop_test_ && stop_test_())) {
    stopped_ = true;
    return;
  }
  if (depth > kMaxDepth || prefix.size() > kMaxPathLength) {
    cut_directories_.push_back(prefix);
    return;
  }
  uint64_t sectors = (std::max<uint64_t>(length, kSectorSize) + kSectorSize - 1) / kSectorSize;
  // Only the sectors no other directory has taken; the first taken one ends it.
  uint64_t own = 0;
  // A directory of 5000 bytes asks for 3 sectors. If the third is already taken, own stays 2 and
  // the length is cut to 4096.
  while (own < sectors && extent + own < walk.claimed.size() && !walk.claimed[extent + own]) {
    walk.claimed[extent + own] = true;
    ++own;
  }
  if (own == 0) return;
  length = static_cast<uint32_t>(std::min<uint64_t>(length, own * kSectorSize));
  std::vector<uint8_t> data = ReadSectors(walk.file, extent, own);
  ByteView dir(data.data(), std::min<size_t>(data.size(), length));
  std::wstring base = prefix;
  if (base.empty() || base.back() != L'\\') base += L'\\';

  struct Sub {
    std::wstring name;
    uint32_t extent, length;
  };
  std::vector<Sub> subdirs;
  size_t pos = 0;
  // Files are listed during this scan and subdirectories only collected, so a directory's files
  // come before those of its subdirectories in files_.
  while (pos < dir.size()) {
    uint8_t rec_len = *dir.U8(pos);
    // Records do not cross a sector boundary, so the rest of a sector is zero-filled; stepping
    // over the zeros byte by byte leads to the next record.
    if (rec_len == 0) {
      ++pos;
      continue;
    }
    auto rec_extent = dir.U32(pos + 2);
    auto rec_length = dir.U32(pos + 10);
    auto flags = dir.U8(pos + 25);
    auto id_len = dir.U8(pos + 32);
    const uint8_t* id = id_len ? dir.Need(pos + 33, *id_len) : nullptr;
    // The name must fit inside its own record. A first name byte of 0 or 1 marks the entries for
    // the directory itself and its parent, which must not be listed or followed.
    if (rec_extent && rec_length && flags && id && *id_len > 0 && 33u + *id_len <= rec_len &&
        id[0] > 1) {
      std::wstring name = text::FromAnsi(std::string(reinterpret_cast<const char*>(id), *id_len));
      if (*flags & 2) {
        subdirs.push_back({name, *rec_extent, *rec_length});
      } else {
        // Drops the usual version suffix, so "README.TXT;1" is listed as "README.TXT". Other
        // versions keep theirs.
        if (name.size() >= 2 && name.compare(name.size() - 2, 2, L";1") == 0) {
          name.resize(name.size() - 2);
        }
        // The whole path is sanitised, not just the last name, because base is built from
        // directory names as they stand in the image. A path of which nothing is left is not
        // listed.
        std::wstring safe = basEntryName::SanitiseEntryName(base + name);
        if (!safe.empty()) {
          // Data claimed beyond the end of the image is clamped to what exists.
          uint64_t start = uint64_t{*rec_extent} * kSectorSize;
          // With a start of 204800 in an image of 210000 bytes, a claimed length of 9000 becomes
          // 5200.
          uint64_t size = start >= walk.file.Size()
                              ? 0
                              : std::min<uint64_t>(*rec_length, walk.file.Size() - start);
          std::wstring entry = L"\\" + safe;
          entry += L'\0';
          entry += std::to_wstring(*rec_extent);
          entry += L'\0';
          entry += std::to_wstring(size);
          if (file_count_ == 0) {
            files_[0] = entry;
          } else {
            files_.push_back(entry);
          }
          ++file_count_;
        }
      }
    }
    // rec_len is not zero here, so the scan moves on even past a record whose checks failed.
    pos += rec_len;
  }
  for (const auto& sub : subdirs) {
    WalkDirectory(walk, sub.extent, sub.length, base + sub.name + L"\\", depth + 1);
  }
}

// Fails for an index out of range and for the empty placeholder of an image without files.
bool cISO9660Reader::ParseFile(size_t index, std::wstring& path, int64_t& start,
                               int64_t& size) const {
  if (index >= files_.size()) return false;
  const std::wstring& entry = files_[index];
  size_t a = entry.find(L'\0');
  // An entry without NULs is a bare path and counts as an empty file at the start of the image.
  if (a == std::wstring::npos) {
    path = entry;
    start = 2;
    size = 0;
    return !entry.empty();
  }
  size_t b = entry.find(L'\0', a + 1);
  path = entry.substr(0, a);
  start = std::stoll(entry.substr(a + 1, b - a - 1)) * kSectorSize + 2;
  size = b == std::wstring::npos ? 0 : std::stoll(entry.substr(b + 1));
  return true;
}

bool cISO9660Reader::ExtractFile(size_t index, std::wstring_view destination) {
  std::wstring path;
  int64_t start = 0, size = 0;
  if (!ParseFile(index, path, start, size) || path.empty()) return false;
  if (os::FileExists(destination) && !os::RemoveFile(destination)) return false;
  os::ReadOnlyFile image(current_iso_);
  if (!image.IsOpen() || !os::WriteFile(destination, nullptr, 0)) {
    errors::SetError(errors::kPathAccess, L"cannot copy " + path);
    basCoreEngine::WriteErrorLog(L"(ISO.ExtractFile)");
    return false;
  }
  // Undoes the + 2 that ParseFile adds, which gives the 0-based byte offset.
  uint64_t offset = static_cast<uint64_t>(start - 2);
  uint64_t total = static_cast<uint64_t>(size);
  if (offset >= image.Size()) total = 0;
  // The size is checked against the image as it is now, since the file may have changed after
  // ReadISO. The inner min keeps the unsigned subtraction from wrapping when offset lies past the
  // end.
  total = std::min<uint64_t>(total, image.Size() - std::min<uint64_t>(offset, image.Size()));
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(total, kCopyBlockSize)));
  uint64_t done = 0;
  // An empty file skips the loop, so the division by total is not reached with 0. For 1000000
  // bytes the event gives 0, 41 and 82; 100 is not raised.
  while (done < total) {
    ReadProgress.Raise(
        static_cast<int16_t>(std::nearbyint(static_cast<double>(done) / total * 100.0)));
    size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyBlockSize, total - done));
    size_t got = image.ReadAt(offset + done, buffer.data(), n);
    if (got != n || !os::AppendFile(destination, buffer.data(), n)) {
      errors::SetError(errors::kPathAccess, L"cannot copy " + path);
      basCoreEngine::WriteErrorLog(L"(ISO.ExtractFile)");
      return false;
    }
    done += n;
  }
  return true;
}

// Case is ignored, and of several entries with the same path the first one is copied.
bool cISO9660Reader::ReadFileToFile(std::wstring_view file, std::wstring_view destination) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (text::EqualsNoCase(EntryPath(files_[i]), file)) return ExtractFile(i, destination);
  }
  return false;
}

// Returns 0 for an empty file and for an unknown path alike.
int64_t cISO9660Reader::GetFileSize(std::wstring_view file) const {
  for (size_t i = 0; i < files_.size(); ++i) {
    std::wstring path;
    int64_t start = 0, size = 0;
    if (text::EqualsNoCase(EntryPath(files_[i]), file) && ParseFile(i, path, start, size)) {
      return size;
    }
  }
  return 0;
}

bool cISO9660Reader::HasSubDirs(std::wstring_view dir) const {
  for (const auto& d : directories_) {
    if (!d.empty() && text::EqualsNoCase(ParentOf(d), dir)) return true;
  }
  return false;
}

// Gives full paths with a trailing "\", the form dir must have too, so a result can be passed
// straight back in to go one level down.
std::vector<std::wstring> cISO9660Reader::GetSubDirs(std::wstring_view dir) const {
  std::vector<std::wstring> out;
  for (const auto& d : directories_) {
    if (!d.empty() && d != L"\\" && text::EqualsNoCase(ParentOf(d), dir)) out.push_back(d);
  }
  return out;
}

bool cISO9660Reader::HasSubFiles(std::wstring_view dir) const { return !GetSubFiles(dir).empty(); }

// Takes dir with or without the trailing "\" and returns bare file names, unlike GetSubDirs.
std::vector<std::wstring> cISO9660Reader::GetSubFiles(std::wstring_view dir) const {
  std::wstring folder(dir);
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  std::vector<std::wstring> out;
  for (const auto& f : files_) {
    std::wstring path = EntryPath(f);
    if (path.empty()) continue;
    if (text::EqualsNoCase(ParentOf(path), folder)) out.push_back(path.substr(folder.size()));
  }
  return out;
}

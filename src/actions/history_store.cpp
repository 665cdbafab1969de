#include "actions/history_store.h"

#include <algorithm>
#include <map>

#include "actions/positional_file.h"
#include "actions/store_environment.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/store_files.h"

namespace {

constexpr uint64_t kDetailMinSize = 5 * 2 + 2 * 4;

constexpr auto kDetailFields = [](auto& io, auto& d) {
  io(d.Path);
  io(d.ThreatName);
  io(d.StatusText);
  io(d.FoundTime);
  io(d.Status);
  io(d.ScanMethod);
  io(d.FileInfo);
};

// The entry's fields before its details.
constexpr auto kEntryHead = [](auto& io, auto& e) {
  io(e.Title);
  io(e.StartTime);
  io(e.EndTime);
  io(e.ScannedFiles);
  io(e.ThreatCount);
  io(e.Cleaned);
  io(e.Kind);
  io(e.Action);
};

// The header's counts after its index.
constexpr auto kHeaderCounts = [](auto& io, auto& h) {
  io(h.EntryCount);
  io(h.ReservedSize);
  io(h.ScanCount);
  io(h.TotalScannedFiles);
  io(h.TotalCleaned);
};

void WriteDetail(RecordWriter& w, const HistoryDetailRecord& d) {
  WriteFields(w, d, kDetailFields);
}

HistoryDetailRecord ReadDetail(RecordReader& r) {
  HistoryDetailRecord d;
  ReadFields(r, d, kDetailFields);
  return d;
}

}  // namespace

void basUserStore::StoreItemCodec<HistoryEntryRecord>::Write(RecordWriter& w,
                                                             const HistoryEntryRecord& e) {
  basHistories::WriteHistoryEntry(w, e);
}

HistoryEntryRecord basUserStore::StoreItemCodec<HistoryEntryRecord>::Read(RecordReader& r) {
  HistoryEntryRecord e;
  basHistories::ReadHistoryEntry(r, e);
  return e;
}

namespace basHistories {

void WriteHistoryHeader(RecordWriter& w, const HistoryFileHeader& h) {
  w.Text(h.Title);
  w.Text(h.Version);
  w.Text(h.SavedTime);
  basUserStore::WriteItemArray(w, h.Index, [](RecordWriter& ww, const HistoryIndexEntry& x) {
    ww.Int32(x.Kind);
    ww.Int32(x.Offset);
  });
  WriteFields(w, h, kHeaderCounts);
}

bool ReadHistoryHeader(RecordReader& r, HistoryFileHeader& out) {
  HistoryFileHeader h;
  h.Title = r.Text();
  h.Version = r.Text();
  h.SavedTime = r.Text();
  if (!basUserStore::ReadItemArray(r, h.Index, 8, [](RecordReader& rr) {
        HistoryIndexEntry x;
        x.Kind = rr.Int32();
        x.Offset = rr.Int32();
        return x;
      }))
    return false;
  ReadFields(r, h, kHeaderCounts);
  if (r.failed()) return false;
  if (h.EntryCount < 0 || static_cast<uint64_t>(h.EntryCount) > h.Index.size() ||
      h.ReservedSize < 0)
    return r.Fail();
  // The header must end before the data area it describes.
  if (h.EntryCount > 0 && r.pos() >= static_cast<uint64_t>(h.ReservedSize)) return r.Fail();
  out = std::move(h);
  return true;
}

void WriteHistoryEntry(RecordWriter& w, const HistoryEntryRecord& e) {
  WriteFields(w, e, kEntryHead);
  basUserStore::WriteItemArray(w, e.Details, WriteDetail);
  w.Int32(e.DetailCount());
  w.Text(e.UserName);
  w.Text(e.ResultText);
}

bool ReadHistoryEntry(RecordReader& r, HistoryEntryRecord& out) {
  HistoryEntryRecord e;
  ReadFields(r, e, kEntryHead);
  if (!basUserStore::ReadItemArray(r, e.Details, kDetailMinSize, ReadDetail)) return false;
  int32_t count = r.Int32();
  e.UserName = r.Text();
  e.ResultText = r.Text();
  if (r.failed()) return false;
  if (count < 0 || static_cast<uint64_t>(count) > e.Details.size()) return r.Fail();
  e.Details.resize(static_cast<size_t>(count));
  out = std::move(e);
  return true;
}

namespace {

constexpr wchar_t kLoadTag[] = L"(Histories.Load)";
constexpr wchar_t kSaveTag[] = L"(Histories.Save)";
constexpr wchar_t kGetTag[] = L"(Histories.GetInfo)";
constexpr wchar_t kGetLastTag[] = L"(History.GetInfo2)";
constexpr wchar_t kAddTag[] = L"(History.Add)";
constexpr wchar_t kRemoveTag[] = L"(History.Remove)";
constexpr wchar_t kRewriteTag[] = L"(History.Rewrite)";
// Room the header keeps before the data area.
constexpr int64_t kHeaderMargin = 100;
// Dropped entries are compacted away once they outweigh the live ones and
// at least this many bytes.
constexpr uint64_t kCompactMinimum = 64 * 1024;

HistoryFileHeader g_header;
bool g_open = false;
bool g_synced = false;  // g_header describes the file on disk (or there is none)
os::ReadOnlyFile g_reader;

void Fail(int32_t number, const std::wstring& text) { errors::Raise(number, text); }

std::vector<uint8_t> HeaderBytes(const HistoryFileHeader& h) {
  RecordWriter w;
  WriteHistoryHeader(w, h);
  w.Byte(0);
  if (!w.ok()) Fail(errors::kOverflow, L"history header too large");
  return w.Take();
}

int32_t AddSaturated(int32_t a, int32_t b) {
  int64_t s = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

// Reads the entry at offset of bytes; its length (without the 0 byte) in len.
bool ParseEntryAt(ByteView bytes, uint64_t offset, HistoryEntryRecord& e, uint64_t& len) {
  if (offset >= bytes.size()) return false;
  RecordReader r(bytes, offset);
  if (!ReadHistoryEntry(r, e)) return false;
  len = r.pos() - offset;
  return true;
}

// The entry at offset of the file; its length (without the 0 byte) in len.
bool ReadEntryFromFile(const os::ReadOnlyFile& file, int32_t offset, HistoryEntryRecord& e,
                       uint64_t& len) {
  if (offset < 0 || static_cast<uint64_t>(offset) >= file.Size()) return false;
  uint64_t rest = file.Size() - static_cast<uint64_t>(offset);
  for (uint64_t want : {uint64_t{64 * 1024}, uint64_t{256 * 1024 * 1024}}) {
    std::vector<uint8_t> buf(static_cast<size_t>(std::min(want, rest)));
    buf.resize(file.ReadAt(static_cast<uint64_t>(offset), buf.data(), buf.size()));
    if (ParseEntryAt(ByteView(buf), 0, e, len)) return true;
    if (rest <= want) break;
  }
  return false;
}

// Every slot in use names bytes of the file's data area, and the newest
// entry there is whole with its 0 byte. A file cut short keeps its index:
// reused, the next entries would land where lost slots still point, and each
// would show twice.
bool IndexFitsFile(const HistoryFileHeader& h, const os::ReadOnlyFile& file) {
  const int64_t data_start = static_cast<int64_t>(h.ReservedSize) - 1;
  int32_t last = -1;
  for (int32_t j = 0; j < h.EntryCount; ++j) {
    const int32_t at = h.Index[static_cast<size_t>(j)].Offset;
    if (at < data_start || static_cast<uint64_t>(at) >= file.Size()) return false;
    if (last < 0 || at > h.Index[static_cast<size_t>(last)].Offset) last = j;
  }
  if (last < 0) return true;
  const int32_t at = h.Index[static_cast<size_t>(last)].Offset;
  HistoryEntryRecord e;
  uint64_t len = 0;
  return ReadEntryFromFile(file, at, e, len) && static_cast<uint64_t>(at) + len < file.Size();
}

// Reads the header at offset 0. Answers false only for an I/O failure; a
// header that does not decode, or whose index does not fit the file, sets
// the file aside as ".bad" and starts empty.
bool ReadHeaderFromFile(const std::wstring& path, os::ReadOnlyFile& file) {
  if (!file.Open(path)) {
    errors::SetError(errors::kPermissionDenied, L"cannot open " + path);
    basCoreEngine::WriteErrorLog(kLoadTag);
    // Nothing is written before a later read succeeds (g_synced stays false).
    basStoreFiles::MarkUnread(path);
    return false;
  }
  basStoreFiles::MarkRead(path);
  // A header of the largest allowed log takes about 40 KB; larger claims
  // are read from what the file holds, never from the claim.
  for (uint64_t want : {uint64_t{128 * 1024}, uint64_t{16 * 1024 * 1024}}) {
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(want, file.Size())));
    buf.resize(file.ReadAt(0, buf.data(), buf.size()));
    RecordReader r{ByteView(buf)};
    HistoryFileHeader h;
    if (ReadHistoryHeader(r, h)) {
      if (!IndexFitsFile(h, file)) break;
      g_header = std::move(h);
      g_synced = true;
      return true;
    }
    if (file.Size() <= want) break;
  }
  file.Close();
  g_header = HistoryFileHeader();
  basUserStore::SetAsideBrokenStore(path, kLoadTag);
  g_synced = true;
  return true;
}

bool EnsureSynced() {
  if (g_synced) return true;
  const std::wstring path = GetHistoryFilePath();
  if (!os::FileExists(path)) {
    g_synced = true;
    return true;
  }
  os::ReadOnlyFile f;
  return ReadHeaderFromFile(path, f);
}

// Writes the log anew: the header, the reserved area of new_reserved bytes,
// then every entry but skip_slot. An entry that does not decode is left out
// (the file as it was kept as ".bad" first) so that one damaged entry never
// stops the others or the next append. Throws on failure (the file is
// unchanged).
void RewriteHistory(int32_t skip_slot, int32_t new_reserved) {
  const std::wstring path = GetHistoryFilePath();
  g_reader.Close();
  g_open = false;
  std::vector<uint8_t> old;
  if (os::FileExists(path)) {
    std::optional<std::vector<uint8_t>> bytes = os::ReadFile(path);
    if (!bytes) Fail(errors::kPermissionDenied, L"cannot read " + path);
    old = std::move(*bytes);
  }
  HistoryFileHeader h = g_header;
  h.ReservedSize = new_reserved;
  std::vector<uint8_t> data;
  std::wstring left_out;
  int32_t k = 0;
  for (int32_t j = 0; j < g_header.EntryCount; ++j) {
    if (j == skip_slot) continue;
    const HistoryIndexEntry& slot = g_header.Index[static_cast<size_t>(j)];
    HistoryEntryRecord e;
    uint64_t len = 0;
    if (slot.Offset < 0 ||
        !ParseEntryAt(ByteView(old), static_cast<uint64_t>(slot.Offset), e, len)) {
      left_out += (left_out.empty() ? L"" : L", ") + std::to_wstring(j);
      continue;
    }
    int64_t at = static_cast<int64_t>(new_reserved) - 1 + static_cast<int64_t>(data.size());
    if (at > INT32_MAX) Fail(errors::kOverflow, L"history too large");
    h.Index[static_cast<size_t>(k++)] = {slot.Kind, static_cast<int32_t>(at)};
    data.insert(data.end(), old.begin() + slot.Offset, old.begin() + slot.Offset + len);
    data.push_back(0);
  }
  h.EntryCount = k;
  h.SavedTime = basUserStore::NowText();
  std::vector<uint8_t> out = HeaderBytes(h);
  if (static_cast<int64_t>(out.size()) + kHeaderMargin > new_reserved)
    Fail(errors::kOverflow, L"history header does not fit its area");
  if (!data.empty()) {
    out.resize(static_cast<size_t>(new_reserved) - 1, 0);
    out.insert(out.end(), data.begin(), data.end());
  }
  if (!left_out.empty() && !basStoreFiles::KeepCopy(path, old.data(), old.size()))
    Fail(errors::kPathAccess, L"cannot keep " + basStoreFiles::BadFilePath(path));
  if (!os::WriteFileReplacing(path, out.data(), out.size()))
    Fail(errors::kPathAccess, L"cannot write " + path);
  g_header = std::move(h);
  if (!left_out.empty()) {
    errors::SetError(errors::kBadFormat, L"history entries " + left_out +
                                             L" do not decode and were left out; the file "
                                             L"before is kept as " +
                                             basStoreFiles::BadFilePath(path));
    basCoreEngine::WriteErrorLog(kRewriteTag, true);
  }
}

// The cheap removal at the entry limit: the oldest slot leaves the index;
// its bytes stay until a compaction.
void DropOldestSlot() {
  g_header.Index.erase(g_header.Index.begin());
  g_header.Index.push_back({});
  --g_header.EntryCount;
}

bool CompactionDue(uint64_t file_size) {
  if (g_header.EntryCount == 0) return file_size > static_cast<uint64_t>(g_header.ReservedSize);
  int64_t first = INT64_MAX;
  for (int32_t j = 0; j < g_header.EntryCount; ++j)
    first = std::min<int64_t>(first, g_header.Index[static_cast<size_t>(j)].Offset);
  int64_t dead = first - (static_cast<int64_t>(g_header.ReservedSize) - 1);
  int64_t live = static_cast<int64_t>(file_size) - first;
  return dead > 0 && static_cast<uint64_t>(dead) >= kCompactMinimum && dead > live;
}

void ReopenReaderIfOpen() {
  if (!g_open) return;
  g_reader.Close();
  if (!g_reader.Open(GetHistoryFilePath())) g_open = false;
}

}  // namespace

std::wstring GetHistoryFilePath() { return ConfigFolder() + L"KorvantaHistories.dat"; }
std::wstring GetOldHistoryFilePath() { return ConfigFolder() + L"KorvantaHistory.dat"; }
const HistoryFileHeader& HistoryHeader() { return g_header; }
bool IsHistoryOpen() { return g_open; }

void LoadHistories() {
  try {
    const std::wstring old_path = GetOldHistoryFilePath();
    if (os::FileExists(old_path) && !os::FileExists(GetHistoryFilePath())) {
      basUserStore::StoreFileRecord<HistoryEntryRecord> old;
      if (basUserStore::LoadStoreFile(old_path, old, kLoadTag) ==
          basUserStore::LoadOutcome::kLoaded) {
        for (const auto& e : old.Items) AppendHistoryEntry(e);
      }
    }
    OpenHistories();
    CloseHistories();
  } catch (...) {
    basCoreEngine::LogCaught(kLoadTag);
  }
}

void OpenHistories() {
  if (g_open) return;
  const std::wstring path = GetHistoryFilePath();
  if (!os::FileExists(path)) return;
  if (ReadHeaderFromFile(path, g_reader) && g_reader.IsOpen()) g_open = true;
}

void CloseHistories() {
  g_reader.Close();
  g_open = false;
}

bool GetHistoryEntry(int32_t slot, HistoryEntryRecord& entry) {
  if (!g_open) return false;
  uint64_t len = 0;
  if (slot < 0 || slot >= g_header.EntryCount ||
      !ReadEntryFromFile(g_reader, g_header.Index[static_cast<size_t>(slot)].Offset, entry, len)) {
    errors::SetError(errors::kBadFormat, L"history entry " + std::to_wstring(slot));
    basCoreEngine::WriteErrorLog(kGetTag);
    return false;
  }
  return true;
}

bool AppendHistoryEntry(const HistoryEntryRecord& entry) {
  HistoryFileHeader before;
  try {
    if (!EnsureSynced()) return false;
    const std::wstring path = GetHistoryFilePath();
    const int32_t max = basStoreEnvironment::UserStoreSettings().SystemLogMax();
    if (g_header.EntryCount >= max && g_header.EntryCount > 0) DropOldestSlot();

    g_header.Title = kTitle;
    g_header.Version = kVersion;
    g_header.TotalCleaned = AddSaturated(g_header.TotalCleaned, entry.Cleaned);
    g_header.TotalScannedFiles = AddSaturated(g_header.TotalScannedFiles, entry.ScannedFiles);
    if (entry.Kind == 0) g_header.ScanCount = AddSaturated(g_header.ScanCount, 1);
    before = g_header;  // a failed append keeps the counters, not the slot

    g_header.Index.resize(static_cast<size_t>(g_header.EntryCount) + 1);
    if (g_header.ReservedSize == 0) g_header.ReservedSize = kDefaultReservedSize;
    // A file that has not reached its data area holds no entry there yet, so
    // the area may start where the header needs it: a damaged header's
    // reserved size would otherwise put up to 2 GB of zeros before the entry.
    if (g_header.ReservedSize > kDefaultReservedSize &&
        os::FileSize(path).value_or(0) < static_cast<uint64_t>(g_header.ReservedSize))
      g_header.ReservedSize = kDefaultReservedSize;
    g_header.SavedTime = basUserStore::NowText();

    // A header that would reach the data area moves the entries back; so does
    // a log whose dropped entries outweigh the live ones.
    int64_t reserved = g_header.ReservedSize;
    while (static_cast<int64_t>(HeaderBytes(g_header).size()) + kHeaderMargin > reserved)
      reserved += kDefaultReservedSize;
    if (reserved > INT32_MAX) Fail(errors::kOverflow, L"history header too large");
    uint64_t size = os::FileSize(path).value_or(0);
    if (reserved != g_header.ReservedSize || CompactionDue(size)) {
      RewriteHistory(-1, static_cast<int32_t>(reserved));
      g_header.Index.resize(static_cast<size_t>(g_header.EntryCount) + 1);
      before = g_header;
      size = os::FileSize(path).value_or(0);
    }

    RecordWriter ew;
    WriteHistoryEntry(ew, entry);
    ew.Byte(0);
    if (!ew.ok()) Fail(errors::kOverflow, L"history entry too large");
    const std::vector<uint8_t>& body = ew.bytes();

    const bool fresh = size < static_cast<uint64_t>(g_header.ReservedSize);
    const int64_t offset = fresh ? g_header.ReservedSize - 1 : static_cast<int64_t>(size) - 1;
    if (offset + static_cast<int64_t>(body.size()) > INT32_MAX)
      Fail(errors::kOverflow, L"history file too large");
    g_header.Index[static_cast<size_t>(g_header.EntryCount)] = {entry.Kind,
                                                                static_cast<int32_t>(offset)};
    ++g_header.EntryCount;
    std::vector<uint8_t> head = HeaderBytes(g_header);

    if (fresh) {
      // No entry exists yet: header, zeros up to the data area, the entry.
      std::vector<uint8_t> all = head;
      all.resize(static_cast<size_t>(g_header.ReservedSize) - 1, 0);
      all.insert(all.end(), body.begin(), body.end());
      if (!os::WriteFileReplacing(path, all.data(), all.size()))
        Fail(errors::kPathAccess, L"cannot write " + path);
    } else {
      PositionalFile f;
      if (!f.Open(path) || !f.WriteAt(static_cast<uint64_t>(offset), body.data(), body.size()) ||
          !f.WriteAt(0, head.data(), head.size()) || !f.Close())
        Fail(errors::kPathAccess, L"cannot write " + path);
    }
    g_synced = true;
    ReopenReaderIfOpen();
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(kSaveTag);
    if (!before.Title.empty()) g_header = std::move(before);
    return false;
  }
}

void AddHistoryEntry(const HistoryEntryRecord& entry, bool append) {
  try {
    if (append) {
      AppendHistoryEntry(entry);
      return;
    }
    if (!EnsureSynced()) return;
    for (int32_t slot = g_header.EntryCount - 1; slot >= 0; --slot) {
      if (g_header.Index[static_cast<size_t>(slot)].Kind == entry.Kind) {
        if (RemoveHistoryEntry(slot)) AppendHistoryEntry(entry);
        return;
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(kAddTag);
  }
}

bool FindLastHistoryEntry(HistoryEntryRecord& entry) {
  try {
    if (!g_open) return false;
    for (int32_t slot = g_header.EntryCount - 1; slot >= 0; --slot)
      if (g_header.Index[static_cast<size_t>(slot)].Kind == entry.Kind)
        return GetHistoryEntry(slot, entry);
    return false;
  } catch (...) {
    basCoreEngine::LogCaught(kGetLastTag);
    return false;
  }
}

HistoryScanTotals CountScanTotals() {
  HistoryScanTotals totals;
  try {
    if (!g_open) return totals;
    struct Scan {
      int32_t threats = 0, cleaned = 0;
    };
    std::map<std::wstring, Scan> scans;
    for (int32_t slot = 0; slot < g_header.EntryCount; ++slot) {
      if (g_header.Index[static_cast<size_t>(slot)].Kind != 0) continue;
      HistoryEntryRecord e;
      if (!GetHistoryEntry(slot, e) || e.Action == 2) continue;
      Scan scan;
      scan.threats = std::max(e.ThreatCount, e.DetailCount());
      for (const HistoryDetailRecord& d : e.Details)
        if (d.Status == 1 || d.Status == 2 || d.Status == 3 || d.Status == 6) ++scan.cleaned;
      // An entry without a start time is a scan of its own.
      scans[e.StartTime.empty() ? L"#" + std::to_wstring(slot) : e.StartTime] = scan;
    }
    for (const auto& [start, scan] : scans) {
      ++totals.Scans;
      totals.Threats += scan.threats;
      totals.Cleaned += scan.cleaned;
    }
  } catch (...) {
    basCoreEngine::LogCaught(kGetLastTag);
  }
  return totals;
}

bool RemoveHistoryEntry(int32_t slot) {
  try {
    if (!EnsureSynced()) return false;
    if (g_header.EntryCount == 0) return false;  // nothing to remove from an empty store
    if (slot < 0 || slot >= g_header.EntryCount)
      Fail(errors::kSubscript, L"no history slot " + std::to_wstring(slot));
    RewriteHistory(slot, g_header.ReservedSize > 0 ? g_header.ReservedSize : kDefaultReservedSize);
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(kRemoveTag);
    CloseHistories();
    OpenHistories();
    return false;
  }
}

void ClearHistories() {
  try {
    CloseHistories();
    if (!EnsureSynced()) return;  // a log never read is not emptied unseen
    g_header.EntryCount = 0;
    g_header.ReservedSize = kDefaultReservedSize;
    g_header.Index.clear();
    g_header.SavedTime = basUserStore::NowText();
    std::vector<uint8_t> head = HeaderBytes(g_header);
    head.pop_back();  // the header alone
    const std::wstring path = GetHistoryFilePath();
    if (!os::WriteFileReplacing(path, head.data(), head.size()))
      Fail(errors::kPathAccess, L"cannot write " + path);
    g_synced = true;
  } catch (...) {
    basCoreEngine::LogCaught(kSaveTag);
  }
}

void ResetHistories() {
  CloseHistories();
  g_header = HistoryFileHeader();
  g_synced = false;
}

}  // namespace basHistories

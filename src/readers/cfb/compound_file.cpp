#include "readers/cfb/compound_file.h"

#include <algorithm>

#include "foundation/byte_view.h"

namespace {

constexpr char kMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
// Sector numbers above this are marks, not sectors.
constexpr uint32_t kLargestSector = 0xFFFFFFF9;
constexpr uint32_t kHeaderBytes = 512;
constexpr uint32_t kHeaderTableSlots = 109;
constexpr uint32_t kRecordBytes = 128;
constexpr uint32_t kMiniShift = 6;
constexpr uint32_t kMiniSize = 1u << kMiniShift;
// Streams below this size live in the mini stream; the format fixes it.
constexpr uint64_t kMiniCutoff = 4096;
constexpr uint8_t kRootType = 5;

const wchar_t kUnopened[] = L"无法打开文件";
const wchar_t kNotCompound[] = L"不是复合文档";
const wchar_t kBadHeader[] = L"复合文档头部损坏";
const wchar_t kBadTable[] = L"复合文档扇区表损坏";
const wchar_t kBadChain[] = L"复合文档扇区链损坏";
const wchar_t kBadTree[] = L"复合文档目录损坏";
const wchar_t kShortStream[] = L"复合文档数据流短于其记录的大小";
const wchar_t kUnreadSuffix[] = L"，未完整扫描。";

uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

}  // namespace

void cCompoundFile::SetDamage(const wchar_t* what) {
  // The first break says the most; later ones follow from it as a rule.
  if (damage_.empty()) damage_ = std::wstring(what) + kUnreadSuffix;
}

cCompoundFile::Link cCompoundFile::Chain(const std::vector<uint32_t>& table,
                                         std::vector<uint32_t>& stamps, uint32_t start,
                                         uint64_t want, std::vector<uint32_t>& out) {
  out.clear();
  if (want == 0) return Link::kWhole;
  if (stamps.size() != table.size()) stamps.assign(table.size(), 0);
  if (++stamp_ == 0) {
    std::fill(stamps.begin(), stamps.end(), 0);
    stamp_ = 1;
  }
  for (uint32_t at = start; at != kEndOfChain; at = table[at]) {
    // A link outside the table (free, a table's own mark, past the file) or
    // back to a sector this chain passed already.
    if (at >= table.size() || stamps[at] == stamp_) return Link::kBroken;
    stamps[at] = stamp_;
    out.push_back(at);
    if (out.size() >= want) return Link::kWhole;
  }
  return want == UINT64_MAX ? Link::kWhole : Link::kShort;
}

void cCompoundFile::ReadPieces(const std::vector<uint64_t>& offsets, uint32_t unit,
                               uint64_t length, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(static_cast<size_t>(std::min<uint64_t>(length, offsets.size() * uint64_t{unit})));
  size_t i = 0;
  while (i < offsets.size() && out.size() < length) {
    size_t j = i + 1;
    while (j < offsets.size() && offsets[j] == offsets[j - 1] + unit) ++j;
    const uint64_t run = std::min<uint64_t>((j - i) * uint64_t{unit}, length - out.size());
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(run));
    const size_t got = file_.ReadAt(offsets[i], out.data() + at, static_cast<size_t>(run));
    // A last sector cut short by the end of the file reads as zeros.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at + got), out.end(), 0);
    i = j;
  }
}

bool cCompoundFile::Open(const std::wstring& path) {
  *this = cCompoundFile();
  if (!file_.Open(path)) {
    SetDamage(kUnopened);
    return false;
  }
  file_size_ = file_.Size();
  return ReadHeaderAndTables() && ReadTree();
}

bool cCompoundFile::ReadHeaderAndTables() {
  std::vector<uint8_t> header(kHeaderBytes);
  if (file_.ReadAt(0, header.data(), header.size()) != header.size()) {
    SetDamage(kNotCompound);
    return false;
  }
  ByteView h(header);
  if (!h.Equals(0, std::string_view(kMagic, 8))) {
    SetDamage(kNotCompound);
    return false;
  }
  const uint16_t major = *h.U16(26), order = *h.U16(28), shift = *h.U16(30);
  if (order != 0xFFFE || *h.U16(32) != kMiniShift ||
      !((major == 3 && shift == 9) || (major == 4 && shift == 12))) {
    SetDamage(kBadHeader);
    return false;
  }
  version3_ = major == 3;
  shift_ = shift;
  sector_size_ = 1u << shift;
  if (file_size_ <= sector_size_) {
    SetDamage(kBadHeader);
    return false;
  }
  sector_count_ = static_cast<uint32_t>(
      std::min<uint64_t>(CeilDiv(file_size_ - sector_size_, sector_size_), kLargestSector));
  const uint32_t per_sector = sector_size_ / 4;
  // Table sectors beyond those that cover the file's sectors name nothing more.
  const uint64_t table_sectors =
      std::min<uint64_t>(*h.U32(44), CeilDiv(sector_count_, per_sector));

  std::vector<uint32_t> tables;
  for (uint32_t k = 0; k < kHeaderTableSlots && tables.size() < table_sectors; ++k)
    tables.push_back(*h.U32(76 + 4 * k));
  // Further table sectors are listed in a chain of their own: each of its
  // sectors at most once.
  std::vector<uint32_t> listing;
  std::vector<uint8_t> sector;
  for (uint32_t at = *h.U32(68); tables.size() < table_sectors && at != kEndOfChain &&
                                 at != kNoEntry;) {
    if (at >= sector_count_ || std::find(listing.begin(), listing.end(), at) != listing.end())
      break;
    listing.push_back(at);
    ReadPieces({(uint64_t{at} + 1) << shift_}, sector_size_, sector_size_, sector);
    ByteView d(sector);
    for (uint32_t k = 0; k + 1 < per_sector && tables.size() < table_sectors; ++k)
      tables.push_back(*d.U32(4 * k));
    at = *d.U32(4 * (per_sector - 1));
  }
  if (tables.size() < table_sectors) SetDamage(kBadTable);

  // Links of table sectors that are missing stay free: a chain through them breaks.
  fat_.assign(sector_count_, kNoEntry);
  for (size_t k = 0; k < tables.size(); ++k) {
    if (tables[k] >= sector_count_) {
      SetDamage(kBadTable);
      continue;
    }
    ReadPieces({(uint64_t{tables[k]} + 1) << shift_}, sector_size_, sector_size_, sector);
    ByteView d(sector);
    for (uint32_t e = 0; e < per_sector; ++e) {
      const uint64_t slot = k * uint64_t{per_sector} + e;
      if (slot >= fat_.size()) break;
      fat_[static_cast<size_t>(slot)] = *d.U32(4 * e);
    }
  }
  minifat_start_ = *h.U32(60);
  return ReadRecords(*h.U32(48));
}

bool cCompoundFile::ReadRecords(uint32_t dir_start) {
  std::vector<uint32_t> chain;
  if (Chain(fat_, fat_stamps_, dir_start, UINT64_MAX, chain) != Link::kWhole)
    SetDamage(kBadChain);
  if (chain.empty()) return false;
  std::vector<uint64_t> offsets;
  offsets.reserve(chain.size());
  for (uint32_t s : chain) offsets.push_back((uint64_t{s} + 1) << shift_);
  std::vector<uint8_t> dir;
  ReadPieces(offsets, sector_size_, offsets.size() * uint64_t{sector_size_}, dir);
  ByteView d(dir);
  records_.resize(dir.size() / kRecordBytes);
  for (size_t i = 0; i < records_.size(); ++i) {
    const uint64_t at = i * uint64_t{kRecordBytes};
    Record& r = records_[i];
    // The stored length counts the closing zero; 32 units at most.
    const uint32_t units = std::min<uint32_t>(*d.U16(at + 64), 64) / 2;
    for (uint32_t c = 0; c + 1 < units; ++c) {
      const uint16_t unit = *d.U16(at + 2 * c);
      if (unit == 0) break;
      r.name.push_back(static_cast<wchar_t>(unit));
    }
    r.type = *d.U8(at + 66);
    r.left = *d.U32(at + 68);
    r.right = *d.U32(at + 72);
    r.child = *d.U32(at + 76);
    r.start = *d.U32(at + 116);
    if (i == 0) std::copy_n(d.data() + at + 80, root_class_.size(), root_class_.begin());
    r.size = *d.U64(at + 120);
    // Version 3 files keep only the low half; the high one may hold anything.
    if (version3_) r.size &= 0xFFFFFFFFu;
  }
  return true;
}

void cCompoundFile::WalkTree(uint32_t top, int32_t parent, std::vector<size_t>& storages) {
  // In order (left, element, right), each record at most once over the whole
  // file: a link to one already met (a loop, a storage holding itself, a
  // record with two parents) is a damaged tree, and the walk goes on without it.
  std::vector<uint32_t> pending;
  uint32_t at = top;
  for (;;) {
    while (at != kNoEntry) {
      if (at >= records_.size() || seen_[at]) {
        SetDamage(kBadTree);
        break;
      }
      seen_[at] = true;
      pending.push_back(at);
      at = records_[at].left;
    }
    if (pending.empty()) break;
    const uint32_t id = pending.back();
    pending.pop_back();
    const Record& r = records_[id];
    if (r.type == kStorage || r.type == kStream) {
      Element e;
      e.Name = r.name;
      e.Type = r.type;
      e.Size = r.type == kStream ? r.size : 0;
      e.Parent = parent;
      e.Start = r.start;
      elements_.push_back(std::move(e));
      element_record_.push_back(id);
      if (r.type == kStorage) storages.push_back(elements_.size() - 1);
    } else if (r.type != 0) {
      SetDamage(kBadTree);
    }
    at = r.right;
  }
}

bool cCompoundFile::ReadTree() {
  if (records_.empty() || records_[0].type != kRootType) {
    SetDamage(kBadTree);
    return false;
  }
  root_start_ = records_[0].start;
  root_size_ = version3_ ? (records_[0].size & 0xFFFFFFFFu) : records_[0].size;
  seen_.assign(records_.size(), false);
  seen_[0] = true;
  std::vector<size_t> storages;
  WalkTree(records_[0].child, -1, storages);
  top_level_ = elements_.size();
  // Each storage met is entered in turn; those it holds join the queue.
  for (size_t k = 0; k < storages.size(); ++k) {
    const size_t index = storages[k];
    WalkTree(records_[element_record_[index]].child, static_cast<int32_t>(index), storages);
  }
  return true;
}

bool cCompoundFile::MiniStreamReady() {
  if (mini_tried_) return mini_ok_;
  mini_tried_ = true;
  const uint64_t bytes = std::min(root_size_, file_size_);
  if (Chain(fat_, fat_stamps_, root_start_, CeilDiv(bytes, sector_size_), mini_stream_) !=
      Link::kWhole) {
    SetDamage(kBadChain);
  }
  // Only the mini sectors the read part of the mini stream holds are named.
  const uint64_t mini_sectors =
      std::min(CeilDiv(bytes, kMiniSize), (uint64_t{mini_stream_.size()} << shift_) / kMiniSize);
  std::vector<uint32_t> chain;
  if (Chain(fat_, fat_stamps_, minifat_start_, CeilDiv(mini_sectors * 4, sector_size_), chain) !=
      Link::kWhole) {
    SetDamage(kBadChain);
  }
  std::vector<uint64_t> offsets;
  for (uint32_t s : chain) offsets.push_back((uint64_t{s} + 1) << shift_);
  std::vector<uint8_t> table;
  ReadPieces(offsets, sector_size_, offsets.size() * uint64_t{sector_size_}, table);
  ByteView d(table);
  minifat_.assign(static_cast<size_t>(std::min<uint64_t>(mini_sectors, table.size() / 4)), 0);
  for (size_t k = 0; k < minifat_.size(); ++k) minifat_[k] = *d.U32(4 * k);
  mini_ok_ = !minifat_.empty();
  return mini_ok_;
}

uint64_t cCompoundFile::ReadBound(size_t index) const {
  if (index >= elements_.size() || elements_[index].Type != kStream) return 0;
  return std::min(elements_[index].Size, file_size_);
}

bool cCompoundFile::ReadStream(size_t index, std::vector<uint8_t>& out) {
  out.clear();
  if (index >= elements_.size() || elements_[index].Type != kStream) return false;
  const Element& e = elements_[index];
  // A size beyond the file is cut to it; the chain then ends short.
  const uint64_t size = ReadBound(index);
  if (size == 0) return true;
  std::vector<uint32_t> chain;
  std::vector<uint64_t> offsets;
  Link link;
  uint32_t unit;
  if (e.Size < kMiniCutoff) {
    if (!MiniStreamReady()) {
      SetDamage(kBadChain);
      return false;
    }
    unit = kMiniSize;
    link = Chain(minifat_, mini_stamps_, e.Start, CeilDiv(size, kMiniSize), chain);
    for (uint32_t m : chain) {
      const uint64_t at = uint64_t{m} * kMiniSize;
      const uint64_t big = at >> shift_;
      if (big >= mini_stream_.size()) {
        link = Link::kBroken;
        break;
      }
      offsets.push_back(((uint64_t{mini_stream_[big]} + 1) << shift_) + (at & (sector_size_ - 1)));
    }
  } else {
    unit = sector_size_;
    link = Chain(fat_, fat_stamps_, e.Start, CeilDiv(size, sector_size_), chain);
    for (uint32_t s : chain) offsets.push_back((uint64_t{s} + 1) << shift_);
  }
  ReadPieces(offsets, unit, size, out);
  if (link == Link::kBroken) {
    SetDamage(kBadChain);
    return false;
  }
  if (link == Link::kShort || out.size() < e.Size) {
    SetDamage(kShortStream);
    return false;
  }
  return true;
}

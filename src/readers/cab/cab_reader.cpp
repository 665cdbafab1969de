#include "readers/cab/cab_reader.h"

#include <algorithm>

#include "foundation/byte_view.h"
#include "foundation/inflate_core.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/codecs/lzx.h"

namespace {

constexpr uint32_t kSignature = 0x4643534D;  // "MSCF"
constexpr size_t kHeaderSize = 36;
constexpr uint16_t kFlagPrevious = 0x0001, kFlagNext = 0x0002, kFlagReserve = 0x0004;
constexpr uint16_t kNameIsUtf8 = 0x80;
// Folder indexes of files whose data begins in an earlier cabinet of a set.
constexpr uint16_t kFirstContinuedIndex = 0xFFFD;
constexpr uint16_t kContinuedToNext = 0xFFFE;
constexpr size_t kFileRecordSize = 16;
// A stored name holds at most 256 bytes before its NUL.
constexpr size_t kMaxNameBytes = 257;
constexpr size_t kMSZipWindow = 32768;

constexpr wchar_t kBadHeader[] = L"错误的文件头信息";
constexpr wchar_t kBadRecord[] = L"文件记录损坏，此文件未解压";
constexpr wchar_t kUnknownMethod[] = L"不支持的压缩方法";
constexpr wchar_t kOtherVolume[] = L"文件数据在另一个分卷中，此文件未解压";
constexpr wchar_t kBadBlock[] = L"数据块损坏，此文件未解压";
constexpr wchar_t kTooLong[] = L"不能解压文件，很可能是文件名太长";
constexpr wchar_t kWriteFailed[] = L"写文件错误";

// A string ended by NUL at offset in v, at most limit bytes before the NUL.
bool ReadZeroText(ByteView v, uint64_t& offset, size_t limit, std::string& out) {
  for (size_t n = 0; n < limit; ++n) {
    auto c = v.U8(offset + n);
    if (!c) return false;
    if (*c == 0) {
      offset += n + 1;
      return true;
    }
    out.push_back(static_cast<char>(*c));
  }
  return false;
}

}  // namespace

// Decodes one folder's data blocks in order, one block in memory at a time.
class cCabReader::FolderCursor {
 public:
  FolderCursor(size_t folder, const CabFolderRecord& record, uint8_t reserve)
      : folder_(folder), record_(record), reserve_(reserve), next_pos_(record.lngDataOffset) {}

  size_t Folder() const { return folder_; }
  // Uncompressed position of the block in hand and of the byte after it.
  uint64_t BlockStart() const { return block_start_; }
  uint64_t BlockEnd() const { return block_start_ + block_.size(); }
  const std::vector<uint8_t>& Block() const { return block_; }
  bool Broken() const { return broken_; }

  // Decodes the next block; false (and broken for good) when there is none
  // or it is damaged.
  bool Next(const os::ReadOnlyFile& f) {
    if (broken_ || blocks_read_ >= record_.intBlocks) return Fail();
    uint8_t head[8];
    if (f.ReadAt(next_pos_, head, sizeof head) != sizeof head) return Fail();
    ByteView hv(head, sizeof head);
    const uint32_t sum = *hv.U32(0);
    const uint16_t packed = *hv.U16(4), plain = *hv.U16(6);
    input_.resize(packed);
    if (f.ReadAt(next_pos_ + sizeof head + reserve_, input_.data(), packed) != packed)
      return Fail();
    next_pos_ += sizeof head + reserve_ + packed;
    ++blocks_read_;
    if (sum != 0 && BlockChecksum(head + 4, 4, BlockChecksum(input_.data(), packed, 0)) != sum)
      return Fail();
    block_start_ += block_.size();
    switch (record_.intMethod & 0x0F) {
      case 0:
        if (packed != plain) return Fail();
        block_.swap(input_);
        return true;
      case 1:
        return InflateBlock(plain);
      case 3:
        // The window size is in bits 8 to 12 of the method field.
        if (!lzx_) lzx_ = std::make_unique<cLzxDecoder>((record_.intMethod >> 8) & 0x1F);
        return lzx_->DecodeFrame(input_.data(), input_.size(), plain, block_) || Fail();
      default:
        return Fail();
    }
  }

 private:
  bool Fail() {
    // Nothing of a damaged block is handed out.
    block_start_ = BlockEnd();
    block_.clear();
    broken_ = true;
    return false;
  }

  // An MSZIP block: "CK" and a deflate stream that may refer back into the
  // 32 KiB decoded before it. The history goes in front as one stored
  // block, so the one inflater of the program decodes it unchanged.
  bool InflateBlock(uint16_t plain) {
    if (input_.size() < 2 || input_[0] != 'C' || input_[1] != 'K' || plain > kMSZipWindow)
      return Fail();
    std::vector<uint8_t> in;
    in.reserve(5 + history_.size() + input_.size() - 2);
    if (!history_.empty()) {
      const uint16_t len = static_cast<uint16_t>(history_.size());
      in.push_back(0x00);  // not final, stored
      in.push_back(static_cast<uint8_t>(len));
      in.push_back(static_cast<uint8_t>(len >> 8));
      in.push_back(static_cast<uint8_t>(~len));
      in.push_back(static_cast<uint8_t>(static_cast<uint16_t>(~len) >> 8));
      in.insert(in.end(), history_.begin(), history_.end());
    }
    in.insert(in.end(), input_.begin() + 2, input_.end());
    inflate_core::Options options;
    options.output_limit = history_.size() + plain;
    options.initial_capacity = options.output_limit;
    std::vector<uint8_t> out;
    auto r = inflate_core::Inflate(in.data(), in.size(), options, out);
    if (r.stop != inflate_core::Stop::kEnd || out.size() != history_.size() + plain) return Fail();
    block_.assign(out.begin() + static_cast<std::ptrdiff_t>(history_.size()), out.end());
    const size_t keep = std::min(out.size(), kMSZipWindow);
    history_.assign(out.end() - static_cast<std::ptrdiff_t>(keep), out.end());
    return true;
  }

  size_t folder_;
  CabFolderRecord record_;
  uint8_t reserve_;
  uint64_t next_pos_;
  uint32_t blocks_read_ = 0;
  uint64_t block_start_ = 0;
  std::vector<uint8_t> block_, input_, history_;
  std::unique_ptr<cLzxDecoder> lzx_;
  bool broken_ = false;
};

cCabReader::cCabReader() = default;
cCabReader::~cCabReader() = default;

uint32_t cCabReader::BlockChecksum(const uint8_t* data, size_t size, uint32_t seed) {
  // Little-endian 32-bit words folded by XOR; the last one to three bytes
  // form one more word, most significant byte first.
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4)
    sum ^= static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
           static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
  uint32_t tail = 0;
  for (; i < size; ++i) tail = (tail << 8) | data[i];
  return sum ^ tail;
}

bool cCabReader::GetContents(const std::wstring& ZipName) {
  path_ = ZipName;
  folders_.clear();
  files_.clear();
  cursor_.reset();
  os::ReadOnlyFile f(ZipName);
  if (!f.IsOpen()) {
    Progress.Raise(L"", path_, kArchiveOpenFailedMessage, true);
    return false;
  }
  if (!ReadHeaders(f)) {
    Progress.Raise(L"", path_, kBadHeader, true);
    folders_.clear();
    files_.clear();
    return false;
  }
  return true;
}

bool cCabReader::ReadHeaders(const os::ReadOnlyFile& f) {
  std::vector<uint8_t> head(kHeaderSize + 4);
  head.resize(f.ReadAt(0, head.data(), head.size()));
  ByteView hv(head);
  if (!hv.U32(0) || *hv.U32(0) != kSignature || head.size() < kHeaderSize) return false;
  const uint32_t files_at = *hv.U32(16);
  const uint16_t folder_count = *hv.U16(26), file_count = *hv.U16(28), flags = *hv.U16(30);
  uint64_t pos = kHeaderSize;
  uint16_t header_reserve = 0;
  uint8_t folder_reserve = 0;
  if (flags & kFlagReserve) {
    auto r16 = hv.U16(36);
    auto r8a = hv.U8(38), r8b = hv.U8(39);
    if (!r16 || !r8a || !r8b) return false;
    header_reserve = *r16;
    folder_reserve = *r8a;
    block_reserve_ = *r8b;
    pos += 4 + header_reserve;
  } else {
    block_reserve_ = 0;
  }
  // The names of the neighbouring cabinets and disks of a set.
  const int texts = ((flags & kFlagPrevious) ? 2 : 0) + ((flags & kFlagNext) ? 2 : 0);
  if (texts) {
    std::vector<uint8_t> buf(4 * kMaxNameBytes);
    buf.resize(f.ReadAt(pos, buf.data(), buf.size()));
    ByteView bv(buf);
    uint64_t at = 0;
    for (int i = 0; i < texts; ++i) {
      std::string ignored;
      if (!ReadZeroText(bv, at, kMaxNameBytes, ignored)) return false;
    }
    pos += at;
  }
  const size_t folder_size = 8 + folder_reserve;
  std::vector<uint8_t> table(folder_size * folder_count);
  if (f.ReadAt(pos, table.data(), table.size()) != table.size()) return false;
  ByteView tv(table);
  for (size_t i = 0; i < folder_count; ++i) {
    CabFolderRecord r;
    r.lngDataOffset = *tv.U32(i * folder_size);
    r.intBlocks = *tv.U16(i * folder_size + 4);
    r.intMethod = *tv.U16(i * folder_size + 6);
    folders_.push_back(r);
  }
  // Every declared file is listed: one whose record cannot be read stays in
  // the list unnamed, so its loss shows instead of hiding.
  files_.resize(file_count);
  uint64_t at = files_at;
  std::vector<uint8_t> rec(kFileRecordSize + kMaxNameBytes);
  for (CabFileRecord& e : files_) {
    rec.resize(kFileRecordSize + kMaxNameBytes);
    rec.resize(f.ReadAt(at, rec.data(), rec.size()));
    ByteView rv(rec);
    uint64_t name_end = kFileRecordSize;
    std::string name;
    if (!rv.Fits(0, kFileRecordSize) || !ReadZeroText(rv, name_end, kMaxNameBytes, name)) break;
    e.lngSize = *rv.U32(0);
    e.lngOffset = *rv.U32(4);
    e.intFolder = *rv.U16(8);
    e.intDosDate = *rv.U16(10);
    e.intDosTime = *rv.U16(12);
    e.intAttributes = *rv.U16(14);
    e.strName = (e.intAttributes & kNameIsUtf8) ? text::FromUtf8(name) : text::FromAnsi(name);
    e.blnReadable = true;
    at += name_end;
  }
  return true;
}

std::wstring cCabReader::FileName(int32_t FileNum) const {
  auto e = Entry(FileNum);
  return e ? e->strName : std::wstring();
}

const CabFileRecord* cCabReader::Entry(int32_t FileNum) const {
  if (FileNum < 1 || FileNum > FileCount()) return nullptr;
  return &files_[static_cast<size_t>(FileNum) - 1];
}

bool cCabReader::CopyFile(const os::ReadOnlyFile& f, const CabFileRecord& e,
                          basZipDiskIO::cUnpackOutput& output, std::wstring& why) {
  if (e.lngSize == 0) return true;
  const size_t folder = e.intFolder == kContinuedToNext ? folders_.size() - 1 : e.intFolder;
  if (e.intFolder >= kFirstContinuedIndex && e.intFolder != kContinuedToNext) {
    why = kOtherVolume;
    return false;
  }
  if (folder >= folders_.size()) {
    why = kBadRecord;
    return false;
  }
  const uint16_t method = folders_[folder].intMethod & 0x0F;
  if (method == 2 || method > 3) {
    why = kUnknownMethod;
    return false;
  }
  const uint64_t begin = e.lngOffset, end = begin + e.lngSize;
  // No block holds more than 64 KiB: a file that ends past what the
  // folder's blocks can hold claims data that is not there.
  if (end > uint64_t{folders_[folder].intBlocks} * 0xFFFF) {
    why = kBadRecord;
    return false;
  }
  // Files come in folder order as a rule; going back means starting over.
  if (!cursor_ || cursor_->Folder() != folder || begin < cursor_->BlockStart())
    cursor_ = std::make_unique<FolderCursor>(folder, folders_[folder], block_reserve_);
  FolderCursor& c = *cursor_;
  uint64_t pos = begin;
  while (pos < end) {
    if (pos >= c.BlockStart() && pos < c.BlockEnd()) {
      const uint64_t take = std::min(end, c.BlockEnd()) - pos;
      if (!output.Write(c.Block().data() + (pos - c.BlockStart()), static_cast<size_t>(take)))
        return false;
      pos += take;
      continue;
    }
    // Decoding costs time even where nothing is written: the budget's stop
    // test is asked at every block.
    if (budget_ && !budget_->TakeBytes(0)) return false;
    if (!c.Next(f)) {
      why = kBadBlock;
      return false;
    }
  }
  return true;
}

int16_t cCabReader::Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) {
  const int32_t count = FileCount();
  os::ReadOnlyFile f;
  if (auto ended = StartUnpack(ZippedFile, count, path_, f)) return *ended;
  basZipDiskIO::cUnpackOutput output(ToPath, budget_, memory_);
  // The selected files in the order their data lies in the folders: each
  // folder is decoded once from its start, however the records are ordered
  // (files that alternate between the two ends of one folder would otherwise
  // start its decoding over for every other file).
  std::vector<int32_t> order;
  for (int32_t i = 1; i <= count; ++i)
    if (ZippedFile[static_cast<size_t>(i)]) order.push_back(i);
  auto place = [this](int32_t i) {
    const CabFileRecord& e = files_[static_cast<size_t>(i) - 1];
    const uint32_t folder =
        e.intFolder == kContinuedToNext ? static_cast<uint32_t>(folders_.size()) - 1 : e.intFolder;
    return std::pair<uint32_t, uint32_t>(folder, e.lngOffset);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&place](int32_t a, int32_t b) { return place(a) < place(b); });
  for (int32_t i : order) {
    if (cancel_) break;
    const CabFileRecord& e = files_[static_cast<size_t>(i) - 1];
    if (budget_ && !budget_->TakeEntry()) {
      Progress.Raise(e.strName, path_, kBudgetSpentMessage, true);
      return kUnpackStoppedBudget;
    }
    if (!e.blnReadable) {
      Progress.Raise(e.strName, path_, kBadRecord, true);
      continue;
    }
    std::wstring note;
    auto res = output.Begin(e.strName, i, note);
    if (res != basZipDiskIO::WriteResult::kWritten) {
      Progress.Raise(e.strName, path_,
                     res == basZipDiskIO::WriteResult::kTooLong ? kTooLong : kWriteFailed, true);
      continue;
    }
    if (!note.empty()) Progress.Raise(e.strName, path_, note, false);
    std::wstring why;
    const bool copied = CopyFile(f, e, output, why);
    const std::wstring written = output.Finish(e.intDosDate, e.intDosTime);
    if (output.BudgetSpent()) {
      os::RemoveFile(written);
      Progress.Raise(e.strName, path_, kBudgetSpentMessage, true);
      return kUnpackStoppedBudget;
    }
    if (!copied) {
      // Part of a file is no file: nothing of it is handed on to be scanned.
      os::RemoveFile(written);
      Progress.Raise(e.strName, path_, why.empty() ? kWriteFailed : why, true);
      continue;
    }
    if (!EntryDone(i, written)) return kUnpackStoppedBudget;
  }
  return kUnpackDone;
}

#include "readers/chm/chm_parser.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "foundation/byte_view.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/disk_io.h"
#include "readers/archive/unpack_budget.h"
#include "readers/codecs/lzx.h"

namespace {

// The file header: "ITSF", then the directory's place and size; version 3
// adds the place of the content, which otherwise follows the directory.
constexpr size_t kFileHeaderV2 = 0x58;
constexpr size_t kFileHeaderV3 = 0x60;
// The directory header: "ITSP", the chunk size, the first listing chunk and
// the number of chunks; the chunks follow it.
constexpr size_t kDirectoryHeader = 0x30;
// A listing chunk: "PMGL", the size of the free area at its end, the
// previous and next chunk; the entries start after these 20 bytes.
constexpr size_t kListingHeader = 20;
constexpr uint32_t kMinChunk = 64, kMaxChunk = 0x10000;
constexpr uint32_t kNoChunk = 0xFFFFFFFF;
// A listing larger than this is not a help file anybody made; it is cut.
constexpr size_t kMaxListed = 1 << 18;
constexpr uint64_t kMaxListedNameBytes = 16u << 20;

constexpr size_t kCopyChunk = 64 * 1024;
// The compressed section: frames of 32 KiB of output, decoded from the
// frame after the last reset point on. A frame's input is never much larger
// than its output; one that claims more is damaged.
constexpr uint64_t kFrameLength = cLzxDecoder::kFrameSize;
constexpr uint64_t kMaxFrameInput = 4 * kFrameLength;
constexpr uint64_t kMaxResetTable = 16u << 20;
constexpr uint64_t kResetTableHeader = 40;
// Frames decoded for one help file, beyond one pass over its section: names
// that overlap or go back make the decoder start again at a reset point.
constexpr uint64_t kRedecodeFactor = 4, kRedecodeSlack = 64;

constexpr std::string_view kControlName = "::DataSpace/Storage/MSCompressed/ControlData";
constexpr std::string_view kContentName = "::DataSpace/Storage/MSCompressed/Content";
constexpr std::string_view kResetTableName =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
    "InstanceData/ResetTable";

struct Entry {
  std::string name;
  uint64_t section = 0, offset = 0, length = 0;
  int32_t number = 0;  // 1-based place in the listing
};

// A count of the listing: 7 bits a byte, most significant first, the high
// bit set on every byte but the last. More than 63 bits is damage.
bool ReadEncInt(ByteView chunk, uint64_t& pos, uint64_t end, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 9; ++i) {
    if (pos >= end) return false;
    const uint8_t b = chunk.data()[pos++];
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// The lower-cased extension of an entry's name ("" when it has none).
std::string Extension(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

enum class Outcome { kDone, kDamaged, kStopped };

// The help file's bytes; every read is checked against its size.
class HelpBytes {
 public:
  explicit HelpBytes(const std::wstring& path) : file_(path) {}
  bool IsOpen() const { return file_.IsOpen(); }
  uint64_t Size() const { return file_.Size(); }
  bool Fits(uint64_t offset, uint64_t length) const {
    return offset <= Size() && length <= Size() - offset;
  }
  bool Read(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) const {
    out.clear();
    if (!Fits(offset, length)) return false;
    out.resize(static_cast<size_t>(length));
    return file_.ReadAt(offset, out.data(), out.size()) == out.size();
  }

 private:
  os::ReadOnlyFile file_;
};

// The compressed section, decoded frame by frame: a frame is found through
// the reset table, and decoding starts afresh at every reset point.
class CompressedSection {
 public:
  using Sink = std::function<bool(const uint8_t*, size_t)>;

  CompressedSection(const HelpBytes& file, cUnpackBudget* budget) : file_(file), budget_(budget) {}

  // From the control data, the reset table and the content's place (in the
  // file); the problem when they make no sense.
  bool Open(ByteView control, ByteView table, uint64_t content_at, uint64_t content_length,
            std::wstring& problem);

  // Hands bytes [offset, offset + length) of the section to sink.
  Outcome Copy(uint64_t offset, uint64_t length, const Sink& sink, std::wstring& problem);

 private:
  Outcome Frame(uint64_t frame, std::wstring& problem);

  const HelpBytes& file_;
  cUnpackBudget* budget_;
  unsigned window_bits_ = 0;
  uint64_t reset_frames_ = 1;
  uint64_t content_at_ = 0, compressed_ = 0, uncompressed_ = 0;
  std::vector<uint64_t> starts_;  // compressed offset of each frame
  std::unique_ptr<cLzxDecoder> decoder_;
  uint64_t next_ = 0;             // the frame the decoder reads next
  uint64_t held_ = UINT64_MAX;    // the frame in frame_
  std::vector<uint8_t> frame_, input_;
  uint64_t decoded_ = 0, decode_limit_ = 0;
};

bool CompressedSection::Open(ByteView control, ByteView table, uint64_t content_at,
                             uint64_t content_length, std::wstring& problem) {
  // Control data: its size in words, "LZXC", a version, the reset interval
  // and the window (version 2 counts both in frames of 32 KiB, version 1 in bytes).
  if (!control.Equals(4, "LZXC") || !control.U32(16)) {
    problem = L"compressed section without its control data";
    return false;
  }
  const uint32_t version = *control.U32(8);
  uint64_t reset = *control.U32(12), window = *control.U32(16);
  if (version == 2) {
    reset *= kFrameLength;
    window *= kFrameLength;
  }
  window_bits_ = 0;
  for (unsigned bits = cLzxDecoder::kMinWindowBits; bits <= cLzxDecoder::kMaxWindowBits; ++bits)
    if (window == (uint64_t{1} << bits)) window_bits_ = bits;
  if (window_bits_ == 0 || reset == 0 || reset % kFrameLength != 0) {
    problem = L"compressed section with an impossible window or reset interval";
    return false;
  }
  reset_frames_ = reset / kFrameLength;
  // Reset table: version, entry count, entry size, where the entries start,
  // the section's two lengths and the frame length; then one compressed
  // offset per frame.
  const auto count = table.U32(4), entry_size = table.U32(8), entries_at = table.U32(12);
  const auto uncompressed = table.U64(16), compressed = table.U64(24), frame = table.U64(32);
  if (!count || *entry_size != 8 || *entries_at < kResetTableHeader || *frame != kFrameLength) {
    problem = L"compressed section with a damaged reset table";
    return false;
  }
  const uint64_t room = *entries_at <= table.size() ? (table.size() - *entries_at) / 8 : 0;
  const uint64_t listed = std::min<uint64_t>(*count, room);
  starts_.resize(static_cast<size_t>(listed));
  for (uint64_t i = 0; i < listed; ++i) starts_[i] = *table.U64(*entries_at + i * 8);
  content_at_ = content_at;
  compressed_ = std::min(*compressed, content_length);
  // The section holds no more frames than the table finds.
  uncompressed_ = std::min(*uncompressed, listed * kFrameLength);
  const uint64_t frames = (uncompressed_ + kFrameLength - 1) / kFrameLength;
  decode_limit_ = frames * kRedecodeFactor + kRedecodeSlack;
  return true;
}

Outcome CompressedSection::Frame(uint64_t frame, std::wstring& problem) {
  if (held_ == frame) return Outcome::kDone;
  const uint64_t reset_point = frame - frame % reset_frames_;
  if (!decoder_ || next_ > frame || next_ < reset_point) {
    decoder_.reset();
    next_ = reset_point;
  }
  held_ = UINT64_MAX;
  while (next_ <= frame) {
    // Every reset point starts a new stream: fresh window, trees and header.
    if (!decoder_ || next_ % reset_frames_ == 0)
      decoder_ = std::make_unique<cLzxDecoder>(window_bits_);
    if (budget_ && !budget_->TakeBytes(0)) return Outcome::kStopped;
    if (++decoded_ > decode_limit_) {
      problem = L"compressed section read over and over";
      return Outcome::kDamaged;
    }
    const uint64_t from = starts_[next_];
    const uint64_t to = next_ + 1 < starts_.size() ? starts_[next_ + 1] : compressed_;
    if (from > to || to > compressed_ || to - from > kMaxFrameInput ||
        !file_.Read(content_at_ + from, to - from, input_)) {
      problem = L"compressed frame outside the section";
      decoder_.reset();
      return Outcome::kDamaged;
    }
    // Whole frames, the last one too: compilers compress the section padded
    // to a whole frame, and a match may run on into the padding.
    if (!decoder_->DecodeFrame(input_.data(), input_.size(), kFrameLength, frame_)) {
      problem = L"compressed frame damaged";
      decoder_.reset();
      return Outcome::kDamaged;
    }
    held_ = next_++;
  }
  return Outcome::kDone;
}

Outcome CompressedSection::Copy(uint64_t offset, uint64_t length, const Sink& sink,
                                std::wstring& problem) {
  const uint64_t end = offset + std::min(length, UINT64_MAX - offset);
  const uint64_t stop = std::min(end, uncompressed_);
  for (uint64_t at = offset; at < stop;) {
    const Outcome got = Frame(at / kFrameLength, problem);
    if (got != Outcome::kDone) return got;
    const uint64_t within = at % kFrameLength;
    const uint64_t n = std::min<uint64_t>(frame_.size() - within, stop - at);
    if (!sink(frame_.data() + within, static_cast<size_t>(n))) return Outcome::kStopped;
    at += n;
  }
  if (stop < end || offset > uncompressed_) {
    problem = L"entry past the end of the compressed section";
    return Outcome::kDamaged;
  }
  return Outcome::kDone;
}

class Extraction {
 public:
  Extraction(const std::wstring& file, const std::wstring& folder, cUnpackBudget* budget,
             cMemoryEntries* memory, const cCHMParser::EntryDone& done)
      : file_(file),
        output_(folder, budget, memory),
        budget_(budget),
        section_(file_, budget),
        done_(done) {}

  // Lists and writes; false when the file is no help file at all.
  bool Run();
  const std::wstring& Problem() const { return problem_; }
  bool Cut() const { return cut_; }
  bool Stopped() const { return stopped_; }

 private:
  bool ReadListing(uint64_t directory_at, uint64_t directory_length);
  void ReadChunk(ByteView chunk);
  const Entry* Find(std::string_view name) const;
  // Tells the caller of the entry just finished; false when it asks to stop.
  bool Done(const std::wstring& written, int32_t number) {
    if (!done_ || done_(written, number, position_, total_)) return true;
    stopped_ = true;
    return false;
  }
  bool OpenCompressed();
  // Small internal entries of the uncompressed section, whole.
  bool ReadInternal(std::string_view name, uint64_t limit, std::vector<uint8_t>& out);
  void WriteEntry(const Entry& e);
  void Damage(const std::wstring& what) {
    if (problem_.empty()) problem_ = what;
  }

  HelpBytes file_;
  basZipDiskIO::cUnpackOutput output_;
  cUnpackBudget* budget_;
  CompressedSection section_;
  bool compressed_tried_ = false, compressed_ok_ = false;
  uint64_t content_at_ = 0;
  std::vector<Entry> entries_;
  uint64_t name_bytes_ = 0;
  std::wstring problem_;
  bool cut_ = false;
  const cCHMParser::EntryDone& done_;
  int32_t position_ = 0, total_ = 0;
  bool stopped_ = false;
};

bool Extraction::Run() {
  if (!file_.IsOpen()) return false;
  std::vector<uint8_t> head;
  if (!file_.Read(0, std::min<uint64_t>(file_.Size(), kFileHeaderV3), head) ||
      head.size() < kFileHeaderV2 || !ByteView(head).Equals(0, "ITSF"))
    return false;
  const ByteView h(head);
  const uint32_t version = *h.U32(4), header_length = *h.U32(8);
  const uint64_t directory_at = *h.U64(72), directory_length = *h.U64(80);
  if (!file_.Fits(directory_at, directory_length)) {
    Damage(L"directory outside the file");
    return true;
  }
  content_at_ = version >= 3 && header_length >= kFileHeaderV3 && head.size() >= kFileHeaderV3
                    ? *h.U64(88)
                    : directory_at + directory_length;
  if (!ReadListing(directory_at, directory_length)) return true;
  // Names in the help file's own tree, in the order of their bytes in each
  // section, so the compressed one is decoded once from front to back.
  std::vector<const Entry*> files;
  for (const Entry& e : entries_)
    if (e.name.size() > 1 && e.name[0] == '/' && e.name.back() != '/' && e.length > 0)
      files.push_back(&e);
  std::stable_sort(files.begin(), files.end(), [](const Entry* a, const Entry* b) {
    return a->section != b->section ? a->section < b->section : a->offset < b->offset;
  });
  // Names for the very bytes of a name before them, with the same extension,
  // are that file again: what a scan makes of it is already known, and
  // thousands of such names never spend the budget before a file that is
  // not one of them.
  std::set<std::tuple<uint64_t, uint64_t, uint64_t, std::string>> taken;
  std::erase_if(files, [&taken](const Entry* e) {
    return !taken.emplace(e->section, e->offset, e->length, Extension(e->name)).second;
  });
  total_ = static_cast<int32_t>(files.size());
  for (const Entry* e : files) {
    if (budget_ && !budget_->TakeEntry()) cut_ = true;
    if (cut_ || stopped_) break;
    ++position_;
    WriteEntry(*e);
  }
  return true;
}

bool Extraction::ReadListing(uint64_t directory_at, uint64_t directory_length) {
  std::vector<uint8_t> head;
  if (directory_length < kDirectoryHeader || !file_.Read(directory_at, kDirectoryHeader, head) ||
      !ByteView(head).Equals(0, "ITSP")) {
    Damage(L"directory header damaged");
    return false;
  }
  const ByteView h(head);
  const uint64_t header_length = *h.U32(8);
  const uint32_t chunk_size = *h.U32(16), first = *h.U32(32);
  uint64_t chunks = *h.U32(44);
  if (header_length < kDirectoryHeader || header_length > directory_length ||
      chunk_size < kMinChunk || chunk_size > kMaxChunk) {
    Damage(L"directory header damaged");
    return false;
  }
  // Only chunks that exist in the file are read, whatever the count says.
  const uint64_t chunks_at = directory_at + header_length;
  chunks = std::min<uint64_t>(chunks, (file_.Size() - chunks_at) / chunk_size);
  std::vector<bool> visited(static_cast<size_t>(chunks), false);
  std::vector<uint8_t> chunk;
  for (uint32_t at = first; at != kNoChunk;) {
    if (at >= chunks) {
      Damage(L"directory chunk outside the directory");
      break;
    }
    if (visited[at]) {
      Damage(L"directory chunks in a loop");
      break;
    }
    visited[at] = true;
    if (budget_ && !budget_->TakeBytes(0)) {
      cut_ = true;
      return false;
    }
    if (!file_.Read(chunks_at + uint64_t{at} * chunk_size, chunk_size, chunk) ||
        !ByteView(chunk).Equals(0, "PMGL")) {
      Damage(L"directory chunk damaged");
      break;
    }
    ReadChunk(chunk);
    if (entries_.size() >= kMaxListed || name_bytes_ >= kMaxListedNameBytes) {
      Damage(L"directory listing too long");
      break;
    }
    at = *ByteView(chunk).U32(16);
  }
  return true;
}

void Extraction::ReadChunk(ByteView chunk) {
  const uint64_t free_space = *chunk.U32(4);
  if (free_space > chunk.size() - kListingHeader) {
    Damage(L"directory chunk damaged");
    return;
  }
  const uint64_t end = chunk.size() - free_space;
  uint64_t pos = kListingHeader;
  while (pos < end && entries_.size() < kMaxListed && name_bytes_ < kMaxListedNameBytes) {
    uint64_t name_length = 0;
    Entry e;
    if (!ReadEncInt(chunk, pos, end, name_length) || name_length > end - pos) {
      Damage(L"directory entry damaged");
      return;
    }
    e.name.assign(reinterpret_cast<const char*>(chunk.data() + pos),
                  static_cast<size_t>(name_length));
    pos += name_length;
    if (!ReadEncInt(chunk, pos, end, e.section) || !ReadEncInt(chunk, pos, end, e.offset) ||
        !ReadEncInt(chunk, pos, end, e.length)) {
      Damage(L"directory entry damaged");
      return;
    }
    e.number = static_cast<int32_t>(entries_.size() + 1);
    name_bytes_ += name_length;
    entries_.push_back(std::move(e));
  }
}

const Entry* Extraction::Find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

bool Extraction::ReadInternal(std::string_view name, uint64_t limit, std::vector<uint8_t>& out) {
  const Entry* e = Find(name);
  return e && e->section == 0 && e->length <= limit && e->offset <= UINT64_MAX - content_at_ &&
         file_.Read(content_at_ + e->offset, e->length, out);
}

bool Extraction::OpenCompressed() {
  if (compressed_tried_) return compressed_ok_;
  compressed_tried_ = true;
  std::vector<uint8_t> control, table;
  const Entry* content = Find(kContentName);
  std::wstring problem;
  if (!ReadInternal(kControlName, 4096, control) ||
      !ReadInternal(kResetTableName, kMaxResetTable, table) || !content ||
      content->section != 0 || content->offset > UINT64_MAX - content_at_ ||
      !file_.Fits(content_at_ + content->offset, content->length)) {
    Damage(L"compressed section incomplete");
    return false;
  }
  compressed_ok_ = section_.Open(control, table, content_at_ + content->offset, content->length,
                                 problem);
  if (!compressed_ok_) Damage(problem);
  return compressed_ok_;
}

void Extraction::WriteEntry(const Entry& e) {
  if (e.section > 1) {
    Damage(L"entry in an unknown section");
    return;
  }
  if (e.section == 1 && !OpenCompressed()) return;
  const std::wstring name = text::FromUtf8(e.name);
  std::wstring note;
  auto began = output_.Begin(name, e.number, note);
  // A name whose folder is a file already (or the reverse) is kept under a
  // short substitute in the folder itself.
  if (began == basZipDiskIO::WriteResult::kFailed) began = output_.Begin(L"", e.number, note);
  if (began != basZipDiskIO::WriteResult::kWritten) {
    Damage(L"entry could not be written: " + name);
    return;
  }
  bool refused = false;
  auto sink = [&](const uint8_t* data, size_t size) {
    refused = !output_.Write(data, size);
    return !refused;
  };
  Outcome done = Outcome::kDone;
  std::wstring problem;
  if (e.section == 0) {
    // Only the bytes the file holds are copied, whatever the entry claims.
    const uint64_t at = content_at_ + std::min(e.offset, UINT64_MAX - content_at_);
    const uint64_t available = at < file_.Size() ? file_.Size() - at : 0;
    const uint64_t want = std::min(e.length, available);
    std::vector<uint8_t> chunk;
    for (uint64_t done_bytes = 0; done_bytes < want && !refused;) {
      const uint64_t n = std::min<uint64_t>(kCopyChunk, want - done_bytes);
      if (!file_.Read(at + done_bytes, n, chunk) || !sink(chunk.data(), chunk.size())) break;
      done_bytes += n;
    }
    if (!refused && want < e.length) {
      done = Outcome::kDamaged;
      problem = L"entry past the end of the file";
    }
  } else {
    done = section_.Copy(e.offset, e.length, sink, problem);
  }
  const std::wstring written = output_.Finish(0, 0);
  if (output_.BudgetSpent() || (done == Outcome::kStopped && !refused)) {
    cut_ = true;
  } else if (refused) {
    Damage(L"entry could not be written: " + name);
  } else if (done == Outcome::kDamaged) {
    Damage(problem + L": " + name);
  }
  // What was written of it, whole or not, is the caller's to scan.
  Done(written, e.number);
}

}  // namespace

bool cCHMParser::ParseCHM(const std::wstring& strCHMFile, const std::wstring& strOutputPath) {
  faulted_ = false;
  cut_ = false;
  stopped_ = false;
  Extraction run(strCHMFile, strOutputPath, budget_, memory_, entry_done_);
  run.Run();
  cut_ = run.Cut();
  stopped_ = run.Stopped();
  if (!run.Problem().empty()) {
    faulted_ = true;
    errors::SetError(errors::kBadFormat, L"help file damaged (" + run.Problem() + L")");
    basCoreEngine::WriteErrorLog(L"(CHM.Parse)" + strCHMFile);
  }
  return true;
}

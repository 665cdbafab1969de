// The RAR 5 decompressor (unpack version 50): LZ with canonical Huffman
// tables, a distance cache of four, and the delta, E8, E8E9 and ARM filters
// applied as the output leaves the window. Data only: packed bytes come from
// a source, unpacked bytes go to a sink, and nothing here touches a file.
//
// Use, one entry at a time and in archive order:
//
//   cRar5Unpack unpack(max_window);                 // once per archive
//   for each file entry of method 1-5:
//     if (unpack.BeginEntry(dict, solid, unpacked_size) != kDone) refuse the entry;
//     result = unpack.Decode(source, sink);          // kDone when whole
//
// - dict is cRar5Unpack::DictionarySize(compression_info) of the file header;
//   solid is the header's solid flag (bit 6 of compression_info).
//   unpacked_size is the declared size (kUnknownSize when the header has
//   none): the sink never receives more, and decoding stops there.
// - A dictionary larger than max_window (default 256 MB) is refused with
//   kWindowTooLarge before any memory is taken. The window is the dictionary
//   rounded up to a power of two; a non-solid entry of known size gets a
//   window that holds it whole (at least 8 MB when the entry is larger, so
//   that a filter's block fits while it waits for its data).
// - Solid entries continue the window, the tables and the distance cache of
//   the entry before; that entry must have been decoded whole (kDone), even
//   when the caller only skips it (a sink that discards). Otherwise BeginEntry
//   of a solid entry gives kNotReady.
// - The source gives the entry's packed bytes in order, across volumes if the
//   entry is split: it fills up to max bytes and returns how many; 0 means
//   there are no more. The sink returns false to stop (Decode then gives
//   kStopped). Decoding never reads more than the packed bytes, never writes
//   past its window, and ends on every damaged or short stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class cRar5Unpack {
 public:
  enum Result {
    kDone,            // the entry was decoded whole
    kStopped,         // the sink asked to stop
    kTruncated,       // the packed data ended early
    kDamaged,         // the packed data breaks the format (bad block, table, code or distance)
    kWindowTooLarge,  // the dictionary exceeds the window cap, or no dictionary size is valid
    kNoMemory,        // the window could not be allocated
    kUnsupported,     // an algorithm version this decoder does not know
    kNotReady,        // a solid entry whose predecessor was not decoded whole, or no BeginEntry
  };

  using Source = std::function<size_t(uint8_t* dst, size_t max)>;
  using Sink = std::function<bool(const uint8_t* data, size_t size)>;

  static constexpr uint64_t kDefaultMaxWindow = uint64_t{256} << 20;
  static constexpr uint64_t kUnknownSize = UINT64_MAX;

  explicit cRar5Unpack(uint64_t max_window = kDefaultMaxWindow);
  ~cRar5Unpack();
  cRar5Unpack(const cRar5Unpack&) = delete;
  cRar5Unpack& operator=(const cRar5Unpack&) = delete;

  // The dictionary size a RAR 5 file header's compression field asks for
  // (RAR 5.0 and the larger, fractional sizes of RAR 7); 0 when the field's
  // version is unknown.
  static uint64_t DictionarySize(uint64_t compression_info);
  // Bits 0-5 of the compression field: 0 (RAR 5.0) or 1 (RAR 7, more distance codes).
  static unsigned AlgorithmVersion(uint64_t compression_info) {
    return static_cast<unsigned>(compression_info & 0x3F);
  }

  // Prepares the next entry. version is AlgorithmVersion of the header;
  // kDone when Decode may run.
  Result BeginEntry(uint64_t dict_size, bool solid, uint64_t unpacked_size, unsigned version = 0);
  Result Decode(const Source& source, const Sink& sink);

  // Bytes given to the sink for the current entry.
  uint64_t Produced() const { return produced_; }
  // A short English description of a result, for logs.
  static const wchar_t* Describe(Result result);

 private:
  struct Table;
  struct Filter {
    uint64_t start;  // position in the solid stream
    uint32_t length;
    uint8_t type;
    uint8_t channels;
  };

  bool SetWindow(uint64_t size);
  Result Run();
  Result ReadBlockHeader();
  bool ReadTables();
  Result DecodeBlock();
  bool ReadFilter();
  Result Flush();
  bool Emit(uint64_t from, uint64_t to);
  bool EmitBytes(const uint8_t* data, size_t size, uint64_t at);
  void ApplyFilter(const Filter& f, uint8_t* data);
  bool Fill(size_t need);

  uint64_t max_window_;
  unsigned version_ = 0;

  // The window: a power of two; positions are counted from the start of the
  // solid stream and mapped by the mask.
  std::unique_ptr<uint8_t[]> window_;
  uint64_t win_size_ = 0;
  uint64_t win_mask_ = 0;
  uint64_t unp_pos_ = 0;    // next position to decode
  uint64_t wr_pos_ = 0;     // next position to hand out (filters wait behind it)
  uint64_t held_base_ = 0;  // the window holds real data from here on
  uint64_t entry_start_ = 0;
  uint64_t entry_end_ = 0;
  uint64_t decode_end_ = 0;  // entry_end_, or the end of a filter over the entry's end
  uint64_t produced_ = 0;

  std::unique_ptr<Table> tables_;
  bool tables_read_ = false;
  uint64_t dist_cache_[4] = {};
  uint32_t last_length_ = 0;
  std::vector<Filter> filters_;
  size_t filter_head_ = 0;
  std::vector<uint8_t> filter_buf_;
  std::vector<uint8_t> delta_buf_;

  // Input: whole blocks are held in memory, with slack for look-ahead.
  std::vector<uint8_t> in_;
  size_t in_pos_ = 0;
  size_t in_len_ = 0;
  bool source_done_ = false;
  uint64_t bit_pos_ = 0;    // within in_ while a block is decoded
  uint64_t block_end_ = 0;  // bit position where the current block ends
  bool last_block_ = false;
  bool table_flag_ = false;

  bool ready_ = false;          // BeginEntry succeeded and Decode has not run
  bool stream_intact_ = false;  // the solid stream may continue
  const Source* source_ = nullptr;
  const Sink* sink_ = nullptr;
};

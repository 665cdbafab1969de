/*
 * Decodes an LZX stream frame by frame into a circular window and copies each finished frame out,
 * undoing the x86 call translation in the copy. DecodeFrame starts a new bit reader on each
 * frame's input, but the window, repeat offsets, code lengths and the rest of an open block carry
 * over, so one decoder must get the frames in stream order. ReadBlockHeader prepares each block;
 * CopyRaw or DecodeCompressed then advances pos_ and total_ together.
 */
#include "readers/codecs/lzx.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPreSymbols = 20;
constexpr size_t kLengthSymbols = 249;
constexpr size_t kMaxSlots = 50;
// Frames past the first 1 GiB of a stream are never E8-translated.
constexpr uint32_t kE8Frames = 32768;

// Each slot starts where the previous one ends: slot 4 has base 4 and 1 extra bit, so slot 5 has
// base 6 and slot 6 has base 8.
struct SlotTables {
  uint8_t extra[kMaxSlots];
  uint32_t base[kMaxSlots];
  constexpr SlotTables() : extra(), base() {
    uint32_t b = 0;
    for (size_t i = 0; i < kMaxSlots; ++i) {
      const size_t e = i < 4 ? 0 : std::min<size_t>((i - 2) / 2, 17);
      extra[i] = static_cast<uint8_t>(e);
      base[i] = b;
      b += 1u << e;
    }
  }
};
constexpr SlotTables kSlots;

// As many slots as it takes to reach the window size. From slot 36 on the extra bits stay at 17,
// so a slot adds just 131,072 and the largest windows need more than 2 slots per bit.
size_t SlotCount(unsigned window_bits) {
  if (window_bits == 21) return 50;
  if (window_bits == 20) return 42;
  return window_bits * 2;
}

}  // namespace

// The bit stream: 16-bit little-endian words, each read from its most
// significant bit. Uncompressed blocks switch to plain bytes after padding to
// the next word.
class cLzxDecoder::Bits {
 public:
  Bits(const uint8_t* in, size_t size) : in_(in), size_(size) {}

  uint32_t Peek(int n) {
    Fill();
    return n == 0 ? 0 : static_cast<uint32_t>(buf_ >> (64 - n));
  }
  void Remove(int n) {
    buf_ = n >= 64 ? 0 : buf_ << n;
    left_ -= n;
  }
  // At most 32 bits.
  uint32_t Read(int n) {
    const uint32_t v = Peek(n);
    Remove(n);
    return v;
  }

  // Drops the padding before plain bytes: the rest of the word in hand, or a
  // whole word when none is begun.
  void AlignForBytes() {
    Fill();
    const int partial = left_ % 16;
    Remove(partial ? partial : 16);
    // Gives back the whole words that Fill took in advance: with 53 bits left, 5 are dropped and
    // next_ goes back 6 bytes.
    next_ -= static_cast<size_t>(left_ / 8);
    buf_ = 0;
    left_ = 0;
  }
  // Plain bytes; only between AlignForBytes and the next bit read.
  bool ReadBytes(uint8_t* out, size_t n) {
    if (next_ > size_ || size_ - next_ < n) return false;
    if (n) std::memcpy(out, in_ + next_, n);
    next_ += n;
    return true;
  }

  // A stream may read one zero word past its end (its last bits are padded);
  // more means the input ended early.
  bool Overrun() const { return next_ * 8 - static_cast<size_t>(left_) > (size_ + 2) * 8; }

 private:
  // Keeps the unread bits at the top of buf_ and leaves at least 49 of them. Past the end it feeds
  // zero words yet still advances next_, which lets Overrun measure the excess.
  void Fill() {
    while (left_ <= 48) {
      uint32_t w = 0;
      if (next_ < size_) w = in_[next_];
      if (next_ + 1 < size_) w |= static_cast<uint32_t>(in_[next_ + 1]) << 8;
      next_ += 2;
      buf_ |= static_cast<uint64_t>(w) << (48 - left_);
      left_ += 16;
    }
  }

  const uint8_t* in_;
  size_t size_;
  size_t next_ = 0;
  uint64_t buf_ = 0;
  int left_ = 0;
};

// Accepts a complete code or no code at all; over-subscribed and incomplete lengths fail. An empty
// tree is valid until a symbol is asked of it, when Decode returns -1.
bool cLzxDecoder::Tree::Build(const uint8_t* lengths, size_t n) {
  count.fill(0);
  for (size_t i = 0; i < n; ++i) {
    if (lengths[i] > 16) return false;
    ++count[lengths[i]];
  }
  count[0] = 0;
  int32_t room = 1;
  bool any = false;
  for (int len = 1; len <= 16; ++len) {
    room = room * 2 - count[len];
    if (room < 0) return false;
    any = any || count[len] != 0;
  }
  empty = !any;
  if (empty) return true;
  if (room != 0) return false;
  std::array<uint16_t, 17> offs{};
  for (int len = 1; len < 16; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + count[len]);
  sorted.assign(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (lengths[i]) sorted[offs[lengths[i]]++] = static_cast<uint16_t>(i);
  table.assign(size_t{1} << kTableBits, 0);
  uint32_t code = 0;
  size_t index = 0;
  for (int len = 1; len <= kTableBits; ++len) {
    for (uint16_t k = 0; k < count[len]; ++k, ++code) {
      // The symbol sits above the length in the low 5 bits: symbol 5 with length 3 is 163. As len
      // is at least 1, a zero entry marks a code longer than kTableBits.
      const uint16_t entry = static_cast<uint16_t>(sorted[index++] << 5 | len);
      const uint32_t from = code << (kTableBits - len), to = (code + 1) << (kTableBits - len);
      std::fill(table.begin() + from, table.begin() + to, entry);
    }
    code <<= 1;
  }
  return true;
}

int cLzxDecoder::Tree::Decode(Bits& bits) const {
  if (empty) return -1;
  const uint32_t peek = bits.Peek(16);
  const uint16_t entry = table[peek >> (16 - kTableBits)];
  if (entry) {
    bits.Remove(entry & 31);
    return entry >> 5;
  }
  // Longer codes: canonical order, one length at a time.
  int32_t code = 0, first = 0, index = 0;
  // first is the first code of this length and index its place in sorted. With lengths 1, 2, 2 the
  // bits 11 give code 3, first 2 and index 1 at length 2, thus sorted[2].
  for (int len = 1; len <= 16; ++len) {
    code |= static_cast<int32_t>((peek >> (16 - len)) & 1);
    const int32_t n = count[len];
    if (code - first < n) {
      bits.Remove(len);
      return sorted[static_cast<size_t>(index + code - first)];
    }
    index += n;
    first = (first + n) << 1;
    code <<= 1;
  }
  return -1;
}

cLzxDecoder::cLzxDecoder(unsigned window_bits) {
  if (window_bits < kMinWindowBits || window_bits > kMaxWindowBits) {
    broken_ = true;
    return;
  }
  window_size_ = size_t{1} << window_bits;
  window_.assign(window_size_, 0);
  // Each main symbol from 256 up pairs a slot with one of 8 length headers; 16 window bits give 32
  // slots and 512 symbols.
  main_symbols_ = 256 + 8 * SlotCount(window_bits);
  main_len_.assign(main_symbols_, 0);
  length_len_.assign(kLengthSymbols, 0);
}

// Tree lengths as deltas of the previous ones, coded with a small tree of 20
// symbols sent first: 0-16 a delta, 17 and 18 runs of zeros, 19 a run of one
// delta. Runs may spill past last (into the next part of the same table).
bool cLzxDecoder::ReadLengths(Bits& bits, uint8_t* lengths, size_t first, size_t last) {
  uint8_t pre_len[kPreSymbols];
  for (uint8_t& l : pre_len) l = static_cast<uint8_t>(bits.Read(4));
  Tree pre;
  if (!pre.Build(pre_len, kPreSymbols)) return false;
  // The bound is the whole table, not last: a run from the first part may spill into the second,
  // whose own call then takes its deltas from the spilled values.
  const size_t size = lengths == main_len_.data() ? main_len_.size() : length_len_.size();
  auto put = [&](size_t x, uint8_t v) {
    if (x < size) lengths[x] = v;
  };
  for (size_t x = first; x < last;) {
    const int z = pre.Decode(bits);
    if (z < 0) return false;
    if (z == 17 || z == 18) {
      const size_t run = z == 17 ? bits.Read(4) + 4 : bits.Read(5) + 20;
      for (size_t k = 0; k < run; ++k) put(x++, 0);
    } else if (z == 19) {
      const size_t run = bits.Read(1) + 4;
      const int d = pre.Decode(bits);
      if (d < 0 || d > 16) return false;
      const uint8_t v = static_cast<uint8_t>((lengths[x] + 17 - d) % 17);
      for (size_t k = 0; k < run; ++k) put(x++, v);
    } else {
      // Arithmetic modulo 17 keeps lengths within 0 to 16: old length 3 and delta 5 give 15.
      lengths[x] = static_cast<uint8_t>((lengths[x] + 17 - z) % 17);
      ++x;
    }
  }
  return true;
}

bool cLzxDecoder::ReadBlockHeader(Bits& bits) {
  const uint32_t type = bits.Read(3);
  const uint32_t hi = bits.Read(16);
  block_size_ = block_left_ = hi << 8 | bits.Read(8);
  // block_left_ at 0 means that a header is due, so an accepted block must hold output.
  if (block_size_ == 0) return false;
  switch (type) {
    case kAligned:
      for (uint8_t& l : aligned_len_) l = static_cast<uint8_t>(bits.Read(3));
      if (!aligned_.Build(aligned_len_.data(), aligned_len_.size())) return false;
      [[fallthrough]];
    case kVerbatim:
      // Lengths are deltas against the previous block's, so both tables persist between blocks.
      // The length tree may be empty, the main tree may not.
      if (!ReadLengths(bits, main_len_.data(), 0, 256) ||
          !ReadLengths(bits, main_len_.data(), 256, main_symbols_) ||
          !main_.Build(main_len_.data(), main_symbols_) || main_.empty ||
          !ReadLengths(bits, length_len_.data(), 0, kLengthSymbols) ||
          !length_.Build(length_len_.data(), kLengthSymbols))
        return false;
      break;
    case kUncompressed: {
      bits.AlignForBytes();
      uint8_t r[12];
      if (!bits.ReadBytes(r, sizeof r)) return false;
      for (int i = 0; i < 3; ++i)
        r_[i] = static_cast<uint32_t>(r[4 * i]) | static_cast<uint32_t>(r[4 * i + 1]) << 8 |
                static_cast<uint32_t>(r[4 * i + 2]) << 16 |
                static_cast<uint32_t>(r[4 * i + 3]) << 24;
      break;
    }
    default:
      return false;
  }
  type_ = static_cast<BlockType>(type);
  return true;
}

// Symbols of a verbatim or aligned block until run bytes are out. A match
// may not reach past the frame or block, nor before the stream's start.
bool cLzxDecoder::DecodeCompressed(Bits& bits, size_t run) {
  size_t done = 0;
  while (done < run) {
    const int sym = main_.Decode(bits);
    if (sym < 0) return false;
    if (sym < 256) {
      // pos_ needs no wrap here: run ends within the frame, and DecodeFrame resets pos_ at the
      // window's end.
      window_[pos_++] = static_cast<uint8_t>(sym);
      ++done;
      ++total_;
      continue;
    }
    const uint32_t header = static_cast<uint32_t>(sym - 256) & 7;
    const size_t slot = static_cast<size_t>(sym - 256) >> 3;
    size_t len = header;
    if (header == 7) {
      const int more = length_.Decode(bits);
      if (more < 0) return false;
      len += static_cast<size_t>(more);
    }
    len += 2;
    uint32_t offset;
    if (slot == 0) {
      offset = r_[0];
    } else if (slot == 1) {
      offset = r_[1];
      r_[1] = r_[0];
      r_[0] = offset;
    } else if (slot == 2) {
      // A swap with r_[0]: r_[1] stays, unlike in the shift for a new offset.
      offset = r_[2];
      r_[2] = r_[0];
      r_[0] = offset;
    } else {
      const int extra = kSlots.extra[slot];
      offset = kSlots.base[slot] - 2;
      if (type_ == kAligned && extra >= 3) {
        // The upper bits are plain and the low 3 are coded: slot 12 (base 64, 5 extra bits) with 2
        // and 5 gives 62 + 16 + 5 = 83.
        offset += bits.Read(extra - 3) << 3;
        const int low = aligned_.Decode(bits);
        if (low < 0) return false;
        offset += static_cast<uint32_t>(low);
      } else {
        offset += bits.Read(extra);
      }
      r_[2] = r_[1];
      r_[1] = r_[0];
      r_[0] = offset;
    }
    // Repeat offsets need this check too, since an uncompressed block can load any value.
    if (len > run - done || offset == 0 || offset > total_ || offset >= window_size_) return false;
    size_t from = (pos_ + window_size_ - offset) & (window_size_ - 1);
    // Byte by byte, since an offset shorter than len reads bytes this loop has just written:
    // offset 1 repeats one byte.
    for (size_t k = 0; k < len; ++k) {
      window_[pos_++] = window_[from];
      from = (from + 1) & (window_size_ - 1);
    }
    done += len;
    total_ += len;
  }
  return true;
}

bool cLzxDecoder::CopyRaw(Bits& bits, size_t run) {
  if (!bits.ReadBytes(window_.data() + pos_, run)) return false;
  pos_ += run;
  total_ += run;
  return true;
}

// Undoes the compressor's turning of x86 CALL targets into absolute
// positions: E8 and a 32-bit value, never within the frame's last 10 bytes.
void cLzxDecoder::TranslateE8(uint8_t* data, size_t size) const {
  if (size <= 10) return;
  const int64_t start = static_cast<int64_t>(total_ - size);
  for (size_t i = 0; i < size - 10;) {
    if (data[i] != 0xE8) {
      ++i;
      continue;
    }
    uint8_t* p = data + i + 1;
    const int32_t abs = static_cast<int32_t>(static_cast<uint32_t>(p[0]) |
                                             static_cast<uint32_t>(p[1]) << 8 |
                                             static_cast<uint32_t>(p[2]) << 16 |
                                             static_cast<uint32_t>(p[3]) << 24);
    const int64_t cur = start + static_cast<int64_t>(i);
    if (abs >= -cur && abs < static_cast<int64_t>(e8_size_)) {
      // At position 1,000 with e8_size_ 10,000, a stored 1,500 becomes 500 and -200 becomes 9,800.
      const int64_t rel = abs >= 0 ? abs - cur : abs + static_cast<int64_t>(e8_size_);
      const uint32_t v = static_cast<uint32_t>(rel);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      p[3] = static_cast<uint8_t>(v >> 24);
    }
    // Skips the operand, so an E8 byte inside it is not taken for a call.
    i += 5;
  }
}

bool cLzxDecoder::DecodeFrame(const uint8_t* in, size_t in_size, size_t out_size,
                              std::vector<uint8_t>& out) {
  out.clear();
  // Only the last frame may be short: the frames must tile the window.
  if (broken_ || out_size == 0 || out_size > kFrameSize || short_frame_seen_) return Fail();
  short_frame_seen_ = out_size < kFrameSize;
  Bits bits(in, in_size);
  if (!header_read_) {
    header_read_ = true;
    if (bits.Read(1)) {
      const uint32_t hi = bits.Read(16);
      e8_size_ = hi << 16 | bits.Read(16);
    }
  }
  const size_t frame_start = pos_;
  size_t left = out_size;
  while (left > 0) {
    if (block_left_ == 0) {
      // An uncompressed block of odd size is followed by one pad byte. It is read only when
      // another header is due, perhaps in the next frame, so a stream ending in such a block needs
      // none.
      if (pad_pending_) {
        uint8_t pad;
        if (!bits.ReadBytes(&pad, 1)) return Fail();
        pad_pending_ = false;
      }
      if (!ReadBlockHeader(bits)) return Fail();
    }
    const size_t run = std::min<size_t>(block_left_, left);
    if (!(type_ == kUncompressed ? CopyRaw(bits, run) : DecodeCompressed(bits, run))) return Fail();
    block_left_ -= static_cast<uint32_t>(run);
    left -= run;
    if (type_ == kUncompressed && block_left_ == 0) pad_pending_ = (block_size_ & 1) != 0;
  }
  // Bit reads past the input gave zeros without failing, so the shortage is caught here, before
  // out is filled.
  if (bits.Overrun()) return Fail();
  out.assign(window_.begin() + static_cast<std::ptrdiff_t>(frame_start),
             window_.begin() + static_cast<std::ptrdiff_t>(frame_start + out_size));
  // Works on the copy: later matches must find the untranslated bytes in window_.
  if (e8_size_ && frames_ < kE8Frames) TranslateE8(out.data(), out.size());
  if (pos_ == window_size_) pos_ = 0;
  ++frames_;
  return true;
}

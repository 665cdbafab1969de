/*
 * Plans a strip that holds frames side by side as 8-bit indices, and fills it by expanding each
 * frame's LZW data. For one frame, Decode clears its place in the strip, joins the sub-blocks,
 * expands the codes into a private pixel buffer and copies the rows across, undoing interlacing.
 * DecodeFrames places each frame after the one before it, so its first pass must run before the
 * second. Damaged data leaves index 0 where no pixel was decoded.
 */
#include "controls/anigif/gif_lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "foundation/error_log.h"

namespace anigif {

namespace {

constexpr int kMaxCodes = 4096;

// One frame's LZW expansion. Buffers live across the frames of one file.
class FrameDecoder {
 public:
  // True when the codes reached their end or the last pixel. On false the strip may still hold the
  // pixels decoded up to the fault.
  bool Decode(ByteView data, const GifBlockEntry& block, const GifFrameRecord& frame,
              const IndexStripView& strip, int32_t x);

 private:
  // The image data's sub-blocks joined, followed by 8 zero bytes for the
  // word-wide bit reads.
  void GatherSubBlocks(ByteView data, uint64_t at, uint64_t end);
  // Expands codes into pixels_[0, total), index 0 past the last decoded
  // pixel; answers whether an end code or the last pixel was reached before
  // the data ran out or turned invalid.
  bool Expand(int min_code_size, uint64_t total);
  bool ExpandCodes(int min_code_size, uint64_t total, uint64_t& pos);

  std::vector<uint8_t> codes_;
  uint64_t code_bytes_ = 0;
  std::vector<uint8_t> pixels_;
  // A string is stored as the code of all but its last pixel (prefix_), that last pixel (suffix_),
  // its first pixel and its length. Single-pixel codes have no prefix_ entry, so walks along the
  // chain must stop below the clear code.
  uint16_t prefix_[kMaxCodes];
  uint16_t length_[kMaxCodes];
  uint8_t suffix_[kMaxCodes];
  uint8_t first_[kMaxCodes];
};

void FrameDecoder::GatherSubBlocks(ByteView data, uint64_t at, uint64_t end) {
  codes_.clear();
  while (at < end) {
    uint8_t n = data.data()[at++];
    if (n == 0) break;
    // A sub-block that claims more bytes than remain is cut to what is there.
    uint64_t take = std::min<uint64_t>(n, end - at);
    codes_.insert(codes_.end(), data.data() + at, data.data() + at + take);
    at += take;
  }
  // Counted before the padding is added, so the zero bytes are never taken for codes.
  code_bytes_ = codes_.size();
  codes_.resize(codes_.size() + 8, 0);
}

bool FrameDecoder::Expand(int min_code_size, uint64_t total) {
  // Writes may run one string (at most 4,096 bytes) past the last pixel.
  pixels_.resize(total + kMaxCodes);
  uint64_t pos = 0;
  bool complete = ExpandCodes(min_code_size, total, pos);
  // The buffer is reused, so without this the tail would show pixels of an earlier frame. pos can
  // pass total when the last string overshoots, hence the test.
  if (pos < total) std::memset(pixels_.data() + pos, 0, total - pos);
  return complete;
}

bool FrameDecoder::ExpandCodes(int min_code_size, uint64_t total, uint64_t& pos_out) {
  // A local position: the pixel writes could alias a referenced one.
  uint64_t pos = 0;
  bool ok = true;
  const int clear = 1 << min_code_size;
  const int end_code = clear + 1;
  for (int i = 0; i < clear; ++i) {
    length_[i] = 1;
    suffix_[i] = first_[i] = static_cast<uint8_t>(i);
  }
  uint8_t* out = pixels_.data();
  const uint8_t* in = codes_.data();
  const uint64_t bit_end = code_bytes_ * 8;
  uint64_t bit = 0;
  // With a code size of 8, clear is 256, end is 257, the first free code is 258 and codes start 9
  // bits wide.
  int width = min_code_size + 1, next = clear + 2, limit = 1 << width;
  int prev = -1;
  while (pos < total) {
    if (bit + width > bit_end) {
      ok = false;
      break;
    }
    uint64_t word;
    std::memcpy(&word, in + (bit >> 3), 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    int code = static_cast<int>((word >> (bit & 7)) & static_cast<uint64_t>(limit - 1));
    bit += width;
    if (code == clear) {
      // Old entries need no wiping: lowering next is enough to make them undefined.
      width = min_code_size + 1;
      limit = 1 << width;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end_code) break;
    // After a clear there is no previous string to extend, so this code defines no entry.
    if (prev < 0) {
      if (code > clear) {  // the first code after a clear must be a pixel
        ok = false;
        break;
      }
      out[pos++] = static_cast<uint8_t>(code);
      prev = code;
      continue;
    }
    int len, first;
    if (code < next) {
      len = length_[code];
      first = first_[code];
      // The chain runs from the last pixel to the first, so the string is written backwards from
      // its end.
      uint8_t* p = out + pos + len;
      for (int c = code; c >= clear; c = prefix_[c]) *--p = suffix_[c];
      *--p = static_cast<uint8_t>(first);
    } else if (code == next && next < kMaxCodes) {
      // The string just being defined: the previous one plus its own first pixel.
      len = length_[prev] + 1;
      // Pixels 7 7 7 can arrive as codes 7 and 258 while 258 is still next: the string is then 7
      // plus its own first pixel, 7 7.
      first = first_[prev];
      uint8_t* p = out + pos + len;
      *--p = static_cast<uint8_t>(first);
      for (int c = prev; c >= clear; c = prefix_[c]) *--p = suffix_[c];
      *--p = static_cast<uint8_t>(first);
    } else {
      ok = false;  // a code not yet defined
      break;
    }
    // The new entry is the previous string plus the first pixel of this one. Once 4096 codes
    // exist, decoding goes on with the table as it is until a clear.
    if (next < kMaxCodes) {
      prefix_[next] = static_cast<uint16_t>(prev);
      suffix_[next] = static_cast<uint8_t>(first);
      first_[next] = first_[prev];
      length_[next] = static_cast<uint16_t>(length_[prev] + 1);
      ++next;
      // When next reaches 512 the following code is read with 10 bits; at 12 bits the width stays.
      if (next == limit && width < 12) {
        ++width;
        limit <<= 1;
      }
    }
    pos += static_cast<uint64_t>(len);
    prev = code;
  }
  pos_out = pos;
  return ok;
}

bool FrameDecoder::Decode(ByteView data, const GifBlockEntry& block, const GifFrameRecord& frame,
                          const IndexStripView& strip, int32_t x) {
  // The frame's part of the strip starts at index 0.
  const int32_t rows = std::clamp(frame.Height, 0, strip.Height);
  const int32_t cols = x >= 0 && x < strip.Width ? std::clamp(frame.Width, 0, strip.Width - x) : 0;
  // Done before the data is checked, so a frame rejected below shows index 0, not what the strip
  // held before.
  for (int32_t r = 0; r < rows && cols > 0; ++r) std::memset(strip.Row(r) + x, 0, cols);
  if (rows == 0 || cols == 0 || block.Start < 1) return false;

  // Separator, left, top, width, height, packed byte, local table, code size.
  const uint64_t start = static_cast<uint64_t>(block.Start) - 1;
  // block.Start counts from 1. The end is limited by both the block's length and the data's size.
  const uint64_t end = std::min<uint64_t>(start + std::max(block.Length, 0), data.size());
  auto packed = data.U8(start + 9);
  if (!packed || start + 10 > end) return false;
  uint64_t at = start + 10;
  // The low three bits give the table size: a value of 2 means 8 colours, 24 bytes to skip.
  if (*packed & 0x80) at += 3ull << ((*packed & 7) + 1);
  auto min_code_size = at < end ? data.U8(at) : std::nullopt;
  if (!min_code_size || *min_code_size < 1 || *min_code_size > 8) return false;
  GatherSubBlocks(data, at + 1, end);

  // Uses the full frame size, not the part that fits the strip, because the codes cover every
  // pixel. Both factors are positive here, since rows and cols are not 0.
  const uint64_t total = static_cast<uint64_t>(frame.Width) * static_cast<uint64_t>(frame.Height);
  if (total > kMaxStripBytes) return false;
  const bool complete = Expand(*min_code_size, total);

  // File rows to strip rows: interlaced images come in four passes.
  const uint8_t* src = pixels_.data();
  const uint64_t w = static_cast<uint64_t>(frame.Width);
  auto put = [&](int32_t r, uint64_t k) {
    // Rows below the strip are dropped, but the caller still counts them in k.
    if (r < rows) std::memcpy(strip.Row(r) + x, src + k * w, cols);
  };
  if (*packed & 0x40) {
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    uint64_t k = 0;
    for (int pass = 0; pass < 4; ++pass) {
      // For a height of 10 the file rows go to rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
      for (int32_t r = kStart[pass]; r < frame.Height; r += kStep[pass]) put(r, k++);
    }
  } else {
    for (int32_t r = 0; r < rows; ++r) put(r, static_cast<uint64_t>(r));
  }
  return complete;
}

}  // namespace

IndexStripSize PlanIndexStrip(const GifScan& scan, bool firstFrameOnly) {
  IndexStripSize size;
  for (const auto& f : scan.Frames) {
    // Frames of 100 x 50 and 30 x 80 need a strip of 130 x 80.
    size.Width += f.Width;
    size.Height = std::max(size.Height, f.Height);
    if (firstFrameOnly) break;
  }
  return size;
}

bool DecodeFrameIndices(ByteView data, const GifBlockEntry& block, const GifFrameRecord& frame,
                        const IndexStripView& strip, int32_t x) {
  try {
    // The decoder holds about 24 KB of code tables, so it is kept on the heap.
    auto decoder = std::make_unique<FrameDecoder>();
    return decoder->Decode(data, block, frame, strip, x);
  } catch (...) {
    basCoreEngine::LogCaught(L"(AniGIF.DecodeFrameIndices)");
    return false;
  }
}

bool DecodeFrames(ByteView data, GifScan& scan, const IndexStripView& strip, bool firstPass) {
  try {
    auto decoder = std::make_unique<FrameDecoder>();
    // The first pass takes frame 0 alone and the second takes the rest, starting from the Start
    // that the first pass stored.
    const size_t first = firstPass ? 0 : 1;
    const size_t last = firstPass ? std::min<size_t>(1, scan.Frames.size()) : scan.Frames.size();
    for (size_t i = first; i < last && i < scan.Blocks.size(); ++i) {
      GifFrameRecord& f = scan.Frames[i];
      int64_t x = i == 0 ? 0 : int64_t{scan.Frames[i - 1].Start} + scan.Frames[i - 1].Width;
      if (x + f.Width > strip.Width || f.Height > strip.Height) {
        errors::SetError(errors::kSubscript, L"Frame outside the index strip");
        basCoreEngine::WriteErrorLog(L"(AniGIF.DecodeFrames)");
        return false;
      }
      // The result is not used: a damaged frame keeps its place, and the frames after it are still
      // decoded.
      decoder->Decode(data, scan.Blocks[i], f, strip, static_cast<int32_t>(x));
      f.Start = static_cast<int32_t>(x);
    }
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(AniGIF.DecodeFrames)");
    return false;
  }
}

}  // namespace anigif

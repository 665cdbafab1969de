/*
 * Turns a rectangle of palette indices into a complete single-image GIF in memory.
 * EncodeFrameAsGif writes header, colours and image descriptor straight to the output, then passes
 * LZW codes to a GifCodeWriter that appends to the same vector, so the writer must be flushed
 * before the closing bytes go in. The code width grows in step with the dictionary a decoder
 * rebuilds from the codes.
 */
#include "controls/anigif/gif_encoder.h"

#include <algorithm>

namespace anigif {

namespace {

constexpr int kHashSize = 5003;
constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kMaxCode = 4096;

void PutWord(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

void GifCodeWriter::WriteSubBlock() {
  block_[0] = static_cast<uint8_t>(fill_ - 1);
  out_.insert(out_.end(), block_, block_ + fill_);
  fill_ = 1;
}

void GifCodeWriter::EmitCode(int32_t code) {
  if (code >= 0) {
    // At most 7 bits wait here between calls, so a 12-bit code brings the total to 19 and fits the
    // accumulator.
    accumulator_ |= static_cast<uint32_t>(code) << bits_;
    bits_ += width_;
    while (bits_ >= 8) {
      block_[fill_++] = static_cast<uint8_t>(accumulator_ & 0xFF);
      accumulator_ >>= 8;
      bits_ -= 8;
      if (fill_ == 255) WriteSubBlock();
    }
    return;
  }
  if (bits_ > 0) {
    block_[fill_++] = static_cast<uint8_t>(accumulator_ & 0xFF);
    if (fill_ == 255) WriteSubBlock();
  }
  accumulator_ = 0;
  bits_ = 0;
  // A sub-block of size 0 would end the image data, so an empty one is not written.
  if (fill_ > 1) WriteSubBlock();
}

std::vector<uint8_t> EncodeFrameAsGif(const IndexStripView& strip, int32_t x,
                                      const GifFrameRecord& frame, std::span<const int32_t> table) {
  const int32_t w = frame.Width, h = frame.Height;
  if (w <= 0 || h <= 0 || x < 0 || int64_t{x} + w > strip.Width || h > strip.Height ||
      !strip.Bits) {
    return {};
  }
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) / 2 + 801);
  const char kSignature[] = "GIF89a";
  out.insert(out.end(), kSignature, kSignature + 6);
  PutWord(out, w);
  PutWord(out, h);
  out.push_back(0x87);  // global table of 256 entries
  out.push_back(0);     // background index
  out.push_back(0);     // aspect
  for (int i = 0; i < 256; ++i) {
    // Colours missing from a short table become black; 0x112233 goes out as the bytes 11, 22, 33.
    int32_t c = i < static_cast<int>(table.size()) ? table[i] : 0;
    out.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
    out.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(c & 0xFF));
  }
  if (frame.Transparent) {
    const uint8_t gce[8] = {0x21, 0xF9, 0x04, 0x01, 0, 0, frame.TransparentIndex, 0};
    out.insert(out.end(), gce, gce + 8);
  }
  out.push_back(0x2C);
  PutWord(out, 0);
  PutWord(out, 0);
  PutWord(out, w);
  PutWord(out, h);
  out.push_back(0);  // no local table, not interlaced
  out.push_back(8);  // LZW minimum code size

  std::vector<int32_t> hash(kHashSize, -1), codes(kHashSize, 0);
  GifCodeWriter writer(out);
  int largest = 511, next = kFirstFree;
  writer.EmitCode(kClear);
  // The first pixel starts the first string, which is why row 0 begins at column 1. Strings run on
  // across row ends.
  int32_t prefix = strip.Row(0)[x];
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* row = strip.Row(r) + x;
    for (int32_t col = r == 0 ? 1 : 0; col < w; ++col) {
      const int32_t c = row[col];
      // prefix stays below 4096, so each pair of pixel and prefix has its own key: pixel 5 after
      // code 300 gives key 20780 and slot 380.
      const int32_t key = c * 4096 + prefix;
      int i = (c << 4) ^ prefix;
      if (i >= kHashSize) i = 0;
      if (hash[i] == key) {
        prefix = codes[i];
        continue;
      }
      if (hash[i] >= 0) {
        const int step = i == 0 ? 1 : kHashSize - i;
        bool found = false;
        do {
          i -= step;
          if (i < 0) i += kHashSize;
          if (hash[i] == key) {
            found = true;
            break;
          }
        } while (hash[i] > 0);
        if (found) {
          prefix = codes[i];
          continue;
        }
      }
      writer.EmitCode(prefix);
      prefix = c;
      codes[i] = next;
      hash[i] = key;
      // A decoder defines each string one code later than this loop. Storing 512 here therefore
      // coincides with its table reaching 511, and both sides go to 10 bits for the next code.
      if (next > largest) {
        if (next == kMaxCode) {
          // The clear code still goes out at 12 bits, the width the reader expects, and 9 bits
          // apply from the next code on. prefix already holds the current pixel, so no pixel is
          // lost.
          writer.EmitCode(kClear);
          std::fill(hash.begin(), hash.end(), -1);
          writer.SetWidth(9);
          largest = 511;
          next = kFirstFree;
          continue;
        }
        writer.SetWidth(writer.Width() + 1);
        largest = (1 << writer.Width()) - 1;
      }
      // The next free code rises after a width increase too, so no two
      // strings share a code.
      ++next;
    }
  }
  writer.EmitCode(prefix);
  writer.EmitCode(kEnd);
  writer.EmitCode(-1);
  out.push_back(0);     // block terminator
  out.push_back(0x3B);  // trailer
  return out;
}

}  // namespace anigif

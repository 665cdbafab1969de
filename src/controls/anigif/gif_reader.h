// The block structure of a GIF file: frame records, colour tables, the canvas
// and the loop count, gathered in one pass over the bytes. Pixels are left to
// the LZW decoder (gif_lzw.h), which reads each frame's block again.
//
// Read positions are 1-based, as the frame records and block entries store
// them: position 1 is the first byte of the signature.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_view.h"

namespace anigif {

// A few tens of MiB at most: logo GIFs come from the network, and a small
// hostile file must not be able to ask for gigabytes. Beyond any of these the
// scan answers no frames.
inline constexpr uint64_t kMaxGifDataBytes = 32ull << 20;
inline constexpr uint64_t kMaxStripBytes = 64ull << 20;    // the 8-bit index strip
inline constexpr uint64_t kMaxCanvasPixels = 16ull << 20;  // the composed canvas
// The frame count is a signed 16-bit value; the block table stops here.
inline constexpr int32_t kMaxGifFrames = 32765;

struct GifFrameRecord {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Delay = 0;        // milliseconds (the extension's hundredths times 10)
  int32_t ColourTable = 0;  // 0 the global table, n the n-th local table
  // While scanning: position of the frame's first block (its graphic control
  // extension, else its image separator). After decoding: its x offset in the strip.
  int32_t Start = 0;
  uint8_t TransparentIndex = 0;
  uint8_t Transparent = 0;
  uint8_t Disposal = 0;  // 0 to 3
};

// One kept image: its separator's position and the bytes up to and including
// the terminator of its image data. A cut frame's Length may reach a byte or
// two past the data; readers clamp it.
struct GifBlockEntry {
  int32_t Start = 0;
  int32_t Length = 0;
};

// Table n holds red * 65536 + green * 256 + blue per entry; table 0 is the
// global table (empty when the file has none).
using GifColourTables = std::vector<std::vector<int32_t>>;

// Row size of a DIB: bitsPerPixel * width bits rounded up to 4 bytes.
inline int64_t DibRowBytes(int32_t bitsPerPixel, int64_t width) {
  return ((static_cast<int64_t>(bitsPerPixel) * width + 31) & ~int64_t{31}) / 8;
}

struct GifScan {
  std::vector<GifFrameRecord> Frames;  // frame n (1-based) is Frames[n - 1]
  std::vector<GifBlockEntry> Blocks;   // alike
  GifColourTables ColourTables;
  bool GlobalTable = false;
  int32_t CanvasWidth = 0;  // union of the frame rectangles, from (0, 0)
  int32_t CanvasHeight = 0;
  int32_t Loops = 0;  // from "NETSCAPE2.0"; 0 when absent
};

// The readers over the GIF data, each advancing the read position. ReadByte,
// ReadWord and ReadColorTable raise error 53 "End of File" (source
// "ReadGifFile") rather than read past the end.
class GifReader {
 public:
  explicit GifReader(ByteView data) : data_(data) {}
  int64_t Position() const { return pos_; }
  void SetPosition(int64_t pos) { pos_ = pos; }
  uint64_t Size() const { return data_.size(); }

  uint8_t ReadByte();
  uint16_t ReadWord();
  // n bytes; when fewer remain, n zero bytes and the position stays.
  std::string ReadBytes(size_t n);
  // 2^sizeCode RGB triples as table tableNumber, keeping the tables before it.
  void ReadColorTable(GifColourTables& tables, int32_t tableNumber, int32_t sizeCode);
  // Data sub-blocks up to and including the zero terminator. At the end of
  // the data it stops without error; it always ends one byte past where it stopped.
  void SkipSubBlocks();

 private:
  ByteView data_;
  int64_t pos_ = 1;
};

// Scans the blocks into scan (replacing what it held) and answers the count
// of kept frames. A wrong signature, an image without any colour table, or
// sizes beyond the caps answer 0; the end of the data inside a block ends the
// scan with the frames kept so far.
int16_t ScanGifBlocks(ByteView data, GifScan& scan);

}  // namespace anigif

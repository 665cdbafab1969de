/*
 * Walks a GIF's blocks once and records where each frame lies, leaving its pixels compressed.
 * ScanGifBlocks drives a GifReader whose one read position moves through header, extensions and
 * images; a graphic control extension fills a pending record that the next image completes and
 * stores. Running out of data throws and ends the walk with the frames stored so far, while a
 * refusal empties the scan.
 */
#include "controls/anigif/gif_reader.h"

#include <algorithm>

#include "controls/base/control_error.h"
#include "foundation/error_log.h"

namespace anigif {

namespace {

[[noreturn]] void EndOfFile() {
  throw controls::ControlError(errors::kFileNotFound, L"End of File", L"ReadGifFile");
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The sizes a load would allocate, in 64 bits: every frame side by side in
// the strip, and the canvas.
bool WithinCaps(const GifScan& scan) {
  // 64 bits hold the extremes: 32765 frames of 65535 pixels sum to 2147254275 columns, and times
  // 65535 rows that is about 1.4e14.
  int64_t sum_width = 0, max_height = 0;
  for (const auto& f : scan.Frames) {
    sum_width += f.Width;
    max_height = std::max<int64_t>(max_height, f.Height);
  }
  uint64_t strip =
      static_cast<uint64_t>(DibRowBytes(8, sum_width)) * static_cast<uint64_t>(max_height);
  uint64_t canvas =
      static_cast<uint64_t>(scan.CanvasWidth) * static_cast<uint64_t>(scan.CanvasHeight);
  return strip <= kMaxStripBytes && canvas <= kMaxCanvasPixels && sum_width <= INT32_MAX;
}

// Logs why a file gives no frames and answers none.
int16_t Refuse(GifScan& scan, int32_t number, std::wstring_view why) {
  errors::SetError(number, why);
  basCoreEngine::WriteErrorLog(L"(AniGIF.ScanGifBlocks)");
  scan = GifScan{};
  return 0;
}

}  // namespace

uint8_t GifReader::ReadByte() {
  // pos_ is 1-based and the view 0-based, hence the minus one; the pos_ >= 1 test keeps a smaller
  // position from wrapping to a huge unsigned offset.
  auto b = pos_ >= 1 ? data_.U8(static_cast<uint64_t>(pos_ - 1)) : std::nullopt;
  if (!b) EndOfFile();
  ++pos_;
  return *b;
}

uint16_t GifReader::ReadWord() {
  auto w = pos_ >= 1 ? data_.U16(static_cast<uint64_t>(pos_ - 1)) : std::nullopt;
  if (!w) EndOfFile();
  pos_ += 2;
  return *w;
}

std::string GifReader::ReadBytes(size_t n) {
  const uint8_t* p = pos_ >= 1 ? data_.Need(static_cast<uint64_t>(pos_ - 1), n) : nullptr;
  if (!p) return std::string(n, '\0');
  pos_ += static_cast<int64_t>(n);
  return std::string(reinterpret_cast<const char*>(p), n);
}

void GifReader::ReadColorTable(GifColourTables& tables, int32_t tableNumber, int32_t sizeCode) {
  // Both callers pass 1 to 8, so a table has 2 to 256 entries; code 8 needs 768 bytes.
  const size_t entries = size_t{1} << sizeCode;
  const uint8_t* p = pos_ >= 1 ? data_.Need(static_cast<uint64_t>(pos_ - 1), entries * 3) : nullptr;
  if (!p) EndOfFile();
  if (tables.size() <= static_cast<size_t>(tableNumber)) tables.resize(tableNumber + 1);
  auto& t = tables[tableNumber];
  t.resize(entries);
  for (size_t i = 0; i < entries; ++i, p += 3) t[i] = p[0] * 65536 + p[1] * 256 + p[2];
  pos_ += static_cast<int64_t>(entries * 3);
}

void GifReader::SkipSubBlocks() {
  const int64_t end = static_cast<int64_t>(data_.size()) + 1;  // first position past the data
  while (pos_ >= 1 && pos_ < end) {
    uint8_t n = data_.data()[pos_ - 1];
    if (n == 0) break;
    // Each step covers the size byte and its n bytes: a size of 3 at position 20 leads to 24. A
    // sub-block that claims more than remains is clamped to end, which finishes the loop.
    pos_ = std::min(pos_ + n + 1, end);
  }
  ++pos_;
}

int16_t ScanGifBlocks(ByteView data, GifScan& scan) {
  scan = GifScan{};
  // This cap also keeps positions within int32_t, which the casts to Start and Length below rely
  // on.
  if (data.size() > kMaxGifDataBytes) {
    return Refuse(scan, errors::kOutOfMemory, L"GIF data beyond the size cap");
  }
  GifReader in(data);
  int32_t table_count = 0;
  try {
    std::string sig = Lower(in.ReadBytes(6));
    if (sig != "gif89a" && sig != "gif87a") {
      return Refuse(scan, errors::kBadFormat, L"Not a GIF signature");
    }
    // Position 11 is the packed byte of the screen descriptor; the two bytes after it are passed
    // over, and the global table or first block begins at 14.
    in.SetPosition(11);
    uint8_t screen = in.ReadByte();
    in.SetPosition(14);
    if (screen & 0x80) {
      in.ReadColorTable(scan.ColourTables, 0, (screen & 7) + 1);
      scan.GlobalTable = true;
    }
    GifFrameRecord current;
    while (static_cast<int32_t>(scan.Frames.size()) < kMaxGifFrames) {
      const int64_t at = in.Position();
      uint8_t introducer = in.ReadByte();
      if (introducer == 0x00) continue;
      if (introducer == 0x21) {
        uint8_t label = in.ReadByte();
        if (label == 0xFF) {
          uint8_t n = in.ReadByte();
          std::string id = in.ReadBytes(n);
          for (char& c : id) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          }
          if (id == "NETSCAPE2.0") {
            if (in.ReadByte() == 3) {
              in.ReadByte();  // sub-block id
              scan.Loops = in.ReadWord();
            } else {
              // Puts the size byte back, so that SkipSubBlocks reads it as the start of a
              // sub-block.
              in.SetPosition(in.Position() - 1);
            }
          }
        } else if (label == 0xF9) {
          current = GifFrameRecord{};
          current.Start = static_cast<int32_t>(at);
          in.ReadByte();  // block size
          uint8_t packed = in.ReadByte();
          uint8_t disposal = (packed >> 2) & 7;
          // Values above 3 count as 0, and so does 3 (restore the previous picture) before any
          // frame is kept, as nothing earlier exists to restore. A packed byte of 0x0D means
          // disposal 3 with transparency.
          if (disposal > 3 || (disposal == 3 && scan.Frames.empty())) disposal = 0;
          current.Disposal = disposal;
          current.Delay = in.ReadWord() * 10;
          current.Transparent = packed & 1;
          if (current.Transparent) {
            current.TransparentIndex = in.ReadByte();
          } else {
            // Both branches end at Start + 7, the terminator: introducer, label, size, packed
            // byte, two delay bytes and the index come before it.
            in.SetPosition(current.Start + 7);
          }
        }
        in.SkipSubBlocks();
        continue;
      }
      if (introducer != 0x2C) break;  // the trailer, or a byte no block starts with

      GifBlockEntry block;
      block.Start = static_cast<int32_t>(at);
      // Positions begin at 1, so 0 means that no control extension preceded this image.
      if (current.Start == 0) current.Start = block.Start;
      current.Left = in.ReadWord();
      current.Top = in.ReadWord();
      current.Width = in.ReadWord();
      current.Height = in.ReadWord();
      uint8_t packed = in.ReadByte();
      if (packed & 0x80) {
        // Local tables number from 1, because index 0 is kept for the global table.
        ++table_count;
        current.ColourTable = table_count;
        in.ReadColorTable(scan.ColourTables, table_count, (packed & 7) + 1);
      } else if (!scan.GlobalTable) {
        return Refuse(scan, errors::kBadFormat, L"GIF image without a colour table");
      }
      in.ReadByte();  // LZW minimum code size
      // This does not throw when the data is cut, so a frame whose pixels are incomplete is still
      // kept.
      in.SkipSubBlocks();
      block.Length = static_cast<int32_t>(in.Position() - block.Start);
      if (block.Length >= 3) {
        scan.Frames.push_back(current);
        scan.Blocks.push_back(block);
        scan.CanvasWidth = std::max(scan.CanvasWidth, current.Left + current.Width);
        scan.CanvasHeight = std::max(scan.CanvasHeight, current.Top + current.Height);
      }
      current = GifFrameRecord{};
    }
  } catch (...) {
    // The end of the data inside a block: the frames stored so far stay.
    basCoreEngine::LogCaught(L"(AniGIF.ScanGifBlocks)");
    errors::ClearError();
  }
  // Table 0 exists even without a global table, so table n is ColourTables[n].
  if (scan.ColourTables.empty()) scan.ColourTables.resize(1);
  if (!WithinCaps(scan))
    return Refuse(scan, errors::kOutOfMemory, L"GIF frames beyond the size cap");
  return static_cast<int16_t>(scan.Frames.size());
}

}  // namespace anigif

// Helpers of the GIF tests: a builder for GIF files written by hand, the
// fixture corpus and its manifest, and decoding a file into an index strip.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "controls/anigif/gif_lzw.h"
#include "controls/anigif/gif_reader.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace gif_test {

// GIF blocks, appended in the order called.
class GifBytes {
 public:
  explicit GifBytes(const std::string& signature = "GIF89a", int w = 16, int h = 16,
                    int global_size_code = 1) {
    Raw(signature).Word(w).Word(h);
    Byte(global_size_code >= 0 ? 0x80 | (global_size_code - 1) : 0).Byte(0).Byte(0);
    if (global_size_code >= 0) Table(global_size_code);
  }
  GifBytes& Byte(int b) {
    b_.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  GifBytes& Word(int w) { return Byte(w & 0xFF).Byte((w >> 8) & 0xFF); }
  GifBytes& Raw(const std::string& s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  GifBytes& Raw(const std::vector<uint8_t>& v) {
    b_.insert(b_.end(), v.begin(), v.end());
    return *this;
  }
  // 2^size_code entries: entry i is (i, 2i, 3i).
  GifBytes& Table(int size_code) {
    for (int i = 0; i < (1 << size_code); ++i) Byte(i).Byte(2 * i).Byte(3 * i);
    return *this;
  }
  // Graphic control extension: disposal, transparency, delay in 1/100 s.
  GifBytes& Gce(int disposal, int delay, int transparent = -1) {
    Byte(0x21).Byte(0xF9).Byte(4);
    Byte((disposal << 2) | (transparent >= 0 ? 1 : 0)).Word(delay);
    return Byte(transparent >= 0 ? transparent : 0x55).Byte(0);
  }
  GifBytes& Comment(const std::string& text) {
    Byte(0x21).Byte(0xFE).Byte(static_cast<int>(text.size())).Raw(text);
    return Byte(0);
  }
  GifBytes& Netscape(int loops, const std::string& id = "NETSCAPE2.0", int length = 3) {
    Byte(0x21).Byte(0xFF).Byte(static_cast<int>(id.size())).Raw(id);
    Byte(length).Byte(1).Word(loops);
    for (int i = 3; i < length; ++i) Byte(0);
    return Byte(0);
  }
  // An image whose LZW data gives one pixel of index 1 (code size 2).
  GifBytes& Image(int left, int top, int w, int h, int local_size_code = -1) {
    Byte(0x2C).Word(left).Word(top).Word(w).Word(h);
    Byte(local_size_code >= 0 ? 0x80 | (local_size_code - 1) : 0);
    if (local_size_code >= 0) Table(local_size_code);
    // clear (4), 1, end (5) at 3 bits: 100 001 101
    return Byte(2).Byte(2).Byte(0x4C).Byte(0x01).Byte(0);
  }
  // An image with the given code size and data bytes (one sub-block).
  GifBytes& ImageData(int w, int h, int min_code_size, const std::vector<uint8_t>& data,
                      bool interlaced = false) {
    Byte(0x2C).Word(0).Word(0).Word(w).Word(h).Byte(interlaced ? 0x40 : 0).Byte(min_code_size);
    if (!data.empty()) Byte(static_cast<int>(data.size())).Raw(data);
    return Byte(0);
  }
  GifBytes& Trailer() { return Byte(0x3B); }
  size_t size() const { return b_.size(); }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

inline std::wstring Fixture(const std::string& name) {
  return testing_support::FixtureDir("controls") + L"gifs\\" + text::FromUtf8(name);
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  return testing_support::ReadAll(Fixture(name));
}

inline std::vector<std::vector<std::string>> Tsv(const std::string& name) {
  return testing_support::TabSeparatedRows(ReadFixture(name));
}

// One frame's indices, top row first.
using Frame = std::vector<uint8_t>;

// Scans and decodes every frame of a file into one strip, then cuts the
// frames out again.
struct Decoded {
  anigif::GifScan scan;
  int count = 0;
  bool decoded = false;
  std::vector<Frame> frames;
};

inline Decoded DecodeAll(const std::vector<uint8_t>& data) {
  Decoded d;
  d.count = anigif::ScanGifBlocks(data, d.scan);
  if (d.count == 0) return d;
  auto size = anigif::PlanIndexStrip(d.scan, false);
  anigif::IndexStrip strip(size.Width, size.Height);
  d.decoded = anigif::DecodeFrames(data, d.scan, strip.View(), true) &&
              anigif::DecodeFrames(data, d.scan, strip.View(), false);
  for (const auto& f : d.scan.Frames) {
    Frame pixels;
    for (int r = 0; r < f.Height; ++r) {
      const uint8_t* row = strip.View().Row(r) + f.Start;
      pixels.insert(pixels.end(), row, row + f.Width);
    }
    d.frames.push_back(pixels);
  }
  return d;
}

}  // namespace gif_test

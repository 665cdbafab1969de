// GIF decoding to palette indices beside giflib's DGifSlurp on the same files:
// banner-like logos with flat colours, noisy photo-like frames, and
// interlaced frames, all written by giflib's own encoder. Ours scans the
// blocks and expands every frame into the index strip; giflib reads every
// frame's raster. The ratio is giflib's time over ours.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "controls/anigif/gif_lzw.h"
#include "controls/anigif/gif_reader.h"
#include "ratio_reporter.h"

namespace {

// Draws three synthetic animations, encodes them in memory, and times both decoders on the
// resulting bytes. Make produces one corpus from a pixel function, and Corpora keeps the set for
// the whole run. Append and Read are the callbacks through which giflib writes and reads memory,
// each finding its state in UserData. The benchmarks choose a corpus by index, and main pairs
// their times by the same index.
struct Corpus {
  const char* name;
  std::vector<uint8_t> gif;
  // Summed over all frames and reported as items, so the rates are pixels per second; the logo has
  // 24 x 240 x 60 = 345,600.
  uint64_t pixels = 0;
};

// UserData is the pointer given to EGifOpen, here the corpus's byte vector. The full count must be
// returned, since giflib takes any other value as a failed write.
int Append(GifFileType* f, const GifByteType* b, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(f->UserData);
  out->insert(out->end(), b, b + n);
  return n;
}

// frames x (w x h) pixels from pixel(frame, x, y), colours entries, written by giflib.
template <typename Pixel>
Corpus Make(const char* name, int frames, int w, int h, int colours, bool interlace, Pixel pixel) {
  Corpus c{name, {}, 0};
  int error = 0;
  GifFileType* g = EGifOpen(&c.gif, Append, &error);
  g->SWidth = w;
  g->SHeight = h;
  g->SColorResolution = 8;
  g->SBackGroundColor = 0;
  // The number of colours must be a power of two, or GifMakeMapObject returns null; 16, 64 and 256
  // are used. The red value wraps at 256: entry 10 becomes 114, 110, 245.
  std::vector<GifColorType> map(colours);
  for (int i = 0; i < colours; ++i) {
    map[i] = {static_cast<GifByteType>(i * 37), static_cast<GifByteType>(i * 11),
              static_cast<GifByteType>(255 - i)};
  }
  g->SColorMap = GifMakeMapObject(colours, map.data());
  std::vector<GifByteType> raster(static_cast<size_t>(w) * h);
  for (int k = 0; k < frames; ++k) {
    for (int y = 0; y < h; ++y) {
      // The remainder keeps each index inside the palette, provided pixel returns no negative
      // value. In the photo a sum of 341 becomes 85.
      for (int x = 0; x < w; ++x) raster[static_cast<size_t>(y) * w + x] = pixel(k, x, y) % colours;
    }
    SavedImage image{};
    image.ImageDesc = {0, 0, w, h, interlace, nullptr};
    image.RasterBits = raster.data();
    // Copies the raster, which is why one buffer can serve every frame. Rows are given top to
    // bottom even when interlaced; giflib reorders them when writing.
    GifMakeSavedImage(g, &image);
    c.pixels += static_cast<uint64_t>(w) * h;
  }
  // Writes the whole file through Append and closes g as well, so g must not be used after this.
  EGifSpew(g);
  return c;
}

const std::vector<Corpus>& Corpora() {
  static const std::vector<Corpus> corpora = [] {
    std::vector<Corpus> v;
    // Blocks of 24 x 12 pixels drift by 3 pixels a frame in indices 0 to 4, and a disc around
    // (120, 30) adds 8. At the centre of frame 0 that gives (5 + 2) % 5 + 8 = 10, within the 16
    // colours.
    v.push_back(Make("logo", 24, 240, 60, 16, false, [](int k, int x, int y) {
      return ((x + 3 * k) / 24 + (y / 12)) % 5 +
             ((x - 120) * (x - 120) + (y - 30) * (y - 30) < 400 ? 8 : 0);
    }));
    std::mt19937 rng(5);
    // The generator is captured by reference, so its noise of 0 to 8 runs on from frame to frame
    // instead of repeating.
    v.push_back(Make("photo", 8, 400, 300, 256, false, [&](int k, int x, int y) {
      return (x / 2 + y / 3 + k * 5) + static_cast<int>(rng() % 9);
    }));
    v.push_back(Make("interlaced", 6, 320, 240, 64, true,
                     [](int k, int x, int y) { return (x / 8) ^ (y / 6) ^ k; }));
    return v;
  }();
  return corpora;
}

void BM_Decode_Ours(benchmark::State& state) {
  const Corpus& c = Corpora()[state.range(0)];
  state.SetLabel(c.name);
  for (auto _ : state) {
    // The order is fixed: the plan needs the scan, and the strip needs the planned size.
    // DecodeFrames then fills the same strip twice, differing only in the last argument, and both
    // passes are timed although each pixel counts once as an item.
    anigif::GifScan scan;
    anigif::ScanGifBlocks(c.gif, scan);
    auto size = anigif::PlanIndexStrip(scan, false);
    anigif::IndexStrip strip(size.Width, size.Height);
    anigif::DecodeFrames(c.gif, scan, strip.View(), true);
    anigif::DecodeFrames(c.gif, scan, strip.View(), false);
    benchmark::DoNotOptimize(strip.View().Bits);
  }
  state.SetItemsProcessed(state.iterations() * c.pixels);
}

// A read position in a corpus it does not own; at is the next unread byte.
struct Reader {
  const std::vector<uint8_t>* data;
  size_t at;
};

int Read(GifFileType* f, GifByteType* b, int n) {
  auto* r = static_cast<Reader*>(f->UserData);
  // Clamped to what is left: a request for 255 bytes with 10 remaining gets 10, and at the end 0,
  // which giflib sees as a short read.
  size_t take = std::min<size_t>(n, r->data->size() - r->at);
  std::memcpy(b, r->data->data() + r->at, take);
  r->at += take;
  return static_cast<int>(take);
}

void BM_Decode_Giflib(benchmark::State& state) {
  const Corpus& c = Corpora()[state.range(0)];
  state.SetLabel(c.name);
  for (auto _ : state) {
    // A new cursor for each pass, because DGifOpen already reads the header from the start of the
    // data.
    Reader r{&c.gif, 0};
    int error = 0;
    GifFileType* g = DGifOpen(&r, Read, &error);
    if (DGifSlurp(g) != GIF_OK) state.SkipWithError("giflib failed");
    // Must come before the close, which frees the decoded images.
    benchmark::DoNotOptimize(g->SavedImages);
    DGifCloseFile(g, &error);
  }
  state.SetItemsProcessed(state.iterations() * c.pixels);
}

// Produces the suffixes /0 to /2 in the order of Corpora. A new corpus needs a wider range here
// and in main's loop.
BENCHMARK(BM_Decode_Ours)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode_Giflib)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (above 1.00 is faster than giflib's DGifSlurp):\n");
  for (int i = 0; i < 3; ++i) {
    std::string arg = "/" + std::to_string(i);
    auto a = reporter.times.find("BM_Decode_Ours" + arg),
         b = reporter.times.find("BM_Decode_Giflib" + arg);
    if (a == reporter.times.end() || b == reporter.times.end()) continue;
    // giflib's time over ours: 400 against 500 microseconds prints 1.25x.
    std::printf("  %-12s %.2fx giflib's speed\n", Corpora()[i].name, b->second / a->second);
  }
  benchmark::Shutdown();
  return 0;
}

// The codecs beside zlib: inflate throughput, CRC-32 throughput and the
// compressor's output size at level 6, each printed as a ratio to zlib's.
// Corpora: the project's own source text, and the same text mixed with
// incompressible chunks.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/inflate64_file.h"
#include "readers/codecs/crc32.h"
#include "readers/codecs/deflate.h"
#include "readers/codecs/inflate64.h"

namespace fs = std::filesystem;

namespace {

// Times the codecs and zlib on the same bytes, held in memory. SourceText gathers the text,
// Corpora turns it into two inputs on first use, and the benchmarks pick one by index before their
// timed loops start. Speeds reach main through RatioReporter under the benchmark names, while
// compressed sizes travel through deflate_sizes. So main must run the benchmarks before it looks
// up either. The text comes from the working tree, so absolute figures shift as the tree changes,
// while ours and zlib's in one run still share their input.
std::vector<uint8_t> SourceText() {
  fs::path root = fs::path(__FILE__).parent_path().parent_path();
  std::vector<uint8_t> all;
  for (const char* dir : {"src", "tests", "docs", "cmake", "tools"}) {
    if (!fs::exists(root / dir)) continue;
    std::vector<fs::path> files;
    for (auto& e : fs::recursive_directory_iterator(root / dir)) {
      auto ext = e.path().extension();
      if (e.is_regular_file() &&
          (ext == ".cpp" || ext == ".h" || ext == ".md" || ext == ".py" || ext == ".cmake")) {
        files.push_back(e.path());
      }
    }
    // Directory iteration has no fixed order, so sorting keeps the corpus byte-identical between
    // runs on an unchanged tree.
    std::sort(files.begin(), files.end());
    for (auto& p : files) {
      std::ifstream f(p, std::ios::binary);
      all.insert(all.end(), std::istreambuf_iterator<char>(f), {});
    }
  }
  return all;
}

// One input in both forms: data is what the compressors and checksums read, zlib6 is what the
// decoders read. Both decoders thus start from zlib's stream, never from our compressor's output.
struct Corpus {
  std::string name;
  std::vector<uint8_t> data;
  std::vector<uint8_t> zlib6;  // raw DEFLATE from zlib level 6
};

// Window bits of -15 select raw DEFLATE with a 32 KB window and no zlib header or trailer, and the
// inflate side must pass the same value. deflateBound needs the initialised stream, and its
// worst-case size lets a single Z_FINISH call complete. The buffer is then cut to the bytes really
// written.
std::vector<uint8_t> ZlibDeflate(const std::vector<uint8_t>& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, in.size()));
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Built once, on the first call, and shared by the benchmarks as read-only data. The order
// matters: index 0 is text and index 1 is mixed, matching the Arg values and the /0 and /1
// suffixes in main.
const std::vector<Corpus>& Corpora() {
  static const std::vector<Corpus> corpora = [] {
    std::vector<uint8_t> text = SourceText();
    std::vector<uint8_t> big;
    while (big.size() < (4u << 20)) big.insert(big.end(), text.begin(), text.end());
    // Rounds of 4096 text bytes and 1024 random bytes, so a fifth resists compression. The size
    // passes 4 MiB after 820 rounds, at 4,198,400 bytes. The fixed seed yields the same noise on
    // every run.
    std::vector<uint8_t> mixed;
    std::mt19937 rng(7);
    for (size_t i = 0; mixed.size() < (4u << 20); ++i) {
      // The stride spreads the samples over the text, and the modulus keeps at + 4096 inside a
      // text longer than 4096 bytes. With 1,000,000 bytes of text, round 126 gives 997,794 %
      // 995,904 = 1,890.
      size_t at = (i * 7919) % (text.size() - 4096);
      mixed.insert(mixed.end(), text.begin() + at, text.begin() + at + 4096);
      for (int k = 0; k < 1024; ++k) mixed.push_back(static_cast<uint8_t>(rng()));
    }
    std::vector<Corpus> v = {{"text", big, {}}, {"mixed", mixed, {}}};
    for (auto& c : v) c.zlib6 = ZlibDeflate(c.data, 6);
    return v;
  }();
  return corpora;
}

// Inflate replaces the buffer's contents, so each pass needs a fresh copy of the compressed bytes,
// and that copy is part of the measured time. Throughput counts uncompressed bytes, as on the zlib
// side, which makes the two comparable.
void BM_Inflate_Ours(benchmark::State& state) {
  const Corpus& c = Corpora()[state.range(0)];
  for (auto _ : state) {
    std::vector<uint8_t> buf = c.zlib6;
    basZipInflate64::Inflate(buf, static_cast<int32_t>(c.data.size()) - 1, false);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * c.data.size());
  state.SetLabel(c.name);
}

// Unlike BM_Inflate_Ours, this entry point gets a fixed 100000 instead of a figure derived from
// the corpus, which holds 4 MiB or more. It has no zlib partner of its own, so main sets it
// against BM_Inflate_Zlib.
void BM_InflateBytes_Ours(benchmark::State& state) {
  const Corpus& c = Corpora()[state.range(0)];
  for (auto _ : state) {
    std::vector<uint8_t> buf = c.zlib6;
    basInflate64File::InflateBytes(buf, 100000, false);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * c.data.size());
  state.SetLabel(c.name);
}

void BM_Inflate_Zlib(benchmark::State& state) {
  const Corpus& c = Corpora()[state.range(0)];
  for (auto _ : state) {
    // Sized to the exact output, so one Z_FINISH call can finish. Allocating and zero-filling it
    // is timed too.
    std::vector<uint8_t> out(c.data.size());
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(c.zlib6.data());
    z.avail_in = static_cast<uInt>(c.zlib6.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * c.data.size());
  state.SetLabel(c.name);
}

// Runs on the mixed corpus alone and takes no Arg, so its name has no suffix when main looks it
// up. The cCRC32 object is built outside the loop, which keeps its construction out of the figure.
void BM_Crc32_Ours(benchmark::State& state) {
  const auto& data = Corpora()[1].data;
  cCRC32 crc;
  for (auto _ : state) benchmark::DoNotOptimize(crc.CalcCRC32FileEx(data));
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_Crc32_Zlib(benchmark::State& state) {
  const auto& data = Corpora()[1].data;
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(state.iterations() * data.size());
}

// Compressed sizes keyed by side and corpus, such as "ours/text". A benchmark that is filtered out
// leaves no entry, and main then skips that corpus.
std::map<std::string, size_t> deflate_sizes;

void BM_Deflate6_Ours(benchmark::State& state) {
  const Corpus& c = Corpora()[state.range(0)];
  size_t size = 0;
  for (auto _ : state) {
    std::vector<uint8_t> buf = c.data;
    // Compresses in place, so buf.size() afterwards is the compressed size. The input is the same
    // on each pass, so keeping the last size is enough.
    basDeflate64File::DeflateBytes(buf, 6, false);
    size = buf.size();
  }
  deflate_sizes["ours/" + c.name] = size;
  state.SetBytesProcessed(state.iterations() * c.data.size());
  state.SetLabel(c.name);
}

void BM_Deflate6_Zlib(benchmark::State& state) {
  const Corpus& c = Corpora()[state.range(0)];
  size_t size = 0;
  for (auto _ : state) size = ZlibDeflate(c.data, 6).size();
  deflate_sizes["zlib/" + c.name] = size;
  state.SetBytesProcessed(state.iterations() * c.data.size());
  state.SetLabel(c.name);
}

BENCHMARK(BM_Inflate_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateBytes_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Zlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond);
// Three fixed passes instead of a count chosen by the library. Google Benchmark adds the iteration
// count to such names, which does no harm here because main finds these results through
// deflate_sizes.
BENCHMARK(BM_Deflate6_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Deflate6_Zlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Divides zlib's time by ours: 10 ms against zlib's 15 ms prints 1.50x. If a filter left out
  // either benchmark, the line is dropped.
  auto speed = [&](const std::string& ours, const std::string& zlib) {
    auto a = reporter.times.find(ours), b = reporter.times.find(zlib);
    if (a == reporter.times.end() || b == reporter.times.end()) return;
    std::printf("  %-34s %.2fx zlib's speed\n", ours.c_str(), b->second / a->second);
  };
  std::printf("\nRatios (above 1.00 is faster than zlib):\n");
  for (const char* arg : {"/0", "/1"}) {
    speed(std::string("BM_Inflate_Ours") + arg, std::string("BM_Inflate_Zlib") + arg);
    speed(std::string("BM_InflateBytes_Ours") + arg, std::string("BM_Inflate_Zlib") + arg);
  }
  speed("BM_Crc32_Ours", "BM_Crc32_Zlib");
  std::printf("Compressed size at level 6 (below 1.05 is within 5%% of zlib):\n");
  for (const char* name : {"text", "mixed"}) {
    auto a = deflate_sizes.find(std::string("ours/") + name),
         b = deflate_sizes.find(std::string("zlib/") + name);
    if (a == deflate_sizes.end() || b == deflate_sizes.end()) continue;
    // Here the ratio is ours over zlib's, so smaller is better: 1,030,000 against 1,000,000 bytes
    // prints 1.030x.
    std::printf("  %-34s %zu vs %zu bytes: %.3fx zlib's size\n", name, a->second, b->second,
                static_cast<double>(a->second) / static_cast<double>(b->second));
  }
  benchmark::Shutdown();
  return 0;
}

// LZX decoding beside cabextract: one LZX cabinet (2^21 window, aligned-offset
// blocks, E8 translation; about 2 MB of text and x86-like bytes) is made by
// the tests' compressor, then our decoder decodes its frames in memory and
// `cabextract -t` (which decodes and checks, writing nothing) decodes the same
// cabinet in the same run. cabextract's figure includes starting its process.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "readers/codecs/lzx.h"

namespace fs = std::filesystem;

namespace {

// Times our LZX decoder against the external cabextract program on one cabinet and prints the two
// rates as a ratio. The program writes generated input files, has a Python script pack them, loads
// the cabinet and decodes it once, which tests the input and gives the plain size used for
// cabextract's rate. The loaded bytes serve our side and the file on disk serves cabextract, so
// both must last until the benchmarks have run.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}

// Reads a little-endian 16-bit value: bytes 2C 01 give 0x012C, or 300. Nothing is range-checked
// here, so callers must make sure that at + 1 lies inside b.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Decodes every frame of the cabinet's one folder; the bytes out, or -1.
int64_t DecodeCabinet(const std::vector<uint8_t>& cab) {
  // The 36-byte cabinet header and the 8-byte folder entry must be present before the fields below
  // are read; an empty buffer also ends here.
  if (cab.size() < 44) return -1;
  size_t pos = U16(cab, 36) | static_cast<size_t>(U16(cab, 38)) << 16;
  const uint16_t frames = U16(cab, 40), method = U16(cab, 42);
  // Bits 8 to 12 of the method hold the window size as a power of two: 0x1503 gives 21. One
  // decoder serves the whole folder because LZX frames can refer back to earlier ones.
  cLzxDecoder lzx((method >> 8) & 0x1F);
  std::vector<uint8_t> out;
  int64_t total = 0;
  for (uint16_t i = 0; i < frames; ++i) {
    // This covers the 8-byte block header holding both sizes; the next check covers the packed
    // bytes after it.
    if (pos + 8 > cab.size()) return -1;
    const uint16_t packed = U16(cab, pos + 4), plain = U16(cab, pos + 6);
    if (pos + 8 + packed > cab.size() || !lzx.DecodeFrame(&cab[pos + 8], packed, plain, out))
      return -1;
    total += plain;
    pos += 8 + packed;
  }
  return total;
}

void Ours(benchmark::State& state, const std::vector<uint8_t>* cab) {
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = DecodeCabinet(*cab);
    if (bytes < 0) {
      state.SkipWithError("refused");
      return;
    }
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}

void Cabextract(benchmark::State& state, std::string path, int64_t bytes) {
  const std::string cmd = "cabextract -q -t '" + path + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("cabextract failed");
      return;
    }
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // From the source tree: tools/bench runs in the repository's root.
  fs::path script;
  for (const fs::path& p : {fs::path("tests/readers/cab/fixtures/lzx_cab.py"),
                            fs::path(__FILE__).parent_path() / "../tests/readers/cab/fixtures/lzx_cab.py"})
    if (fs::exists(p)) {
      // Made absolute because the command below changes into the temporary folder before running
      // the script.
      script = fs::absolute(p);
      break;
    }
  const fs::path dir = fs::temp_directory_path() / ("korvanta_lzx_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::mt19937 rng(11);
  std::string text, code;
  for (int i = 0; i < 30000; ++i)
    text += "line " + std::to_string(rng() % 5000) + " of the benchmark text, word " +
            std::to_string(rng() % 300) + "\n";
  const char ops[] = {'\x55', '\x89', '\xe5', '\x8b', '\x45', '\x08', '\xc3', '\x90'};
  while (code.size() < 400000) {
    if (rng() % 5 == 0) {
      // Stored low byte first: 0x1234 becomes 34 12 00 00.
      const uint32_t target = rng() % 20000;
      code += '\xe8';
      for (int k = 0; k < 4; ++k) code += static_cast<char>(target >> (8 * k));
    } else {
      code += ops[rng() % 8];
    }
  }
  WriteFile(dir / "text.txt", text);
  WriteFile(dir / "code.bin", code);
  const fs::path cab = dir / "bench.cab";
  const std::string make = "cd '" + dir.string() + "' && python3 '" + script.string() + "' '" +
                           cab.string() + "' 21 12000000 a:0 text.txt code.bin";
  std::vector<uint8_t> bytes;
  if (std::system(make.c_str()) == 0) bytes = ReadFile(cab);
  // If making the cabinet failed, bytes is still empty and this gives -1, so one test catches both
  // failures.
  const int64_t plain = DecodeCabinet(bytes);
  if (plain <= 0) {
    std::printf("the LZX cabinet could not be made or decoded\n");
    fs::remove_all(dir);
    return 1;
  }
  benchmark::RegisterBenchmark("ours/lzx21_e8", Ours, &bytes)
      ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
  // Wall time is needed because the work runs in a child process, whose CPU time is not charged to
  // this one.
  benchmark::RegisterBenchmark("cabextract/lzx21_e8", Cabextract, cab.string(), plain)
      ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double a = reporter.RateOf("ours/lzx21_e8"), b = reporter.RateOf("cabextract/lzx21_e8");
  if (a > 0 && b > 0)
    std::printf("\nlzx21_e8 (%.1f MB) ours %.1f MB/s  cabextract %.1f MB/s  %.2fx (above 1.00 is faster)\n",
                plain / 1e6, a / 1e6, b / 1e6, a / b);
  benchmark::Shutdown();
  fs::remove_all(dir);
  return 0;
}

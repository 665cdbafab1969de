// RAR unpacking beside bsdtar: every compressed entry of the shared LZ, PPMd
// and RAR 5 fixtures is decoded through the library's test operation (the
// decoder and the CRC check, no files written), and `bsdtar -xOf` decodes the
// same archive to nowhere in the same run. An archive whose entries the
// library refuses (a decoder not built yet) is reported and left out.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "readers/rar/rar_library.h"

namespace fs = std::filesystem;

namespace {

using namespace unrar_api;

struct Archive {
  std::string label;
  std::string file;
};

const std::vector<Archive>& Archives() {
  static const std::vector<Archive> list = {
      {"lz_normal", "test_read_format_rar_compress_normal.rar"},
      {"lz_multi_blocks", "test_read_format_rar_multi_lzss_blocks.rar"},
      {"lz_filter", "test_read_format_rar_filter.rar"},
      {"lz_binary", "test_read_format_rar_binary_data.rar"},
      {"ppmd_multivolume", "test_read_format_rar_multivolume.part0001.rar"},
      {"ppmd_241mb", "test_read_format_rar_ppmd_lzss_conversion.rar"},
      {"rar5_normal", "test_read_format_rar5_multiple_files.rar"},
      {"rar5_solid", "test_read_format_rar5_solid.rar"},
  };
  return list;
}

std::string SharedDir() {
  for (const fs::path& p : {fs::path(__FILE__).parent_path() / "../../shared/fixtures/rar",
                            fs::path("/work/shared/fixtures/rar")})
    if (fs::is_directory(p)) return fs::canonical(p).string();
  return {};
}

// Decodes every entry; the unpacked bytes of the entries that passed, or -1
// when an entry was refused.
int64_t DecodeAll(const std::string& path) {
  RAROpenArchiveData open{};
  open.ArcName = path.c_str();
  open.OpenMode = RAR_OM_EXTRACT;
  void* h = basUnRarLibrary::OpenArchive(&open);
  if (!h) return -1;
  int64_t total = 0;
  RARHeaderDataEx header{};
  while (basUnRarLibrary::ReadHeaderEx(h, &header) == 0) {
    const int rc = basUnRarLibrary::ProcessFile(h, RAR_TEST, nullptr, nullptr);
    if (rc != 0) {
      total = -1;
      break;
    }
    total += (static_cast<int64_t>(header.UnpSizeHigh) << 32) | header.UnpSize;
  }
  basUnRarLibrary::CloseArchive(h);
  return total;
}

void Ours(benchmark::State& state, std::string path) {
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = DecodeAll(path);
    if (bytes < 0) {
      state.SkipWithError("refused by the library");
      return;
    }
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}

void Bsdtar(benchmark::State& state, std::string path, int64_t bytes) {
  const std::string cmd = "bsdtar -xOf '" + path + "' >/dev/null 2>&1";
  for (auto _ : state) {
    // Its exit status is not looked at: bsdtar reports a CRC error on one
    // archive whose entry it has decoded in full.
    if (std::system(cmd.c_str()) == -1) {
      state.SkipWithError("bsdtar did not run");
      return;
    }
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string dir = SharedDir();
  if (dir.empty()) {
    std::printf("shared RAR fixtures not found\n");
    return 0;
  }
  std::vector<std::string> labels;
  for (const auto& a : Archives()) {
    const std::string path = dir + "/" + a.file;
    if (!fs::exists(path)) continue;
    const int64_t bytes = DecodeAll(path);
    if (bytes <= 0) {
      std::printf("%-16s %s: refused by the library (decoder not built), left out\n", a.label.c_str(),
                  a.file.c_str());
      continue;
    }
    const int iterations = bytes > (64 << 20) ? 1 : 5;
    benchmark::RegisterBenchmark(("ours/" + a.label).c_str(), Ours, path)
        ->Unit(benchmark::kMillisecond)->Iterations(iterations)->UseRealTime();
    benchmark::RegisterBenchmark(("bsdtar/" + a.label).c_str(), Bsdtar, path, bytes)
        ->Unit(benchmark::kMillisecond)->Iterations(iterations)->UseRealTime();
    labels.push_back(a.label);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nMB/s and ratios (above 1.00 is faster than bsdtar):\n");
  for (const auto& label : labels) {
    const double a = reporter.RateOf("ours/" + label), b = reporter.RateOf("bsdtar/" + label);
    if (a <= 0 || b <= 0) continue;
    std::printf("  %-16s ours %8.1f MB/s  bsdtar %8.1f MB/s  %.2fx\n", label.c_str(), a / 1e6, b / 1e6,
                a / b);
  }
  benchmark::Shutdown();
  return 0;
}

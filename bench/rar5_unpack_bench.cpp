// RAR 5 decoding speed over the RAR 5 fixtures that unpack cleanly (a volume
// set counts as one archive), in MB/s of unpacked data, beside `bsdtar -xOf`
// of the same archives in the same run. bsdtar's figure includes starting a
// process per archive, so the ratio favours us on small archives; the
// figures are meant for the same machine over time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "readers/rar/rar5_unpack.h"
#include "readers/rar/rar_format.h"

namespace fs = std::filesystem;

namespace {

// Turns each fixture set into in-memory volumes plus a list of compressed entries, then replays
// those entries through a decoder inside the benchmark loop. Read joins an entry split across
// volumes into one item with several pieces, and DecodeAll feeds those pieces to the decoder as
// one continuous stream. Sets() does this once, decodes each set as a trial and keeps those that
// succeed; the byte count found there is the throughput basis for both benchmarks. main registers
// by index into Sets() and finds the rates again by benchmark name.
struct Piece {
  size_t volume;
  // The offset counts from the start of that volume's bytes, and the size is the packed bytes held
  // there.
  uint64_t offset, size;
};

struct Item {
  // For a split entry this is the header of the last part read, because Read overwrites it at each
  // continuation.
  basRarFormat::RarEntry header;
  std::vector<Piece> pieces;
};

struct Set {
  std::string name;
  std::vector<fs::path> paths;
  std::vector<std::vector<uint8_t>> volumes;
  std::vector<Item> items;  // compressed entries only, in order
  uint64_t unpacked = 0;
};

// Climbs three levels from the source path: /a/b/bench/x.cpp leads to /a/shared/fixtures/rar.
fs::path FixtureFolder() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "fixtures" /
         "rar";
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> Load(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

Set Read(const std::string& name, const std::vector<std::string>& parts) {
  Set s;
  s.name = name;
  for (const auto& p : parts) {
    s.paths.push_back(FixtureFolder() / p);
    s.volumes.push_back(Load(s.paths.back()));
  }
  // Declared outside the volume loop so that a split at the end of one volume is still known when
  // the next is read.
  bool open_split = false;
  for (size_t v = 0; v < s.volumes.size(); ++v) {
    const auto& bytes = s.volumes[v];
    basRarFormat::RarHeaderWalker walker(basRarFormat::ReadFromMemory(bytes.data(), bytes.size()),
                                         bytes.size());
    if (walker.Open() != 0) break;
    basRarFormat::RarEntry e;
    while (walker.Next(e) == 0) {
      if (e.directory || e.method == 0 || e.encrypted) continue;
      const Piece piece{v, e.data_offset, e.packed_size};
      // A continuation is joined only if the last kept entry announced one. An entry over three
      // volumes thus becomes one item with three pieces, while a set that starts in mid-entry
      // opens a new item.
      if (e.split_before && open_split) {
        s.items.back().header = e;
        s.items.back().pieces.push_back(piece);
      } else {
        s.items.push_back({e, {piece}});
      }
      open_split = e.split_after;
    }
  }
  return s;
}

// Decodes every entry; the unpacked byte count, or 0 when any entry fails.
uint64_t DecodeAll(const Set& s, cRar5Unpack& u) {
  uint64_t total = 0;
  // Entries go through the same decoder in archive order, since a solid entry draws on data
  // unpacked before it.
  for (const Item& item : s.items) {
    const auto info = item.header.compression_info;
    if (u.BeginEntry(cRar5Unpack::DictionarySize(info), item.header.solid,
                     item.header.unpacked_size,
                     cRar5Unpack::AlgorithmVersion(info)) != cRar5Unpack::kDone)
      return 0;
    // Read position: the current piece and the bytes already taken from it. Both outlive the
    // single callback calls.
    size_t at = 0;
    uint64_t within = 0;
    const auto r = u.Decode(
        [&](uint8_t* dst, size_t max) -> size_t {
          // With pieces of 100 and 50 bytes and a max of 80, the calls return 80, 20, 50 and then
          // 0 for the end. A read never crosses a piece boundary, and empty pieces are skipped.
          while (at < item.pieces.size() && within >= item.pieces[at].size) {
            ++at;
            within = 0;
          }
          if (at == item.pieces.size()) return 0;
          const Piece& p = item.pieces[at];
          const size_t n = static_cast<size_t>(std::min<uint64_t>(max, p.size - within));
          std::copy_n(s.volumes[p.volume].data() + p.offset + within, n, dst);
          within += n;
          return n;
        },
        [&](const uint8_t* data, size_t size) {
          benchmark::DoNotOptimize(data);
          total += size;
          return true;
        });
    if (r != cRar5Unpack::kDone) return 0;
  }
  return total;
}

const std::vector<Set>& Sets() {
  static const std::vector<Set> sets = [] {
    std::vector<Set> all;
    auto add = [&all](const std::string& name, std::vector<std::string> parts) {
      Set s = Read(name, parts);
      cRar5Unpack u;
      s.unpacked = DecodeAll(s, u);
      // A missing fixture or a failed entry leaves 0 here, which drops the whole set from the run.
      if (s.unpacked > 0) all.push_back(std::move(s));
    };
    const std::string p = "test_read_format_rar5_";
    add("arm", {p + "arm.rar"});
    add("solid", {p + "solid.rar"});
    add("multiple_files", {p + "multiple_files.rar"});
    add("win32", {p + "win32.rar"});
    std::vector<std::string> multi, multi_solid;
    for (int i = 1; i <= 8; ++i)
      multi.push_back(p + "multiarchive.part0" + std::to_string(i) + ".rar");
    for (int i = 1; i <= 4; ++i)
      multi_solid.push_back(p + "multiarchive_solid.part0" + std::to_string(i) + ".rar");
    add("multiarchive", multi);
    add("multiarchive_solid", multi_solid);
    return all;
  }();
  return sets;
}

void BM_Ours(benchmark::State& state, size_t index) {
  const Set& s = Sets()[index];
  cRar5Unpack u;
  // The decoder is built once outside the loop, so its construction is not timed.
  for (auto _ : state) benchmark::DoNotOptimize(DecodeAll(s, u));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.unpacked));
}

void BM_Bsdtar(benchmark::State& state, size_t index) {
  const Set& s = Sets()[index];
  const std::string command = "bsdtar -xOf '" + s.paths.front().string() + "' >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.unpacked));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (Sets().empty()) {
    std::fprintf(stderr, "no RAR 5 fixtures under %s\n", FixtureFolder().c_str());
    return 1;
  }
  const bool have_bsdtar = std::system("bsdtar --version >/dev/null 2>&1") == 0;
  for (size_t i = 0; i < Sets().size(); ++i) {
    // Wall-clock time for both: bsdtar's work happens in a child process.
    benchmark::RegisterBenchmark(("rar5/ours/" + Sets()[i].name).c_str(), BM_Ours, i)
        ->UseRealTime();
    // bsdtar reads one volume only, so a volume set has no peer figure.
    if (have_bsdtar && Sets()[i].paths.size() == 1)
      benchmark::RegisterBenchmark(("rar5/bsdtar/" + Sets()[i].name).c_str(), BM_Bsdtar, i)
          ->Iterations(20)
          ->UseRealTime();
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRAR 5 unpacking, MB/s (ours / bsdtar -xOf, ratio):\n");
  for (const Set& s : Sets()) {
    // The benchmark library appends the run options to each name, so these keys must follow the
    // registration above: changing the 20 iterations there means changing it here too.
    const double ours = reporter.rates["rar5/ours/" + s.name + "/real_time"] / 1e6;
    const double theirs =
        reporter.rates["rar5/bsdtar/" + s.name + "/iterations:20/real_time"] / 1e6;
    std::printf("  %-20s %9.1f  %9.1f  %6.2fx\n", s.name.c_str(), ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
  }
  return 0;
}

// The RAR PPMd decoder's speed on the PPMd entries of real RAR 3 archives,
// beside libarchive's RAR reader (the library behind bsdtar, loaded at run
// time) unpacking the same entries from the same archives in memory. Printed
// as MB/s of unpacked bytes and as a ratio ours / libarchive.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "readers/rar/rar_format.h"
#include "../tests/readers/rar/rar_ppmd_driver.h"

namespace fs = std::filesystem;

namespace {

// Times two decoders on the same entries held in memory, so no disk reads fall into the measured
// loops. Entries() loads each archive once, cuts out the packed bytes of the wanted entry and
// decodes them as a trial; the size that comes out is the amount both sides are then asked for.
// BM_Ours starts from the packed bytes alone, while BM_LibArchive opens the whole archive and
// walks to the entry through function pointers looked up at run time. main registers the second
// only if every pointer was found, and pairs the rates by label.
fs::path SharedRar() {
  const fs::path root = fs::path(__FILE__).parent_path().parent_path();
  for (const fs::path& p : {root / ".." / "shared" / "fixtures" / "rar",
                            root / ".." / ".." / "shared" / "fixtures" / "rar",
                            fs::path("/work/shared/fixtures/rar")})
    if (fs::is_directory(p)) return p;
  return {};
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The table in Entries() sets the three strings; LoadEntry fills in the rest.
struct Entry {
  std::string label;
  std::string archive;  // file name in the shared set
  std::string path;     // entry name as libarchive gives it
  std::vector<uint8_t> archive_bytes;
  std::vector<uint8_t> packed;
  uint64_t unpacked = 0;  // what our decoder unpacks of it
};

// Returns false if the folder, the archive or the entry is missing, or if the trial decode yields
// nothing.
bool LoadEntry(Entry& e) {
  const fs::path dir = SharedRar();
  if (dir.empty()) return false;
  e.archive_bytes = ReadFile(dir / e.archive);
  const auto& file = e.archive_bytes;
  basRarFormat::RarHeaderWalker walker(rar_ppmd_test::ReadFrom(file), file.size());
  if (walker.Open() != 0) return false;
  // The walker's names are wide and use backslashes, so testdir/a.html is looked up as
  // testdir\a.html. Widening char by char suits ASCII paths such as those in the table.
  std::wstring want(e.path.begin(), e.path.end());
  std::replace(want.begin(), want.end(), L'/', L'\\');
  basRarFormat::RarEntry r;
  while (walker.Next(r) == 0) {
    if (r.name != want) continue;
    // Takes only the packed bytes lying in this archive file, so the trial may yield less than the
    // header's unpacked size. The count that really came out is therefore what gets stored.
    e.packed.assign(file.begin() + r.data_offset, file.begin() + r.data_offset + r.packed_size);
    std::vector<uint8_t> out;
    rar_ppmd_test::ByteSource in(e.packed);
    rar_ppmd_test::UnpackPpm(in, r.unpacked_size, out);
    e.unpacked = out.size();
    return e.unpacked > 0;
  }
  return false;
}

// libarchive through dlopen, so the product and the build never depend on it.
struct LibArchive {
  // Stays open for the life of the process, because the pointers below lead into the loaded
  // library.
  void* h = nullptr;
  void* (*read_new)() = nullptr;
  int (*support_rar)(void*) = nullptr;
  int (*open_memory)(void*, const void*, size_t) = nullptr;
  int (*next_header)(void*, void**) = nullptr;
  const char* (*pathname)(void*) = nullptr;
  long (*read_data)(void*, void*, size_t) = nullptr;
  int (*read_free)(void*) = nullptr;
  LibArchive() {
    h = dlopen("libarchive.so.13", RTLD_NOW);
    // The pointers then stay null, so Ok() covers both a missing library and a missing symbol.
    if (!h) return;
    read_new = reinterpret_cast<decltype(read_new)>(dlsym(h, "archive_read_new"));
    support_rar = reinterpret_cast<decltype(support_rar)>(dlsym(h, "archive_read_support_format_rar"));
    open_memory = reinterpret_cast<decltype(open_memory)>(dlsym(h, "archive_read_open_memory"));
    next_header = reinterpret_cast<decltype(next_header)>(dlsym(h, "archive_read_next_header"));
    pathname = reinterpret_cast<decltype(pathname)>(dlsym(h, "archive_entry_pathname"));
    read_data = reinterpret_cast<decltype(read_data)>(dlsym(h, "archive_read_data"));
    read_free = reinterpret_cast<decltype(read_free)>(dlsym(h, "archive_read_free"));
  }
  bool Ok() const {
    return read_new && support_rar && open_memory && next_header && pathname && read_data && read_free;
  }
  // Unpacks the first `limit` bytes of one entry; the count it got.
  uint64_t Unpack(const Entry& e, std::vector<uint8_t>& buf) const {
    // Each call starts a new reader from the beginning of the archive, so the measured time
    // includes opening it and walking the headers.
    void* a = read_new();
    support_rar(a);
    uint64_t got = 0;
    if (open_memory(a, e.archive_bytes.data(), e.archive_bytes.size()) == 0) {
      void* entry = nullptr;
      while (next_header(a, &entry) == 0) {
        if (e.path != pathname(entry)) continue;
        // Stops at the size our decoder reached, so both sides unpack the same amount. For 100,000
        // bytes and a 65,536-byte buffer, the requests are 65,536 and then 34,464 if the first is
        // filled.
        while (got < e.unpacked) {
          const size_t want = std::min<uint64_t>(buf.size(), e.unpacked - got);
          const long n = read_data(a, buf.data(), want);
          // Zero means the end of the entry and a negative value a failure; either way the bytes
          // got so far are returned.
          if (n <= 0) break;
          got += static_cast<uint64_t>(n);
        }
        break;
      }
    }
    read_free(a);
    return got;
  }
};

const LibArchive& Lib() {
  static const LibArchive lib;
  return lib;
}

// Benchmarks hold pointers to these elements, so the vector must not change once main has
// registered them.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries = [] {
    std::vector<Entry> v = {
        {"html_20k", "test_read_format_rar_multivolume.part0004.rar",
         "testdir/LibarchiveAddingTest.html", {}, {}, 0},
        {"text_first_block_32k", "test_read_format_rar_ppmd_lzss_conversion.rar",
         "ppmd_lzss_conversion_test.txt", {}, {}, 0},
    };
    std::vector<Entry> ok;
    for (auto& e : v)
      if (LoadEntry(e)) ok.push_back(std::move(e));
    return ok;
  }();
  return entries;
}

void BM_Ours(benchmark::State& state, const Entry* e) {
  uint64_t bytes = 0;
  for (auto _ : state) {
    // Decoding consumes the source, so each iteration needs a new one. The output vector is also
    // new each time, and reserving its full size avoids regrowth during decoding.
    rar_ppmd_test::ByteSource in(e->packed);
    std::vector<uint8_t> out;
    out.reserve(e->unpacked);
    rar_ppmd_test::UnpackPpm(in, e->unpacked, out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_LibArchive(benchmark::State& state, const Entry* e) {
  // One 64 KiB buffer serves all iterations and is overwritten by each read, as only the byte
  // count matters.
  std::vector<uint8_t> buf(1 << 16);
  uint64_t bytes = 0;
  for (auto _ : state) bytes += Lib().Unpack(*e, buf);
  if (bytes == 0) state.SkipWithError("libarchive unpacked nothing");
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (Entries().empty()) {
    std::fprintf(stderr, "RAR fixtures not found\n");
    return 1;
  }
  // Must iterate by reference: the address passed on has to be that of the stored entry, not of a
  // loop copy that is gone when the benchmarks run.
  for (const auto& e : Entries()) {
    benchmark::RegisterBenchmark(("ours/" + e.label).c_str(), BM_Ours, &e);
    if (Lib().Ok()) benchmark::RegisterBenchmark(("libarchive/" + e.label).c_str(), BM_LibArchive, &e);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-24s %10s %12s %8s\n", "entry", "ours MB/s", "libarch MB/s", "ratio");
  for (const auto& e : Entries()) {
    // No run options were set at registration, so the plain names serve as keys here.
    const double ours = reporter.rates["ours/" + e.label] / 1e6;
    const double lib = reporter.rates["libarchive/" + e.label] / 1e6;
    std::printf("%-24s %10.1f %12.1f %8.2f\n", e.label.c_str(), ours, lib, lib > 0 ? ours / lib : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}

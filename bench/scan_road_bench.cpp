// The per-file road over a folder of 1,000 mixed files (Windows libraries as
// Wine installs them, or the mingw-w64 ones; text and script files; gzip and
// ZIP archives) with a database of 100,000 MD5 and 2,000 pattern records and
// an open known-clean cache, beside md5sum over the same files: reading and
// hashing each file once is the floor the road is measured against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "detection/file_type.h"
#include "detection/known_clean.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "foundation/cipher.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "ratio_reporter.h"
#include "scanner/road/threat_scanner.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFiles = 1000;
constexpr uintmax_t kLargestSource = 512 * 1024;

struct Corpus {
  fs::path root;                    // the bench's own folder
  std::vector<std::wstring> files;  // as the engine names them
  std::vector<std::string> host;    // as md5sum names them
  uint64_t bytes = 0;
  std::string list;  // NUL-separated host paths for xargs
};

std::wstring EnginePath(const fs::path& p) {
  std::wstring w = text::FromUtf8(p.string());
  std::replace(w.begin(), w.end(), L'/', L'\\');
  return w;
}

// Regular files of a folder matching a test, sorted, up to a size.
std::vector<fs::path> Sources(const fs::path& folder, bool recursive,
                              bool (*want)(const fs::path&)) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  auto take = [&](const fs::directory_entry& e) {
    std::error_code e2;
    if (e.is_regular_file(e2) && want(e.path()) && e.file_size(e2) > 0 &&
        e.file_size(e2) <= kLargestSource)
      out.push_back(e.path());
  };
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(
             folder, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      take(*it);
  } else {
    for (const auto& e : fs::directory_iterator(folder, ec)) take(e);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool IsLibrary(const fs::path& p) {
  auto x = p.extension().string();
  return x == ".dll" || x == ".exe" || x == ".drv" || x == ".ocx" || x == ".sys";
}
bool IsCopyright(const fs::path& p) { return p.filename() == "copyright"; }
bool IsGzip(const fs::path& p) { return p.extension() == ".gz"; }
bool IsZip(const fs::path& p) {
  auto x = p.extension().string();
  return x == ".jar" || x == ".whl" || x == ".zip";
}
bool IsElf(const fs::path& p) {
  return p.extension() == ".so" || p.string().find(".so.") != std::string::npos;
}
bool IsPicture(const fs::path& p) {
  auto x = p.extension().string();
  return x == ".png" || x == ".jpg" || x == ".jpeg" || x == ".gif" || x == ".bmp";
}

// Up to n of the sources, spread evenly over the list.
void Spread(const std::vector<fs::path>& from, size_t n, std::vector<fs::path>& into) {
  if (from.empty()) return;
  n = std::min(n, from.size());
  for (size_t k = 0; k < n; ++k) into.push_back(from[k * from.size() / n]);
}

// Copies the picked sources into a folder of the corpus as the engine names
// them, each name followed by what suffix gives for its place.
void AddFiles(Corpus& c, const std::vector<fs::path>& pick, const char* folder,
              const std::function<std::string(size_t)>& suffix) {
  fs::create_directories(c.root / folder);
  for (size_t k = 0; k < pick.size() && c.files.size() < kFiles; ++k) {
    fs::path to =
        c.root / folder / (std::to_string(k) + "_" + pick[k].filename().string() + suffix(k));
    std::error_code ec;
    if (!fs::copy_file(pick[k], to, fs::copy_options::overwrite_existing, ec)) continue;
    c.files.push_back(EnginePath(to));
    c.host.push_back(to.string());
    c.bytes += fs::file_size(to);
    c.list += to.string();
    c.list += '\0';
  }
}

// The Windows programs as above and the pictures the system holds: ordinary
// files, nothing appended to any, where the appended-archive search must
// cost next to nothing.
Corpus& ProgramsAndPictures(const fs::path& root, const std::vector<fs::path>& pe) {
  static Corpus c = [&] {
    Corpus c;
    c.root = root;
    std::vector<fs::path> pictures;
    for (const char* d : {"/usr/share", "/usr/lib/python3", "/usr/lib/x86_64-linux-gnu"})
      for (auto& p : Sources(d, true, IsPicture))
        if (fs::file_size(p) > 2048) pictures.push_back(p);
    std::vector<fs::path> pick;
    Spread(pe, 500, pick);
    const size_t programs = pick.size();
    Spread(pictures, 500, pick);
    AddFiles(c, pick, "plain", [](size_t) { return std::string(); });
    std::ofstream(c.root / "plain-list", std::ios::binary) << c.list;
    std::printf("corpus: %zu programs and %zu pictures, %.1f MB\n", programs,
                pick.size() - programs, c.bytes / 1e6);
    return c;
  }();
  return c;
}

std::vector<fs::path> WindowsPrograms() {
  static std::vector<fs::path> pe = [] {
    std::vector<fs::path> pe;
    for (const char* d : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
                          "/usr/lib/x86_64-linux-gnu/wine/i386-windows", "/usr/lib/wine"})
      for (auto& p : Sources(d, false, IsLibrary)) pe.push_back(p);
    if (pe.size() < 100)
      for (const char* d : {"/usr/x86_64-w64-mingw32/lib", "/usr/lib/gcc/x86_64-w64-mingw32"})
        for (auto& p : Sources(d, true, IsLibrary)) pe.push_back(p);
    return pe;
  }();
  return pe;
}

Corpus& TheCorpus() {
  static Corpus c = [] {
    Corpus c;
    c.root = fs::temp_directory_path() /
             ("korvanta-road-bench-" + std::to_string(os::MonotonicMilliseconds() % 1000000));
    fs::create_directories(c.root / "files");

    // Executables: the Windows libraries Wine puts into a prefix, else the
    // mingw-w64 ones, else native shared objects.
    std::vector<fs::path> pe = WindowsPrograms();
    if (pe.size() < 100) pe = Sources("/usr/lib/x86_64-linux-gnu", false, IsElf);
    std::vector<fs::path> texts = Sources("/usr/share/doc", true, IsCopyright);
    std::vector<fs::path> gz = Sources("/usr/share/doc", true, IsGzip);
    std::vector<fs::path> zip;
    for (const char* d : {"/usr/share/java", "/usr/share/python-wheels", "/usr/lib/jvm"})
      for (auto& p : Sources(d, true, IsZip)) zip.push_back(p);

    std::vector<fs::path> pick;
    Spread(pe, 450, pick);
    const size_t pe_count = pick.size();
    Spread(texts, 300, pick);
    const size_t text_end = pick.size();
    Spread(zip, 50, pick);
    Spread(gz, kFiles - pick.size(), pick);
    // Text files under the script and page names the road scans for patterns.
    AddFiles(c, pick, "files", [&](size_t k) {
      static const char* const kTextNames[] = {".js", ".htm", ".bat", ".vbs", ".txt", ".html"};
      return k >= pe_count && k < text_end ? std::string(kTextNames[k % 6]) : std::string();
    });
    std::ofstream(c.root / "list", std::ios::binary) << c.list;
    std::printf("corpus: %zu files (%zu executables), %.1f MB\n", c.files.size(), pe_count,
                c.bytes / 1e6);
    return c;
  }();
  return c;
}

std::wstring RandomHex(std::mt19937& rng, size_t digits) {
  static const wchar_t d[] = L"0123456789abcdef";
  std::wstring s;
  for (size_t k = 0; k < digits; ++k) s += d[rng() % 16];
  return s;
}

// The engine's folders below the corpus root, the database caches and a user
// known-clean cache, and the database marked loaded.
void SetUpEngine(const Corpus& c) {
  const std::wstring base = EnginePath(c.root) + L"\\engine\\";
  SetBaseFolder(base);
  os::MakeFolders(DataFolder());
  os::MakeFolders(ConfigFolder());
  SystemPathGlobals p;
  p.WindowsFolder = base + L"win\\";
  p.WindowsFolderNoSlash = base + L"win";
  p.SystemFolder = base + L"win\\system32\\";
  p.TempFolder = base + L"tmp\\";
  os::MakeFolders(p.SystemFolder);
  os::MakeFolders(p.TempFolder);
  SetSystemPaths(p);
  basCoreEngine::BuildDefaultFileTypeSignatures();

  std::mt19937 rng(2008);
  ThreatDBRecords md5;
  md5.Reset();
  for (int k = 0; k < 100000; ++k)
    md5.items.push_back(
        {L"Trojan.Generic." + std::to_wstring(k), RandomHex(rng, 32), 0, L"", 0, 0});
  basCoreEngine::SortThreatRecords(md5, 0, static_cast<int32_t>(md5.items.size()) - 1);
  // Byte patterns at small offsets and text patterns, for batch files and
  // scripts (the types the road pattern-scans).
  const char* words[] = {
      "eval(",         "unescape(",    "document.write", "shellexecute", "wscript.shell",
      "activexobject", "createobject", "iframe src=",    "fromcharcode", "<script"};
  std::vector<ThreatDBRecord> pats;
  for (int k = 0; k < 2000; ++k) {
    ThreatDBRecord r;
    r.Name = L"Pattern." + std::to_wstring(k);
    r.Kind = k % 3 == 0 ? 36 : 38;
    if (k % 3 == 0 || k % 7 == 0) {
      r.OffsetText = std::to_wstring(rng() % 512);
      r.Signature = RandomHex(rng, 8 + 2 * (rng() % 12));
    } else {
      std::string t = std::string(words[rng() % 10]) + text::ToUtf8(RandomHex(rng, 4 + rng() % 12));
      r.OffsetText = L"-1";
      r.Signature = cHelp::EnHexEx(std::vector<uint8_t>(t.begin(), t.end()));
    }
    pats.push_back(r);
  }
  std::mt19937 fill(7);
  int32_t written = 0;
  auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
  reg = ThreatDBRegistryRecord();
  int32_t n = 0;
  for (auto [type, name, records] : {std::tuple{kThreatDBCore, L"b1.kcf", &md5.items},
                                     std::tuple{kThreatDBPattern, L"b4.kcf", &pats}}) {
    auto bytes =
        basCoreEngine::AssembleDBCache(type, *records, nullptr, L"1", L"2008-1-1", fill, written);
    os::WriteFile(DataFolder() + name, bytes.data(), bytes.size());
    ThreatDBGroupRecord g;
    g.GroupType = type;
    g.CacheFile = DataFolder() + name;
    reg.Groups.push_back(g);
    ++n;
  }
  reg.GroupCount = n;
  basCoreEngine::LoadDBCacheHeaders();
  basCoreEngine::OpenDBCaches();
  basCoreEngine::SetThreatDBLoaded(true);

  // A user known-clean cache of files the corpus does not hold: every file of
  // a cached type is hashed and looked up there first.
  std::vector<std::string> clean;
  for (int k = 0; k < 5000; ++k) clean.push_back(text::ToAnsi(RandomHex(rng, 32)));
  std::sort(clean.begin(), clean.end());
  clean.erase(std::unique(clean.begin(), clean.end()), clean.end());
  basCoreEngine::HashCacheHeader header;
  auto cache = basCoreEngine::AssembleHashCache(clean, fill, header);
  os::WriteFile(basCoreEngine::GetUserCachePath(), cache.data(), cache.size());
  basCoreEngine::LoadHashCaches();
}

// Scans every file of the corpus per iteration.
void ScanCorpus(benchmark::State& state, const Corpus& c, cThreatScanner& scanner) {
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& f : c.files) {
      std::wstring file = f;
      ThreatScanResult r;
      found += scanner.ScanThreat2(file, L"", r, false);
    }
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.files.size()));
}

// md5sum over the files of a list the corpus wrote.
void Md5sumCorpus(benchmark::State& state, const Corpus& c, const char* list) {
  const std::string command = "xargs -0 md5sum -- < '" + (c.root / list).string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.files.size()));
}

void BM_ScanRoad(benchmark::State& state) {
  cThreatScanner scanner;
  scanner.SetIncludeHTMLScript(true);
  ScanCorpus(state, TheCorpus(), scanner);
}

// The scan as the standard level runs it over ordinary programs (the
// self-extractor search on) and pictures.
void BM_ScanProgramsAndPictures(benchmark::State& state) {
  cThreatScanner scanner;
  scanner.SetIncludeSelfExtractExe(true);
  ScanCorpus(state, ProgramsAndPictures(TheCorpus().root, WindowsPrograms()), scanner);
}

void BM_Md5sumProgramsAndPictures(benchmark::State& state) {
  Md5sumCorpus(state, ProgramsAndPictures(TheCorpus().root, WindowsPrograms()), "plain-list");
}

void BM_Md5sum(benchmark::State& state) { Md5sumCorpus(state, TheCorpus(), "list"); }

BENCHMARK(BM_ScanRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ScanProgramsAndPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Md5sumProgramsAndPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Corpus& c = TheCorpus();
  SetUpEngine(c);
  RatioReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = 0, peer = 0, plain = 0, plain_peer = 0;
  for (const auto& [name, rate] : reporter.rates) {
    if (name.starts_with("BM_ScanRoad")) ours = rate;
    if (name.starts_with("BM_Md5sum/") || name == "BM_Md5sum") peer = rate;
    if (name.starts_with("BM_ScanProgramsAndPictures")) plain = rate;
    if (name.starts_with("BM_Md5sumProgramsAndPictures")) plain_peer = rate;
  }
  if (ours > 0 && peer > 0) {
    const double n = static_cast<double>(c.files.size()), mb = c.bytes / 1e6;
    std::printf("\n%-22s %10s %10s\n", "1,000 mixed files", "MB/s", "files/s");
    std::printf("%-22s %10.0f %10.0f\n", "ScanThreat2", ours / 1e6, ours / 1e6 / mb * n);
    std::printf("%-22s %10.0f %10.0f\n", "md5sum", peer / 1e6, peer / 1e6 / mb * n);
    std::printf("ratio road/md5sum: %.2fx\n", ours / peer);
  }
  if (plain > 0 && plain_peer > 0)
    std::printf("programs and pictures, ratio road/md5sum: %.3fx\n", plain / plain_peer);
  benchmark::Shutdown();
  basCoreEngine::CloseDBCaches();
  basCoreEngine::CloseHashCaches();
  std::error_code ec;
  fs::remove_all(c.root, ec);
  return 0;
}

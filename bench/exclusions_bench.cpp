// The exclusion test that runs for every scanned file: 1,000,000 paths against
// a working list of 40 entries (the 32 built-in texts and 8 user entries),
// beside the plain walk that lower-cases both texts for every entry and
// matches with a recursive pattern walk. Target: at least 5 million paths/s.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/path_pattern.h"
#include "foundation/text_codec.h"

namespace {

// Measures how many paths per second two matchers get through, given the same entries and the same
// generated paths. Entries and Paths supply the input before timing starts, and each benchmark
// walks the paths in a circle, counting hits so that the matching cannot be optimised away.
// LikeRecursive and FindPlain form the slow reference. main reads both rates from RatioReporter by
// benchmark name, so renaming a benchmark means changing the lookup as well.
constexpr size_t kPathsPerRun = 1000000;

// The patterns use *, ?, # and a [a-m] class beside plain names, so the kinds of wildcard
// LikeRecursive knows are covered, except a negated class. In LikeRecursive a * also crosses
// backslashes: C:\Work\build\*.obj matches C:\Work\build\src\setup.obj.
std::vector<std::wstring> Entries() {
  const std::wstring w = L"C:\\WINDOWS\\", s = w + L"system32\\";
  const std::wstring p = L"C:\\Documents and Settings\\Owner\\";
  const std::wstring ps = L"C:\\Documents and Settings\\";
  const std::wstring c = L"C:\\Program Files\\Korvanta\\KorvantaConfig\\";
  const std::wstring d = L"C:\\Program Files\\Korvanta\\KorvantaData\\";
  const std::wstring g = L"C:\\Program Files\\Korvanta";
  return {w + L"Driver Cache\\i386\\driver.cab", w + L"Driver Cache\\i386\\sp?.cab",
          w + L"ServicePackFiles\\i386\\adminpak.msi", w + L"ServicePackFiles\\i386\\sp?.cab",
          w + L"ServicePackFiles\\i386\\sqlrun.cab", w + L"ServicePackFiles\\i386\\wms.cab",
          w + L"SoftwareDistribution\\DataStore\\Logs\\edb.log",
          w + L"SoftwareDistribution\\DataStore\\Logs\\tmp.edb",
          w + L"SoftwareDistribution\\DataStore\\DataStore.edb", s + L"adminpak.msi",
          s + L"config\\software.LOG", s + L"config\\system.LOG", s + L"config\\SAM.LOG",
          s + L"config\\SECURITY.LOG", s + L"config\\default.LOG", p + L"ntuser.dat.LOG",
          p + L"Recent\\*.lnk",
          p + L"Local Settings\\Application Data\\Microsoft\\Windows\\UsrClass.dat.LOG",
          w + L"TEMP\\~KTU\\", ps + L"NetworkService\\ntuser.dat.LOG",
          ps + L"LocalService\\ntuser.dat.LOG", ps + L"Default User\\ntuser.dat.LOG",
          c + L"Korvanta*.cfg", c + L"Korvanta*.txt", c + L"Korvanta*.tmp", c + L"Korvanta*.dat",
          d + L"Korvanta*.ktf", d + L"Korvanta*.kph", d + L"Korvanta*.ksc", d + L"Korvanta*.kri",
          g + L"\\Korvanta*.*", g + L"\\Quorlin*.*",
          // user entries
          L"D:\\Games\\*", L"E:\\Tools\\putty.exe", L"C:\\Work\\build\\*.obj",
          L"C:\\Work\\*\\bin\\*.dll", L"F:\\Backup\\2008-##-##\\*", L"C:\\Tools\\[a-m]*.exe",
          L"C:\\Program Files\\Editor\\editor.exe", L"C:\\Downloads\\setup?.exe"};
}

// Paths a scan meets: system files, profile files, program files, user data.
const std::vector<std::wstring>& Paths() {
  // Filled on the first call and kept, so both benchmarks see the same strings and neither pays
  // for building them inside its loop.
  static std::vector<std::wstring> paths;
  if (!paths.empty()) return paths;
  const wchar_t* folders[] = {L"C:\\WINDOWS\\system32\\",
                              L"C:\\WINDOWS\\system32\\drivers\\",
                              L"C:\\WINDOWS\\",
                              L"C:\\WINDOWS\\Driver Cache\\i386\\",
                              L"C:\\Documents and Settings\\Owner\\Recent\\",
                              L"C:\\Documents and Settings\\Owner\\My Documents\\Photos\\",
                              L"C:\\Program Files\\Korvanta\\",
                              L"C:\\Program Files\\Common Files\\Microsoft Shared\\",
                              L"D:\\Games\\Level\\",
                              L"C:\\Work\\build\\src\\"};
  const wchar_t* names[] = {L"kernel32",   L"User32", L"setup",      L"readme", L"Korvanta",
                            L"photo_0001", L"sp3",    L"ntuser.dat", L"report", L"msvcrt"};
  const wchar_t* exts[] = {L".dll", L".exe", L".lnk", L".txt", L".cab", L".LOG", L".jpg", L".obj"};
  // A fixed seed, so the paths and therefore the share of hits repeat from run to run.
  std::mt19937 rng(7);
  // 65536 paths, because the benchmarks wrap their index with & 0xFFFF. Change the count and the
  // mask together.
  for (int i = 0; i < 65536; ++i) {
    // The moduli here and below are the lengths of the three arrays (10, 10 and 8) and must follow
    // them if an entry is added.
    std::wstring path = folders[rng() % 10];
    path += names[rng() % 10];
    // About a third of the names get a number from 0 to 999. That decides some matches: sp3.cab
    // fits sp?.cab, but sp3417.cab does not.
    if (rng() % 3 == 0) path += std::to_wstring(rng() % 1000);
    path += exts[rng() % 8];
    paths.push_back(path);
  }
  return paths;
}

// The plain walk: both texts lower-cased per entry, a recursive match.
bool LikeRecursive(const wchar_t* s, const wchar_t* p) {
  // Text and pattern advance together, one text character for each pattern element. Only * breaks
  // that step, by handing the rest of the pattern to a recursive call.
  for (; *p; ++p, ++s) {
    switch (*p) {
      case L'*':
        // Tries the rest of the pattern at every tail of the text, the empty one included, so *
        // may stand for nothing. For ab.obj against *.obj the tails ab.obj and b.obj fail and .obj
        // matches. Each further * nests another such search, which is what makes this walk costly.
        for (const wchar_t* t = s;; ++t) {
          if (LikeRecursive(t, p + 1)) return true;
          if (!*t) return false;
        }
      case L'?':
        // Must consume a real character; without the check s would step past the terminator.
        if (!*s) return false;
        break;
      case L'#':
        if (*s < L'0' || *s > L'9') return false;
        break;
      case L'[': {
        const wchar_t* q = p + 1;
        bool neg = *q == L'!';
        if (neg) ++q;
        bool in = false;
        for (; *q && *q != L']'; ++q) {
          // A dash with a character other than ] after it forms a range: in [a-m] the test is a <=
          // *s <= m, and q jumps to the m. In [a-] the dash is an ordinary member.
          if (q[1] == L'-' && q[2] && q[2] != L']') {
            in = in || (*s >= q[0] && *s <= q[2]);
            q += 2;
          } else {
            in = in || *s == *q;
          }
        }
        // Fails at the end of the text even for a negated class. Otherwise membership must differ
        // from neg: a listed character passes [..] and an unlisted one passes [!..].
        if (!*s || in == neg) return false;
        // Leaves p on the closing bracket, which the outer loop's ++p then steps over.
        p = q;
        break;
      }
      default:
        if (*s != *p) return false;
    }
  }
  // The pattern is used up, so it matches only if the text is too.
  return !*s;
}

// Returns the index of the first matching entry, or -1. Both texts are lower-cased again for each
// entry, so a path that matches none of the 40 costs 80 conversions. The equality test comes first
// and also lets an entry with a bracket in its name match that very name.
int32_t FindPlain(const std::vector<std::wstring>& entries, const std::wstring& path) {
  for (size_t i = 0; i < entries.size(); ++i) {
    std::wstring e = text::Lower(entries[i]);
    std::wstring l = text::Lower(path);
    if (l == e || LikeRecursive(l.c_str(), e.c_str())) return static_cast<int32_t>(i);
  }
  return -1;
}

void BM_CompiledList(benchmark::State& state) {
  basPathPattern::CompiledPatternList list;
  // Assigned before the loop, so preparing the list is not part of the rate.
  list.Assign(Entries());
  const auto& paths = Paths();
  int64_t hits = 0;
  for (auto _ : state) {
    // A million lookups go round the 65536 paths a little over 15 times.
    for (size_t i = 0; i < kPathsPerRun; ++i) hits += list.Find(paths[i & 0xFFFF]) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPathsPerRun));
  // Hits as a share of all lookups. Entries and paths are fixed, so a changed share points to
  // changed matching.
  state.counters["hit_share"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations() * kPathsPerRun);
}

void BM_PlainWalk(benchmark::State& state) {
  const auto entries = Entries();
  const auto& paths = Paths();
  int64_t hits = 0;
  const size_t n = kPathsPerRun / 10;  // the slow peer runs a tenth of the paths
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) hits += FindPlain(entries, paths[i & 0xFFFF]) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  // Counts the n paths really walked, not kPathsPerRun, so the rate stays comparable with the
  // compiled list's.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

BENCHMARK(BM_CompiledList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Names the counter that SetItemsProcessed fills, so the rates are paths per second.
  RatioReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.rates["BM_CompiledList"];
  double peer = reporter.rates["BM_PlainWalk"];
  // Both rates must be positive before one divides the other; 8 million against 0.2 million
  // paths/s prints 40.0x.
  if (ours > 0 && peer > 0)
    std::printf(
        "Exclusion test, 40 entries: compiled list %.2f million paths/s (target 5), plain walk "
        "%.2f million paths/s, ratio %.1fx\n",
        ours / 1e6, peer / 1e6, ours / peer);
  benchmark::Shutdown();
  return 0;
}

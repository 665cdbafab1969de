// Threat database look-ups on 300,000 MD5 records and 5,000 patterns, beside a
// peer that does what the look-ups are specified to do literally: read and
// decipher one record from the open file per probe, and walk every pattern
// record from the file for each scanned file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "detection/threat_db_cache.h"
#include "detection/threat_db_lookup.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "foundation/cipher.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace {

// Holds one generated database and the queries run against it, shared by both sides. TheDb fills
// it once: it writes two cache files, registers them with the engine, and opens the same files
// again for the peer. Our look-ups go through basCoreEngine, while the peer functions read records
// through the handles, offsets and counts kept here. RatioReporter then pairs the timings by
// benchmark name, and main closes and deletes the files at the end.
struct Db {
  std::wstring folder;
  std::vector<std::wstring> hits, misses;
  std::map<size_t, std::string> files;                            // size -> file bytes
  std::map<size_t, std::pair<std::wstring, std::wstring>> texts;  // size -> hex, raw
  os::ReadOnlyFile md5_file, pattern_file;
  int32_t md5_offset = 0, md5_count = 0, pattern_offset = 0, pattern_count = 0;
};

std::wstring RandomHex(std::mt19937& rng, size_t digits) {
  static const wchar_t d[] = L"0123456789abcdef";
  std::wstring s;
  for (size_t k = 0; k < digits; ++k) s += d[rng() % 16];
  return s;
}

// Writes two lower-case digits for each byte, so byte n starts at character 2n; PeerScanPattern
// relies on that. The unsigned char keeps bytes above 127 from giving a negative index.
std::wstring Hex(const std::string& b) {
  static const wchar_t d[] = L"0123456789abcdef";
  std::wstring s;
  s.reserve(b.size() * 2);
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

Db& TheDb() {
  // The lambda runs on the first call only; later calls get the same object, with its files still
  // open.
  static Db db = [] {
    Db d;
    d.folder = os::TempFolder() + L"korvanta-bench-" +
               std::to_wstring(os::MonotonicMilliseconds() % 100000) + L"\\";
    os::MakeFolders(d.folder);
    // The fixed seed repeats the same data from run to run. Adding or moving a draw changes
    // everything generated after it.
    std::mt19937 rng(2008);
    ThreatDBRecords md5;
    md5.Reset();
    for (int k = 0; k < 300000; ++k)
      md5.items.push_back(
          {L"Trojan.Generic." + std::to_wstring(k), RandomHex(rng, 32), 0, L"", 0, 0});
    // PeerScanHash halves its range by comparing signatures, so the records must be in ascending
    // signature order before they are written. The last argument is an inclusive index.
    basCoreEngine::SortThreatRecords(md5, 0, static_cast<int32_t>(md5.items.size()) - 1);
    for (int k = 0; k < 1000; ++k) {
      // Hits are copied from stored signatures; misses are fresh random 32-digit strings, for
      // which a chance match is negligible.
      d.hits.push_back(md5.items[rng() % md5.items.size()].Signature);
      d.misses.push_back(RandomHex(rng, 32));
    }
    // 5,000 patterns: byte patterns at small offsets for PE files (type 2), text
    // patterns for web pages (type 22), a mix for other files (type 1).
    const char* words[] = {
        "eval(",         "unescape(",    "document.write", "shellexecute", "wscript.shell",
        "activexobject", "createobject", "iframe src=",    "fromcharcode", "<script"};
    std::vector<ThreatDBRecord> pats;
    for (int k = 0; k < 5000; ++k) {
      ThreatDBRecord r;
      r.Name = L"Pattern." + std::to_wstring(k);
      // In each five records, remainders 0 and 1 give type 2, 2 and 3 give type 22, and 4 gives
      // type 1. That makes 2,000, 2,000 and 1,000 records; the type 1 records alternate between
      // text and byte patterns as k turns even and odd.
      int kind = k % 5 < 2 ? 2 : (k % 5 < 4 ? 22 : 1);
      r.Kind = kind;
      if (kind == 2 || (kind == 1 && k % 2)) {
        r.OffsetText = std::to_wstring(rng() % 4096);
        // The length is 8 to 30 digits and stays even, so a pattern covers 4 to 15 whole bytes.
        r.Signature = RandomHex(rng, 8 + 2 * (rng() % 12));
      } else {
        std::string t =
            std::string(words[rng() % 10]) + text::ToUtf8(RandomHex(rng, 4 + rng() % 12));
        r.OffsetText = L"-1";
        r.Signature = cHelp::EnHexEx(std::vector<uint8_t>(t.begin(), t.end()));
      }
      pats.push_back(r);
    }
    // A separate generator for the assembler, so whatever it draws does not shift the sequence
    // that rng still has to supply for the texts below.
    std::mt19937 fill(7);
    int32_t written = 0;
    auto bytes = basCoreEngine::AssembleDBCache(kThreatDBCore, md5.items, nullptr, L"1",
                                                L"2008-1-1", fill, written);
    os::WriteFile(d.folder + L"b1.kcf", bytes.data(), bytes.size());
    bytes = basCoreEngine::AssembleDBCache(kThreatDBPattern, pats, nullptr, L"1", L"2008-1-1", fill,
                                           written);
    os::WriteFile(d.folder + L"b4.kcf", bytes.data(), bytes.size());
    auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
    for (auto [type, name] :
         {std::pair{kThreatDBCore, L"b1.kcf"}, std::pair{kThreatDBPattern, L"b4.kcf"}}) {
      ThreatDBGroupRecord g;
      g.GroupType = type;
      g.CacheFile = d.folder + name;
      reg.Groups.push_back(g);
    }
    reg.GroupCount = 2;
    // The headers are loaded only after both files are written and registered, and the offsets and
    // counts copied below are read after that. Indexes 0 and 1 follow the order of the pushes
    // above, which assumes a registry that started empty.
    basCoreEngine::LoadDBCacheHeaders();
    basCoreEngine::OpenDBCaches();
    d.md5_file.Open(reg.Groups[0].CacheFile);
    d.pattern_file.Open(reg.Groups[1].CacheFile);
    d.md5_offset = reg.Groups[0].RecordOffset;
    d.md5_count = reg.Groups[0].RecordCount;
    d.pattern_offset = reg.Groups[1].RecordOffset;
    d.pattern_count = reg.Groups[1].RecordCount;
    // Files that match nothing: every pattern of their type is tried.
    for (size_t size : {size_t{4096}, size_t{131072}}) {
      std::string f;
      const char* pieces[] = {"<html><body>",     "var a = 1;",     "function f(x) { return x; }",
                              "\x00\x01\x02\x03", "document.title", "MZ\x90",
                              "script",           "eval",           "<div>"};
      while (f.size() < size) f += pieces[rng() % 9];
      // The last piece can overshoot, so the text is trimmed to the exact size that serves as its
      // key.
      f.resize(size);
      d.files[size] = f;
      // Both forms are made here, so neither side's timing includes the conversion.
      d.texts[size] = {Hex(f), text::Lower(text::FromAnsi(f))};
    }
    return d;
  }();
  return db;
}

// Reads a fixed-width field: the bytes before the first run of three zeros, or the full width if
// there is none, are deciphered and returned as text. The cut is made on the stored bytes, before
// deciphering.
std::wstring Field(const uint8_t* p, size_t len) {
  size_t cut = len;
  for (size_t k = 0; k + 2 < len; ++k)
    if (!p[k] && !p[k + 1] && !p[k + 2]) {
      cut = k;
      break;
    }
  std::vector<uint8_t> b(p, p + cut);
  if (!b.empty()) Help().DecryptByte(b, basKeys::CipherKey(basKeys::KeyId::kCacheRecordKey));
  return text::FromAnsi(std::string(b.begin(), b.end()));
}

// The peer: one record read from the file and deciphered per probe.
bool PeerScanHash(const Db& d, const std::wstring& md5, std::wstring& name, int32_t& index) {
  int64_t lo = 0, hi = d.md5_count - 1;
  uint8_t rec[150];
  for (;;) {
    // With at least one record, mid stays within the file even after the bounds cross: lo = 0 and
    // hi = -1 give 0, and lo = hi + 1 gives hi.
    int64_t mid = (lo + hi) / 2;
    // Records are 150 bytes and the stored offset counts from 1, so record 2 starts at md5_offset
    // - 1 + 300.
    d.md5_file.ReadAt(static_cast<uint64_t>(d.md5_offset - 1 + mid * 150), rec, 150);
    // The signature takes bytes 68 to 99, one for each hex digit; the name field fills the 68
    // bytes before it.
    std::vector<uint8_t> sig(rec + 68, rec + 100);
    Help().DecryptByte(sig, basKeys::CipherKey(basKeys::KeyId::kCacheRecordKey));
    std::wstring t = text::FromAnsi(std::string(sig.begin(), sig.end()));
    if (t == md5) {
      name = Field(rec, 68);
      index = static_cast<int32_t>(mid);
      return true;
    }
    if (t < md5) {
      // The range is tested after the comparison, so a miss can read a record twice. With one
      // record smaller than md5, lo becomes 1, mid is 0 again, and the second pass returns false.
      if (lo > hi) return false;
      lo = mid + 1;
    } else {
      if (lo >= hi) return false;
      hi = mid - 1;
    }
  }
}

// The peer: every pattern record read from the file for each file.
bool PeerScanPattern(const Db& d, int32_t type, const std::wstring& hex, const std::wstring& raw) {
  uint8_t rec[283];
  for (int32_t j = 0; j < d.pattern_count; ++j) {
    d.pattern_file.ReadAt(
        static_cast<uint64_t>(d.pattern_offset - 1) + static_cast<uint64_t>(j) * 283, rec, 283);
    // The type byte is compared before anything is deciphered, so records of other types cost only
    // their read.
    if (rec[0] != type) continue;
    // The offset is stored low byte first. Bytes FF FF FF FF give -1, which selects the text
    // search below; the top byte is widened to unsigned so that its shift cannot overflow an int.
    int32_t off =
        static_cast<int32_t>(rec[1] | (rec[2] << 8) | (rec[3] << 16) | (uint32_t(rec[4]) << 24));
    std::wstring pat = Field(rec + 73, 200);
    // A negative offset searches all of raw without regard to case. Any other must match in place:
    // offset 3 compares hex from character 6. The size test comes first because compare throws
    // when its start lies past the end.
    bool hit = off < 0 ? text::FindNoCase(raw, pat) != std::wstring::npos
                       : static_cast<size_t>(off) * 2 <= hex.size() &&
                             hex.compare(static_cast<size_t>(off) * 2, pat.size(), pat) == 0;
    if (hit) return true;
  }
  return false;
}

void BM_ScanHash(benchmark::State& state) {
  Db& d = TheDb();
  // Argument 1 picks the hits and 0 the misses; k then cycles through the 1,000 queries.
  const auto& q = state.range(0) ? d.hits : d.misses;
  size_t k = 0;
  std::wstring name;
  int32_t index = -1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        basCoreEngine::ScanHash(0, q[k++ % q.size()], name, index, true, false));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PeerScanHash(benchmark::State& state) {
  Db& d = TheDb();
  const auto& q = state.range(0) ? d.hits : d.misses;
  size_t k = 0;
  std::wstring name;
  int32_t index = -1;
  for (auto _ : state) benchmark::DoNotOptimize(PeerScanHash(d, q[k++ % q.size()], name, index));
  state.SetItemsProcessed(state.iterations());
}

void BM_ScanPattern(benchmark::State& state) {
  Db& d = TheDb();
  // The first argument must be a size that TheDb built, 4096 or 131072; indexing the map with
  // another would insert an empty pair and time that.
  const auto& [hex, raw] = d.texts[static_cast<size_t>(state.range(0))];
  int32_t type = static_cast<int32_t>(state.range(1));
  std::wstring name;
  int32_t index = -1, pos = 0, risk = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        basCoreEngine::ScanPattern(type, hex, raw, 0, pos, name, index, risk, false));
  state.SetItemsProcessed(state.iterations());
}

void BM_PeerScanPattern(benchmark::State& state) {
  Db& d = TheDb();
  const auto& [hex, raw] = d.texts[static_cast<size_t>(state.range(0))];
  int32_t type = static_cast<int32_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(PeerScanPattern(d, type, hex, raw));
  state.SetItemsProcessed(state.iterations());
}

// Registered in pairs: ours, then the peer; the ratio is printed after both.
BENCHMARK(BM_ScanHash)->Arg(1)->Arg(0);
// RatioReporter sorts results by the words Peer and Hash in these names and pairs them by
// arguments, so both sides need the same argument lists.
BENCHMARK(BM_PeerScanHash)->Arg(1)->Arg(0);
BENCHMARK(BM_ScanPattern)->Args({4096, 22})->Args({131072, 22})->Args({4096, 2})->Args({131072, 2});
BENCHMARK(BM_PeerScanPattern)
    ->Args({4096, 22})
    ->Args({131072, 22})
    ->Args({4096, 2})
    ->Args({131072, 2})
    ->MinTime(0.5);

// Prints each result and, for every look-up, its speed as a multiple of the peer's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      std::string name = r.benchmark_name();
      // The time is per iteration in the benchmark's own unit. It is nanoseconds here because no
      // registration sets another.
      double ns = r.GetAdjustedRealTime();
      bool peer = name.find("Peer") != std::string::npos;
      // Keeps the arguments and drops the suffix that MinTime adds:
      // BM_PeerScanPattern/4096/22/min_time:0.500 ends up as pattern/4096/22, the same key as
      // ours. A name without a slash would make substr throw.
      std::string key = name.substr(name.find('/'));
      key = key.substr(0, key.find("/min_time"));
      std::string kind = name.find("Hash") != std::string::npos ? "hash" : "pattern";
      (peer ? peer_ : ours_)[kind + key] = ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nlook-up                      ours/s       peer/s   ratio\n");
    for (const auto& [key, ns] : ours_) {
      auto p = peer_.find(key);
      // A filter on the command line can leave a look-up without its peer; such a row is left out.
      if (p == peer_.end()) continue;
      // Peer time over our time: 5,000 ns against 100 ns prints 50.0x, so higher is better for us.
      std::printf("%-24s %12.0f %12.0f %7.1fx\n", key.c_str(), 1e9 / ns, 1e9 / p->second,
                  p->second / ns);
    }
  }

 private:
  std::map<std::string, double> ours_, peer_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Builds the database up front, so its cost does not fall inside the first benchmark.
  TheDb();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  Db& d = TheDb();
  // The engine's and the peer's handles are closed before the files are deleted, and the folder
  // goes last, once it is empty.
  basCoreEngine::CloseDBCaches();
  d.md5_file.Close();
  d.pattern_file.Close();
  os::RemoveFile(d.folder + L"b1.kcf");
  os::RemoveFile(d.folder + L"b4.kcf");
  os::RemoveFolder(d.folder);
  return 0;
}

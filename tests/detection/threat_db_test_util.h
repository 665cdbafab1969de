// Shared set-up of the database tests: a program folder of its own, databases
// made by the maker's tool (fixtures), the compile steps of a load pass, and an
// independent reader that does what the look-ups are specified to do one record
// per probe.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "detection/threat_db_cache.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace dbtest {

// A fresh base folder with its data and configuration folders; the database
// state is cleared before and after.
class DbFolder {
 public:
  DbFolder() {
    Clear();
    SetBaseFolder(dir_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
  }
  ~DbFolder() {
    Clear();
    SetBaseFolder(L"");
  }
  static void Clear() {
    basCoreEngine::CloseDBCaches();
    basThreatDBCacheFile::ThreatDBRegistry = ThreatDBRegistryRecord();
    basCoreEngine::CoreRecords.Release();
    basCoreEngine::UpdateRecords.Release();
    basCoreEngine::PatternRecords.Release();
    basCoreEngine::FixRecords.Release();
    basCoreEngine::SetThreatDBLoaded(false);
  }
  void Copy(const std::wstring& from, const std::wstring& to) {
    auto b = os::ReadFile(from);
    ASSERT_TRUE(b.has_value()) << text::ToUtf8(from);
    ASSERT_TRUE(os::WriteFile(to, b->data(), b->size()));
  }
  const testing_support::TempFolder& dir() const { return dir_; }

 private:
  testing_support::TempFolder dir_;
};

// Copies every source named by the registry next to it from the fixture folder.
inline void InstallFixtureDb(DbFolder& f, const std::string& name) {
  std::wstring from = testing_support::FixtureDir("detection") + text::FromUtf8(name) + L"\\";
  f.Copy(from + L"KorvantaCore.kcb", DataFolder() + L"KorvantaCore.kcb");
  basThreatDBCacheFile::LoadThreatDBRegistry();
  auto& r = basThreatDBCacheFile::ThreatDBRegistry;
  for (int32_t i = 0; i < r.GroupCount; ++i)
    for (int32_t k = 0; k < r.Groups[i].FileCount; ++k) {
      const std::wstring& full = r.Groups[i].Sources[k].File;
      std::wstring bare = full.substr(DataFolder().size());
      f.Copy(from + bare, full);
    }
}

// The sorted record arrays of each group as they stood before their caches were written.
using Snapshots = std::map<int32_t, std::vector<ThreatDBRecord>>;

// The compile steps of a load pass: fix list first, every other group's
// sources read, sorted and written to its cache; then headers and open.
inline Snapshots CompileAndOpen() {
  using namespace basCoreEngine;
  auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
  Snapshots snaps;
  ThreatDBFileHeader header;
  FixRecords.Reset();
  for (int32_t i = 0; i < reg.GroupCount; ++i) {
    auto& g = reg.Groups[i];
    if (g.GroupType != kThreatDBFix) continue;
    for (int32_t k = 0; k < g.FileCount; ++k)
      LoadThreatDBFile(FixRecords, g.Sources[k].File, true, header);
  }
  for (int32_t i = 0; i < reg.GroupCount; ++i) {
    auto& g = reg.Groups[i];
    if (g.GroupType == kThreatDBFix) continue;
    ThreatDBRecords& arr = g.GroupType == kThreatDBCore     ? CoreRecords
                           : g.GroupType == kThreatDBUpdate ? UpdateRecords
                                                            : PatternRecords;
    arr.Reset();
    for (int32_t k = 0; k < g.FileCount; ++k)
      LoadThreatDBFile(arr, g.Sources[k].File, true, header);
    SortThreatRecords(arr, 0, static_cast<int32_t>(arr.items.size()) - 1);
    snaps[i] = arr.items;
    g.Rebuild = true;
    EXPECT_TRUE(BuildDBCache(g.GroupType, i)) << "group " << i;
  }
  FixRecords.Release();
  LoadDBCacheHeaders();
  OpenDBCaches();
  EXPECT_TRUE(DBCachesOpen());
  return snaps;
}

// Index of the first record of that name in a snapshot (after leaving out signatures).
inline int32_t IndexOf(const std::vector<ThreatDBRecord>& v, const std::wstring& name,
                       const std::vector<std::wstring>& left_out = {}) {
  int32_t k = 0;
  for (const auto& r : v) {
    if (std::find(left_out.begin(), left_out.end(), r.Signature) != left_out.end()) continue;
    if (r.Name == name) return k;
    ++k;
  }
  return -1;
}

// ---- The independent reader: one record read and deciphered per probe ----

inline std::wstring RefField(const uint8_t* p, size_t len) {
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

struct RefAnswer {
  bool failed = false;
  bool found = false;
  std::wstring name;
  int32_t index = -1;
  int32_t position = 0;
  bool operator==(const RefAnswer&) const = default;
};

inline RefAnswer RefScanHash(const std::vector<uint8_t>& file, int32_t offset, int32_t count,
                             const std::wstring& md5) {
  RefAnswer a;
  int64_t lo = 0, hi = static_cast<int64_t>(count) - 1;
  for (;;) {
    int64_t mid = (lo + hi) / 2;
    int64_t at = offset - 1 + mid * 150;
    if (at < 0 || at + 150 > static_cast<int64_t>(file.size())) {
      a.failed = true;
      return a;
    }
    const uint8_t* rec = file.data() + at;
    std::vector<uint8_t> sig(rec + 68, rec + 100);
    Help().DecryptByte(sig, basKeys::CipherKey(basKeys::KeyId::kCacheRecordKey));
    std::wstring t = text::FromAnsi(std::string(sig.begin(), sig.end()));
    if (t == md5) {
      a.found = true;
      a.name = RefField(rec, 68);
      a.index = static_cast<int32_t>(mid);
      return a;
    }
    if (t < md5) {
      if (lo > hi) return a;
      lo = mid + 1;
    } else {
      if (lo >= hi) return a;
      hi = mid - 1;
    }
  }
}

inline RefAnswer RefScanPattern(const std::vector<uint8_t>& file, int32_t offset, int32_t count,
                                int32_t type, const std::wstring& hex, const std::wstring& raw) {
  RefAnswer a;
  for (int64_t j = 0; j < count; ++j) {
    int64_t at = offset - 1 + j * 283;
    if (at < 0 || at + 283 > static_cast<int64_t>(file.size())) {
      a.failed = true;
      return a;
    }
    const uint8_t* rec = file.data() + at;
    if (rec[0] != type) continue;
    int32_t off =
        static_cast<int32_t>(rec[1] | (rec[2] << 8) | (rec[3] << 16) | (uint32_t(rec[4]) << 24));
    std::wstring pat = RefField(rec + 73, 200);
    if (pat.empty()) continue;
    int32_t pos = 0;
    bool hit = false;
    if (off < 0) {
      size_t p = text::FindNoCase(raw, pat);
      pos = p == std::wstring::npos ? 0 : static_cast<int32_t>(p + 1);
      hit = pos > 0;
    } else {
      pos = off + static_cast<int32_t>(pat.size() / 2);
      size_t start = static_cast<size_t>(off) * 2;
      hit = start <= hex.size() && hex.substr(start, pat.size()) == pat;
    }
    if (hit) {
      a.found = true;
      a.name = RefField(rec + 5, 68);
      a.index = static_cast<int32_t>(j);
      a.position = pos;
      return a;
    }
  }
  return a;
}

// The texts the scanner hands to the pattern look-up.
inline std::wstring HexText(const std::string& bytes) {
  static const wchar_t d[] = L"0123456789abcdef";
  std::wstring s;
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}
inline std::wstring RawText(const std::string& bytes) { return text::Lower(text::FromAnsi(bytes)); }

}  // namespace dbtest

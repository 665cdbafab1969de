/*
 * Turns a shipped list of host names into a cache file of fixed-length enciphered records and
 * answers whether a URL's host is among them. The build unpacks the list, lays out the records
 * behind filler and a header, and leaves the cache closed. Loading reads the header back into the
 * shared state and opens the file, after which look-ups read single records from disk by binary
 * search. That search relies on the list's ascending order, since nothing here sorts it. Errors
 * inside the build, load, open and look-up calls are logged there, and a failed look-up counts as
 * not listed.
 */
#include "detection/harm_sites.h"

#include <algorithm>
#include <cstring>

#include "detection/threat_db_cache.h"
#include "detection/threat_db_support.h"
#include "foundation/byte_view.h"
#include "foundation/data_loader.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "readers/codecs/deflate.h"

namespace basCoreEngine {
namespace {

using threat_db::KeyRole;

// The count and offset describe the cache file on disk and have to change together with it,
// because record positions are computed from them alone.
struct State {
  bool open = false;
  os::ReadOnlyFile file;
  int32_t count = 0;
  int32_t offset = 0;
  HarmSiteCacheHeader header;
};

State& S() {
  static State s;
  return s;
}

// The entry of record index: the first 64 bytes cut before the first run of
// three zero bytes, deciphered, lower-cased.
std::wstring ReadEntry(int64_t index) {
  const State& s = S();
  // The stored offset counts bytes from 1, hence the minus 1. With offset 10001, record 2 starts
  // at byte 10000 + 2 * 68 = 10136.
  int64_t at =
      static_cast<int64_t>(s.offset) - 1 + index * static_cast<int64_t>(kHarmSiteRecordLength);
  uint8_t rec[kHarmSiteRecordLength];
  if (!s.file.IsOpen() || at < 0 ||
      static_cast<uint64_t>(at) + kHarmSiteRecordLength > s.file.Size() ||
      s.file.ReadAt(static_cast<uint64_t>(at), rec, sizeof rec) != sizeof rec)
    errors::Raise(errors::kBadFormat, L"Harmful-site record outside the file");
  // Without a run of three zero bytes the entry fills all 64 bytes. The last start tested is 61,
  // whose run ends at byte 63.
  size_t n = 64;
  for (size_t i = 0; i <= 61; ++i) {
    if (rec[i] == 0 && rec[i + 1] == 0 && rec[i + 2] == 0) {
      n = i;
      break;
    }
  }
  // A record that starts with the end mark holds no name to compare. Raising ends the whole
  // search, and FindHarmSite then logs it and answers false.
  if (n == 0) errors::Raise(errors::kBadFormat, L"Empty harmful-site record");
  // The end mark is stored plain, so the cut has to be found before deciphering.
  threat_db::CipherBytes(rec, n, KeyRole::kCacheRecord);
  return text::Lower(text::FromAnsi(std::string_view(reinterpret_cast<const char*>(rec), n)));
}

// Exact binary search for one lower-case name.
bool FindExact(const std::wstring& name) {
  const State& s = S();
  if (s.count <= 0) return false;
  // The callback compares the record with the name, so the records must ascend in this same
  // lower-case order. A negative result means the name is absent.
  return threat_db::ProbeSearch(s.count, [&](int64_t i) { return ReadEntry(i).compare(name); }) >=
         0;
}

bool IsBoundary(wchar_t c) { return c == L'.' || c == L':'; }

}  // namespace

std::wstring GetHarmSiteListPath() { return DataFolder() + L"KorvantaCore.khs"; }
std::wstring GetHarmSiteCachePath() { return ConfigFolder() + L"KorvantaScan.tnp"; }
bool HarmSiteCacheOpen() { return S().open; }

std::vector<uint8_t> PackHarmSiteList(std::wstring_view listText) {
  std::string ansi = text::ToAnsi(listText);
  std::vector<uint8_t> bytes(ansi.begin(), ansi.end());
  // Deflating comes before enciphering, so a reader has to decipher first and inflate second.
  basDeflate64File::DeflateBytes(bytes, 9, false);
  threat_db::CipherBytes(bytes, KeyRole::kBuiltInData);
  return bytes;
}

// Lines become records in the order given, so the caller must pass them already ascending by
// lower-case text.
std::vector<uint8_t> AssembleHarmSiteCache(const std::vector<std::string>& lines,
                                           std::mt19937& random, HarmSiteCacheHeader& header) {
  const int32_t f = threat_db::RandomRecordOffset(random, 10000, 20000);
  std::vector<uint8_t> filler = threat_db::MakeFiller(f, random);
  // The buffer starts zeroed, which supplies the three zero bytes after a short name without
  // writing them.
  std::vector<uint8_t> records(lines.size() * kHarmSiteRecordLength, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i % 10000 == 0) threat_db::YieldToMessageLoop();
    uint8_t* r = &records[i * kHarmSiteRecordLength];
    const std::string& line = lines[i];
    size_t n = line.size();
    // A line of more than 64 bytes runs on into bytes 64 to 67 and is cut there.
    size_t keep = std::min(n, kHarmSiteRecordLength);
    std::memcpy(r, line.data(), keep);
    threat_db::CipherBytes(r, keep, KeyRole::kCacheRecord);
    // For a name of 11 bytes, bytes 11 to 13 stay zero and 50 filler bytes take places 14 to 63.
    if (n <= 60) {
      // Three zero bytes end the entry; filler bytes n to 60 fill up to byte 63.
      std::memcpy(r + n + 3, threat_db::FillerAt(filler, n, 61 - n), 61 - n);
    }
  }
  header.Title = L"Korvanta Scan Profile";
  header.Version = L"1.0";
  header.Created = os::GeneralDateText(os::Now());
  // The header handed back keeps count and offset as plain text; only the copies written to the
  // file are enciphered.
  header.Count = std::to_wstring(lines.size());
  header.Offset = std::to_wstring(f);
  RecordWriter w;
  w.Text(header.Title);
  w.Text(header.Version);
  w.Text(header.Created);
  w.Text(threat_db::EncryptText(header.Count, KeyRole::kCacheHeader));
  w.Text(threat_db::EncryptText(header.Offset, KeyRole::kCacheHeader));
  if (!w.ok()) errors::Raise(errors::kBadFormat, L"Harmful-site cache header");
  return threat_db::LayOutCacheFile(f, filler, w.bytes(), records);
}

void BuildHarmSiteCache() {
  try {
    auto bytes = os::ReadFile(GetHarmSiteListPath());
    if (!bytes) errors::Raise(errors::kFileNotFound, GetHarmSiteListPath());
    std::wstring t;
    if (!basHelper2::UnpackDataBlobToText(*bytes, t)) {
      // The loader left the reason as the error being handled; the old cache stays.
      CloseHarmSiteCache();
      WriteErrorLog(L"(Init6)");
      return;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // Only lines ended by CR LF are used.
    for (size_t p; (p = t.find(L"\r\n", start)) != std::wstring::npos; start = p + 2)
      lines.push_back(text::ToAnsi(std::wstring_view(t).substr(start, p - start)));
    HarmSiteCacheHeader header;
    std::vector<uint8_t> file = AssembleHarmSiteCache(lines, threat_db::CacheRandom(), header);
    // The open file would keep answering from the old records under the new count.
    CloseHarmSiteCache();
    if (!os::WriteFileReplacing(GetHarmSiteCachePath(), file.data(), file.size()))
      errors::Raise(errors::kDeviceIO, GetHarmSiteCachePath());
    // The state takes the new values only after the file is written, so they never describe a
    // cache that failed to reach the disk.
    S().header = header;
    S().count = static_cast<int32_t>(lines.size());
    threat_db::ValToInt32(header.Offset, S().offset);
  } catch (...) {
    CloseHarmSiteCache();
    LogCaught(L"(Init6)");
  }
}

void LoadHarmSiteCache() {
  try {
    CloseHarmSiteCache();
    // Zeroing first means that a missing or unreadable cache ends up with no entries instead of
    // the previous count.
    S().count = 0;
    S().offset = 0;
    std::wstring path = GetHarmSiteCachePath();
    // A missing cache counts as an empty one.
    if (!os::FileExists(path)) return;
    // Only the front of the file is read: room for five header texts of at most 2 + 65,535 bytes,
    // 327,685 bytes in all, however many records follow.
    auto bytes = os::ReadFile(path, 0, 5 * (2 + 0xFFFF));
    if (!bytes) errors::Raise(errors::kDeviceIO, path);
    RecordReader rd{ByteView(*bytes)};
    HarmSiteCacheHeader h;
    h.Title = rd.Text();
    h.Version = rd.Text();
    h.Created = rd.Text();
    // The texts must be read in the order AssembleHarmSiteCache writes them, count before offset.
    std::wstring count_text = rd.Text(), offset_text = rd.Text();
    int32_t count = 0, offset = 0;
    if (rd.failed() || !threat_db::DecryptText(count_text, KeyRole::kCacheHeader, h.Count) ||
        !threat_db::DecryptText(offset_text, KeyRole::kCacheHeader, h.Offset) ||
        !threat_db::ValToInt32(h.Count, count) || !threat_db::ValToInt32(h.Offset, offset))
      errors::Raise(errors::kBadFormat, L"Unreadable harmful-site cache header: " + path);
    // Nothing is stored until every header value has been read and converted, so a half-read
    // header leaves the count at 0.
    S().header = h;
    S().count = count;
    S().offset = offset;
    OpenHarmSiteCache();
  } catch (...) {
    LogCaught(L"(HarmSite.Cache.Load)");
  }
}

void OpenHarmSiteCache() {
  try {
    std::wstring path = GetHarmSiteCachePath();
    if (!os::FileExists(path)) return;
    CloseHarmSiteCache();
    if (!S().file.Open(path)) errors::Raise(errors::kPathAccess, path);
    S().open = true;
  } catch (...) {
    S().open = false;
    LogCaught(L"(HarmSite.Cache.Open)");
  }
}

void CloseHarmSiteCache() {
  S().file.Close();
  S().open = false;
}

void GetHarmSiteCacheInfo(std::wstring& entryCount, std::wstring& created) {
  entryCount = std::to_wstring(S().count);
  created = S().header.Created;
}

bool FindHarmSite(std::wstring& host) {
  try {
    host = text::Lower(host);
    if (!S().open) return false;
    if (FindExact(host)) return true;
    // The beginnings of the host that end at a label boundary, longest first.
    for (size_t k = host.size(); k-- > 1;) {
      if (IsBoundary(host[k]) && FindExact(host.substr(0, k))) return true;
    }
    return false;
  } catch (...) {
    LogCaught(L"(Scan.HarmSite)");
    return false;
  }
}

bool IsHarmSite(const std::wstring& url) {
  try {
    std::wstring host = text::Lower(url);
    // Any scheme ("http://", "https://", ...) goes.
    size_t scheme = host.find(L"://");
    if (scheme != std::wstring::npos) {
      bool is_scheme = scheme > 0;
      for (size_t k = 0; k < scheme && is_scheme; ++k) {
        wchar_t c = host[k];
        is_scheme = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'+' ||
                    c == L'-' || c == L'.';
      }
      if (is_scheme) host.erase(0, scheme + 3);
    }
    // The host ends at the path, the query or the fragment.
    size_t end = host.find_first_of(L"/?#\\");
    if (end != std::wstring::npos) host.resize(end);
    // "user:password@" before the host goes.
    size_t at = host.rfind(L'@');
    if (at != std::wstring::npos) host.erase(0, at + 1);
    if (host.empty()) return false;

    // FindHarmSite writes to its argument, so it gets a copy and the host stays intact for the
    // second try.
    std::wstring probe = host;
    if (FindHarmSite(probe)) return true;
    size_t labels = static_cast<size_t>(std::count(host.begin(), host.end(), L'.')) + 1;
    if (labels == 2) {
      probe = L"www." + host;
      return FindHarmSite(probe);
    }
    if (labels >= 3 && host.compare(0, 4, L"www.") == 0) {
      probe = host.substr(4);
      return FindHarmSite(probe);
    }
    return false;
  } catch (...) {
    LogCaught(L"(Scan.HarmSite.2)");
    return false;
  }
}

}  // namespace basCoreEngine

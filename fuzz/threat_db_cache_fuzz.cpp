// Compiled caches and the registry record: the input as a registry file, and
// as a cache file (as it stands, or behind a valid header whose record count and
// offset come from the input) opened as an MD5 cache and as a pattern cache and
// searched.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "detection/threat_db_cache.h"
#include "detection/threat_db_lookup.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_support.h"
#include "foundation/os.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"

namespace {

const std::wstring& Folder();

void RemoveFolder() {
  basCoreEngine::CloseDBCaches();
  os::RemoveFile(Folder() + L"fuzz.kcf");
  os::RemoveFolder(Folder());
}

const std::wstring& Folder() {
  static const std::wstring f = [] {
    std::wstring p = os::TempFolder() + L"korvanta-cache-fuzz-" +
                     std::to_wstring(os::MonotonicMilliseconds() % 1000000) + L"\\";
    os::MakeFolders(p);
    return p;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ThreatDBRegistryRecord parsed;
  basThreatDBCacheFile::ParseThreatDBRegistry(ByteView(data, size), parsed);

  // Registered after the folder text exists, so it runs before that text goes.
  static const bool cleanup = (Folder(), std::atexit(RemoveFolder) == 0);
  (void)cleanup;
  if (size < 4) return 0;
  int32_t count = static_cast<int32_t>(data[0] | (data[1] << 8)) - 8;  // a few negative counts too
  RecordWriter w;
  w.Text(L"Korvanta Report Logs");
  w.Text(L"3.2");
  w.Text(L"2026/1/1");
  w.Text(threat_db::EncryptText(L"1", threat_db::KeyRole::kCacheHeader));
  w.Text(threat_db::EncryptText(L"2026-1-1", threat_db::KeyRole::kCacheHeader));
  w.Text(threat_db::EncryptText(std::to_wstring(count), threat_db::KeyRole::kCacheHeader));
  size_t header = w.bytes().size() + 12;  // room for the offset text that follows
  int32_t offset = static_cast<int32_t>(header + 1 + data[2]) - (data[3] & 0x80 ? 400 : 0);
  w.Text(threat_db::EncryptText(std::to_wstring(offset), threat_db::KeyRole::kCacheHeader));
  std::vector<uint8_t> file = w.bytes();
  file.resize(header, 0);
  file.insert(file.end(), data + 4, data + size);
  // Every other input is the whole file as it stands, header included.
  if (data[3] & 1) file.assign(data, data + size);
  const std::wstring cache = Folder() + L"fuzz.kcf";
  os::WriteFile(cache, file.data(), file.size());

  auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
  reg = ThreatDBRegistryRecord();
  for (int32_t type : {kThreatDBCore, kThreatDBPattern}) {
    ThreatDBGroupRecord g;
    g.GroupType = type;
    g.CacheFile = cache;
    reg.Groups.push_back(g);
  }
  reg.GroupCount = 2;
  basCoreEngine::LoadDBCacheHeaders();
  basCoreEngine::OpenDBCaches();

  std::wstring name;
  int32_t index = -1, pos = 0, risk = 0;
  basCoreEngine::ScanHash(0, L"44d88612fea8a8f36de82e1278abb02f", name, index, true, false);
  // The signature text of the middle record, so that hits happen too.
  if (count > 0 && offset > 0) {
    size_t at = static_cast<size_t>(offset - 1) + static_cast<size_t>(count / 2) * 150 + 68;
    if (at + 32 <= file.size()) {
      std::vector<uint8_t> sig(file.begin() + static_cast<std::ptrdiff_t>(at),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 32));
      threat_db::CipherBytes(sig, threat_db::KeyRole::kCacheRecord);
      std::wstring md5 = text::FromAnsi(std::string(sig.begin(), sig.end()));
      basCoreEngine::ScanHash(0, md5, name, index, true, false);
    }
  }
  std::string sample(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
  std::wstring hex;
  for (unsigned char c : sample) {
    hex += L"0123456789abcdef"[c >> 4];
    hex += L"0123456789abcdef"[c & 15];
  }
  std::wstring rawText = text::Lower(text::FromAnsi(sample));
  for (int32_t type : {0, 1, 2, static_cast<int32_t>(data[0]), 255})
    basCoreEngine::ScanPattern(type, hex, rawText, static_cast<int32_t>(size), pos, name, index,
                               risk, false);
  basCoreEngine::CloseDBCaches();
  return 0;
}

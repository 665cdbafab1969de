// Harmful-site files: the raw input as the cache, the input behind a valid
// header (record count and offset from the input) as the cache, and the input
// as the packed list that a build reads; each searched with URLs cut from the
// input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "detection/harm_sites.h"
#include "detection/threat_db_support.h"
#include "foundation/os.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "fuzz_base_folder.h"

namespace {

const std::wstring& Base() {
  static const std::wstring b = MakeFuzzBaseFolder(L"harm");
  return b;
}

void Cleanup() {
  basCoreEngine::CloseHarmSiteCache();
  RemoveFuzzBaseFolder(
      Base(), {basCoreEngine::GetHarmSiteCachePath(), basCoreEngine::GetHarmSiteListPath()});
}

void Probe(const uint8_t* data, size_t size) {
  using namespace basCoreEngine;
  std::wstring url = text::FromAnsi(
      std::string_view(reinterpret_cast<const char*>(data), std::min<size_t>(size, 200)));
  IsHarmSite(url);
  IsHarmSite(L"http://www.example.com:80/x");
  std::wstring host = L"a.b";
  FindHarmSite(host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The module state exists before the exit handler is registered, so it is
  // still there when the handler runs.
  static const bool cleanup =
      (Base(), basCoreEngine::CloseHarmSiteCache(), std::atexit(Cleanup) == 0);
  (void)cleanup;
  using namespace basCoreEngine;
  const std::wstring cache = GetHarmSiteCachePath();
  os::WriteFile(cache, data, size);
  LoadHarmSiteCache();
  Probe(data, size);

  if (size >= 3) {
    int32_t count = static_cast<int32_t>(data[0] | (data[1] << 8)) - 8;
    RecordWriter w;
    w.Text(L"Korvanta Scan Profile");
    w.Text(L"1.0");
    w.Text(L"2026/1/1");
    w.Text(threat_db::EncryptText(std::to_wstring(count), threat_db::KeyRole::kCacheHeader));
    int32_t offset = static_cast<int32_t>(w.bytes().size()) + 40 + data[2] - 100;
    w.Text(threat_db::EncryptText(std::to_wstring(offset), threat_db::KeyRole::kCacheHeader));
    w.Bytes(std::span<const uint8_t>(data + 3, size - 3));
    os::WriteFile(cache, w.bytes().data(), w.bytes().size());
    LoadHarmSiteCache();
    Probe(data + 3, size - 3);
  }

  // Now and then (a build writes a whole file) the input as the packed list:
  // unpacking fails cleanly or builds a cache.
  if (size == 0 || data[0] % 32 != 0) return 0;
  os::WriteFile(GetHarmSiteListPath(), data, size);
  BuildHarmSiteCache();
  LoadHarmSiteCache();
  Probe(data, size);
  return 0;
}

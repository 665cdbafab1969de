// Known-clean caches: the input behind a valid header (record count and offset
// taken from the input) as the user cache, the raw input as the system cache,
// then loaded and searched; the input's lines as a temp list for a build.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "detection/known_clean.h"
#include "detection/threat_db_support.h"
#include "foundation/os.h"
#include "foundation/record_codec.h"
#include "fuzz_base_folder.h"

namespace {

const std::wstring& Base() {
  static const std::wstring b = MakeFuzzBaseFolder(L"clean");
  return b;
}

void Cleanup() {
  basCoreEngine::CloseThreatCaches();
  RemoveFuzzBaseFolder(Base(),
                       {basCoreEngine::GetSystemCachePath(), basCoreEngine::GetUserCachePath(),
                        basCoreEngine::GetUserTempCachePath()});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The module state exists before the exit handler is registered, so it is
  // still there when the handler runs.
  static const bool cleanup =
      (Base(), basCoreEngine::CloseThreatCaches(), std::atexit(Cleanup) == 0);
  (void)cleanup;
  using namespace basCoreEngine;
  CloseThreatCaches();
  os::WriteFile(GetSystemCachePath(), data, size);
  os::RemoveFile(GetUserCachePath());
  if (size >= 3) {
    int32_t count = static_cast<int32_t>(data[0] | (data[1] << 8)) - 8;
    RecordWriter w;
    w.Text(L"Korvanta Scan Logs");
    w.Text(threat_db::EncryptText(L"1", threat_db::KeyRole::kHashCache));
    w.Text(L"2026/1/1");
    w.Text(threat_db::EncryptText(std::to_wstring(count), threat_db::KeyRole::kHashCache));
    int32_t offset = static_cast<int32_t>(w.bytes().size()) + 40 + data[2] - 100;
    w.Text(threat_db::EncryptText(std::to_wstring(offset), threat_db::KeyRole::kHashCache));
    w.Bytes(std::span<const uint8_t>(data + 3, size - 3));
    os::WriteFile(GetUserCachePath(), w.bytes().data(), w.bytes().size());
  }
  LoadHashCaches();
  for (const wchar_t* md5 :
       {L"00000000000000000000000000000000", L"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
        L"ffffffffffffffffffffffffffffffff", L""}) {
    InSystemCache(md5);
    InUserCache(md5);
  }
  // Now and then (a build writes a whole file) the input's lines as a temp
  // list, merged into the user cache.
  if (size == 0 || data[0] % 32 != 0) return 0;
  os::AppendFile(GetUserTempCachePath(), data, size);
  BuildUserCache(1, false);
  InUserCache(L"00000000000000000000000000000000");
  return 0;
}

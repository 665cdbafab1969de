// The user threat list file over arbitrary bytes: parsed in memory, then
// loaded from disk as the program does and searched. A list that parses must
// serialize to bytes that parse back to the same bytes; a loaded list whose
// entry count lies must still be searchable, and saving it must give a file
// that loads back whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "detection/user_threat_list.h"
#include "foundation/os.h"
#include "fuzz_base_folder.h"

namespace {

const std::wstring& Base() {
  static const std::wstring b = MakeFuzzBaseFolder(L"userdb");
  return b;
}

void Cleanup() { RemoveFuzzBaseFolder(Base(), {basUserThreatDB::GetUserThreatDBPath()}); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool cleanup = (Base(), std::atexit(Cleanup) == 0);
  (void)cleanup;
  using namespace basUserThreatDB;
  std::vector<uint8_t> bytes(data, data + size);

  UserThreatListRecord list;
  if (ParseUserThreatList(bytes, list)) {
    std::vector<uint8_t> first = SerializeUserThreatList(list);
    // Empty only when a text no longer fits its 16-bit length after conversion.
    if (!first.empty()) {
      UserThreatListRecord again;
      if (!ParseUserThreatList(first, again)) std::abort();
      if (SerializeUserThreatList(again) != first) std::abort();
    }
  }

  // Now and then (files cost time) the program's own path: the file on disk,
  // loaded, searched, saved.
  if (size == 0 || data[0] % 8 != 0) return 0;
  const std::wstring path = GetUserThreatDBPath();
  os::WriteFile(path, data, size);
  UserThreats = UserThreatListRecord();
  HasUserThreats = false;
  LoadUserThreatDB();
  for (const auto& e : UserThreats.Entries) {
    std::wstring md5 = e.MD5;
    int32_t kind = 0;
    FindUserThreatByMD5(md5, kind);
  }
  std::wstring none = L"0123456789abcdef0123456789abcdef";
  int32_t kind = 0;
  FindUserThreatByMD5(none, kind);
  if (data[size - 1] % 4 == 0 && SaveUserThreatDB()) {
    // The save keeps the entries really held, never more than the count claims.
    const int32_t saved = std::clamp<int32_t>(UserThreats.EntryCount, 0,
                                              static_cast<int32_t>(UserThreats.Entries.size()));
    UserThreats = UserThreatListRecord();
    LoadUserThreatDB();
    if (UserThreats.EntryCount != saved) std::abort();
  }
  return 0;
}

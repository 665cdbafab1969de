// The store record reader over arbitrary bytes. The first byte picks the item
// record; any input must end in a clean success or failure, a record that
// reads must encode again to bytes that read back to the same encoding, and
// the texts of a text store are compiled and tried as path patterns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "actions/auto_action_lists.h"
#include "actions/history_store.h"
#include "foundation/path_pattern.h"
#include "actions/pending_threats.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "actions/user_store.h"

namespace {

template <typename Item>
void RoundTrip(ByteView bytes) {
  basUserStore::StoreFileRecord<Item> s;
  if (!basUserStore::DecodeStore(bytes, s)) return;
  bool ok = true;
  std::vector<uint8_t> first = basUserStore::EncodeStore(s, &ok);
  if (!ok) return;  // a text grew past 65,535 bytes in conversion: refused, not cut
  basUserStore::StoreFileRecord<Item> again;
  if (!basUserStore::DecodeStore(ByteView(first), again)) std::abort();
  if (basUserStore::EncodeStore(again) != first) std::abort();
  if constexpr (std::is_same_v<Item, std::wstring>) {
    basPathPattern::CompiledPatternList list;
    list.Assign(s.Items);
    for (const auto& t : s.Items) {
      int32_t at = list.Find(t);
      // Every text matches itself as an entry (equality comes first).
      if (at < 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ByteView bytes(data + 1, size - 1);
  switch (data[0] % 8) {
    case 0:
      RoundTrip<std::wstring>(bytes);
      break;
    case 1:
      RoundTrip<ShortcutRecord>(bytes);
      break;
    case 2:
      RoundTrip<ScheduleRecord>(bytes);
      break;
    case 3:
      RoundTrip<OldScheduleRecord>(bytes);
      break;
    case 4:
      RoundTrip<FileSystemAutoActionRecord>(bytes);
      break;
    case 5:
      RoundTrip<SystemChangeAutoActionRecord>(bytes);
      break;
    case 6:
      RoundTrip<PendingThreatRecord>(bytes);
      break;
    case 7:
      RoundTrip<HistoryEntryRecord>(bytes);
      break;
  }
  return 0;
}

// The directory-change record walk over arbitrary bytes: every record it
// answers lies inside the bytes, and the records never hold more name bytes
// than were given.
#include <cstddef>
#include <cstdint>

#include "foundation/dir_change_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto walk = dir_changes::WalkChangeRecords(ByteView(data, size));
  size_t bytes = 0;
  for (const auto& r : walk.records) bytes += 12 + r.name.size() * 2;
  if (bytes > size) __builtin_trap();
  if (walk.records.size() > size / 12) __builtin_trap();
  return 0;
}

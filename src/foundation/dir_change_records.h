// The records a completed directory-change read leaves in its buffer: each is
// a 12-byte header (next-entry offset, action, name length in bytes, all
// little-endian 32-bit) followed by the name, a path below the watched folder
// in UTF-16 without a terminator. The bytes come from the platform, but only
// the bytes the read transferred are records, and every claim in a header is
// checked against them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_view.h"

namespace dir_changes {

struct ChangeRecord {
  uint32_t action = 0;  // the platform's action value (1 added ... 5 new name)
  std::u16string name;  // whole, however long
};

struct ChangeWalk {
  std::vector<ChangeRecord> records;  // in buffer order
  // False when the bytes ended inside a record or a next-entry offset left
  // them or pointed into the record it follows; the records before stay.
  bool whole = true;
};

// Walks the records in `transferred`, the bytes the completed read delivered.
ChangeWalk WalkChangeRecords(ByteView transferred);

}  // namespace dir_changes

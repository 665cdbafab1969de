/*
 * Turns the raw bytes of a directory-change read into a list of records. The walk goes from header
 * to header by the next-entry offset, checking each claim against the bytes first. A bad claim
 * ends the walk and clears whole, but keeps the records already read.
 */
#include "foundation/dir_change_records.h"

namespace dir_changes {

namespace {
constexpr uint64_t kHeader = 12;
}

ChangeWalk WalkChangeRecords(ByteView transferred) {
  ChangeWalk walk;
  uint64_t offset = 0;
  while (offset < transferred.size()) {
    const auto next = transferred.U32(offset);
    const auto action = transferred.U32(offset + 4);
    const auto length = transferred.U32(offset + 8);
    if (!next.has_value() || !action.has_value() || !length.has_value() ||
        !transferred.Fits(offset + kHeader, *length)) {
      walk.whole = false;  // the bytes end inside this record
      break;
    }
    const uint8_t* name = transferred.data() + offset + kHeader;
    ChangeRecord record;
    record.action = *action;
    record.name.resize(*length / 2);
    for (size_t i = 0; i < record.name.size(); ++i)
      record.name[i] = static_cast<char16_t>(name[2 * i] | (name[2 * i + 1] << 8));
    walk.records.push_back(std::move(record));
    if (*next == 0) break;
    // The next record starts after this one's name and inside the bytes.
    if (*next < kHeader + *length || *next >= transferred.size() - offset) {
      walk.whole = false;
      break;
    }
    // An accepted step is at least 12, so the loop must end; a 6-byte name needs 18 or more.
    offset += *next;
  }
  return walk;
}

}  // namespace dir_changes

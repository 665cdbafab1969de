// The threat item both action test programs act on.
#pragma once
#include <string>

#include "actions/threat_collection.h"

namespace action_test {

// A file threat of a database record, whole file, with the given status.
inline cThreatItem FileThreat(const std::wstring& path, int32_t status = 0) {
  cThreatItem item;
  item.File = path;
  item.ThreatName = L"Trojan.Test";
  item.Index = 7;
  item.ThreatStatus = status;
  item.FileType = 2;
  item.StreamIndex = -1;
  return item;
}

}  // namespace action_test

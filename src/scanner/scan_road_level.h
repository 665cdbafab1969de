// One level of the per-file road: the file's path and size, its bytes read at
// most once (typing, MD5 and pattern scan all work from them) and the values
// the level keeps for its own later steps.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/threat_scanner.h"

struct cThreatScanner::Level {
  std::wstring file;
  int32_t size = 0;
  // Files up to this size are read whole once; larger ones are streamed.
  int64_t whole_read_limit = 0;
  bool read_tried = false;
  std::optional<std::vector<uint8_t>> bytes;

  // The whole file when it is small enough and readable; null otherwise.
  const std::vector<uint8_t>* Bytes();
  // The lower-case MD5 of the whole file; empty when it cannot be read.
  std::wstring MD5();
};

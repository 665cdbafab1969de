// The cabinet reader on hostile files (see archive_reader_fuzz.h).
#include "archive_reader_fuzz.h"
#include "readers/cab/cab_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzArchiveReader<cCabReader>("cab", L".cab", data, size);
}

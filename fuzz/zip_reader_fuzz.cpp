// The ZIP reader on hostile files (see archive_reader_fuzz.h).
#include "archive_reader_fuzz.h"
#include "readers/zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzArchiveReader<cZip>("zip", L".zip", data, size);
}

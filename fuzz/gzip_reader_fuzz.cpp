// The GZip reader on hostile files (see archive_reader_fuzz.h).
#include "archive_reader_fuzz.h"
#include "readers/gzip/gzip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzArchiveReader<cGZip>("gzip", L".gz", data, size);
}

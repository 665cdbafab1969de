// The TAR reader on hostile files (see archive_reader_fuzz.h).
#include "archive_reader_fuzz.h"
#include "readers/tar/tar_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzArchiveReader<cTar>("tar", L".tar", data, size);
}

// The stream-information and backup-stream parsers on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "foundation/ntfs_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteView bytes(data, size);
  basNTFSStream::ParseStreamInformation(bytes, L"C:\\f");
  basNTFSStream::MemoryBackupReader reader(bytes);
  basNTFSStream::EnumStreamsFrom(reader, L"C:\\f");
  return 0;
}

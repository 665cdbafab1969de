// The compound-file reader on hostile files: open, then read every stream it
// lists.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "readers/cfb/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::wstring path =
      os::TempFolder() + L"kv_cfb_fuzz_" + std::to_wstring(std::rand()) + L".cfb";
  os::WriteFile(path, data, size);
  cCompoundFile file;
  file.Open(path);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < file.Elements().size(); ++i) {
    file.ReadStream(i, out);
    if (out.size() > file.ReadBound(i)) std::abort();
  }
  os::RemoveFile(path);
  return 0;
}

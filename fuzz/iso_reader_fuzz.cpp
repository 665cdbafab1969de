// The ISO reader on hostile images: the input becomes the image from sector 16
// on, with the volume identifier forced so the descriptor and the walk are read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "readers/iso/iso9660_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::wstring base =
      os::TempFolder() + L"kv_iso_fuzz_" + std::to_wstring(std::rand()) + L"_";
  std::vector<uint8_t> image(32768, 0);
  image.insert(image.end(), data, data + size);
  if (image.size() < 32768 + 6) image.resize(32768 + 6);
  for (int k = 0; k < 5; ++k) image[32769 + k] = static_cast<uint8_t>("CD001"[k]);
  const std::wstring path = base + L"img.iso";
  os::WriteFile(path, image.data(), image.size());
  cISO9660Reader r;
  r.IsISO(path);
  if (r.ReadISO(path)) {
    auto files = r.Files();
    for (size_t i = 0; i < files.size() && i < 4; ++i) r.ExtractFile(i, base + L"out.bin");
    r.GetSubDirs(L"\\");
    r.GetSubFiles(L"\\");
  }
  os::RemoveFile(base + L"out.bin");
  os::RemoveFile(path);
  return 0;
}

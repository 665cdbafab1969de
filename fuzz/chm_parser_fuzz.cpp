// The help-file reader on hostile files: write the input as a help file,
// extract it into a fresh folder under a small budget (bytes, entries, and a
// stop test that ends long decoding), and check that nothing was written
// outside the folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/unpack_budget.h"
#include "readers/chm/chm_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  const std::string root = base + "/korvanta-fuzz-chm-" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/out");
  const std::wstring wroot = text::FromUtf8(root);
  const std::wstring file = wroot + L"\\in.chm";
  os::WriteFile(file, data, size);
  {
    cUnpackBudget budget(8u << 20, 512);
    int asked = 0;
    budget.SetStopTest([&asked] { return ++asked > 4096; });
    cCHMParser parser;
    parser.SetBudget(&budget);
    parser.ParseCHM(file, wroot + L"\\out\\dest");
  }
  for (auto& e : std::filesystem::directory_iterator(root + "/out"))
    if (e.path().filename() != "dest") abort();
  std::filesystem::remove_all(root);
  return 0;
}

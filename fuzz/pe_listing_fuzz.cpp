// The import and export listings and the resource walk over arbitrary bytes
// through the portable mapping: a table that runs past the end is a table
// that cannot be followed, never a read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/pe_image.h"
#include "scanner/pe/pe_resource_module.h"
#include "scanner/pe/pe_resources.h"

namespace {

std::vector<uint8_t> g_bytes;

// The portable mapping of the current input, whatever path it is asked for.
class InputMap : public cPortablePEImageMap {
 public:
  bool Map(const std::wstring&) override { return MapBytes(g_bytes); }
};

class InputResources : public cPortablePEResourceModule {
 public:
  bool Load(const std::wstring&) override { return LoadBytes(g_bytes); }
};

std::unique_ptr<cPEResourceModule> NewInputResources() {
  return std::make_unique<InputResources>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    SetBaseFolder(os::TempFolder() + L"korvanta-fuzz-no-such-folder\\");
    basPEResources::SetModuleFactory(NewInputResources);
    return true;
  }();
  (void)once;
  g_bytes.assign(data, data + size);

  cPE pe;
  pe.SetImageMap(std::make_unique<InputMap>());
  if (pe.LoadPE(L"input")) {
    bool malicious = false;
    std::vector<std::wstring> modules;
    int32_t count = 0;
    pe.EnumerateImportedModules(0, modules, count, malicious);
    for (size_t i = 0; i < modules.size() && i < 8; ++i) {
      std::vector<std::wstring> fns;
      std::vector<int16_t> ords;
      int32_t n = 0;
      bool flag = false;
      pe.EnumerateImportedFunctions(modules[i], fns, ords, n, flag);
      if (n < 0 || static_cast<size_t>(n) > fns.size()) __builtin_trap();
    }
    std::wstring name;
    std::vector<ExportRow> rows;
    int32_t exported = 0;
    pe.EnumerateExportedFunctions(name, rows, exported, malicious);
    if (rows.size() > 2998) __builtin_trap();
    pe.UnloadPE();
  }

  cPEResources enumerator;
  size_t raised = 0;
  auto c = enumerator.FoundResource.Subscribe(
      [&](const std::wstring&, const std::wstring&, const std::wstring&, std::vector<uint8_t>& d,
          bool, bool&, std::wstring&, std::wstring&, int32_t&, int32_t&, int32_t&, int32_t&,
          int32_t&, bool&, std::wstring&, int32_t&) {
        ++raised;
        if (d.size() > size) __builtin_trap();
      });
  PEResourceList listed;
  std::wstring a, b, s;
  int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, i6 = 0;
  bool skipped = false;
  enumerator.EnumResources(L"input", true, true, listed, a, b, i1, i2, i3, i4, i5, skipped, s, i6);
  if (raised > listed.size()) __builtin_trap();
  return 0;
}

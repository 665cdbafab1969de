// Where there are no processes to end, services or a clipboard to reach (the
// portable build), the routine's system does nothing; tests put their own in
// place.
#include "actions/held_files.h"
#include "actions/related_cleanup.h"
#include "actions/threat_action.h"

namespace basCoreEngine {
namespace {

class PortableActionSystem : public IActionSystem {
 public:
  void KillProcesses(const std::wstring&) override {}
  int32_t CloseHandles(const std::wstring& path) override {
    return basHeldFiles::FreeHeldFile(path);
  }
  bool ListServices(int32_t, std::vector<ActionServiceEntry>&) override { return false; }
  void StopService(const std::wstring&) override {}
  bool DeleteService(const std::wstring&, const std::wstring&) override { return false; }
  int32_t Ask(const std::wstring&, const std::wstring&, int32_t, uintptr_t, int32_t) override {
    return 6;
  }
  bool EmptyClipboard() override { return false; }
  bool PutTextOnClipboard(const std::wstring&) override { return false; }
  void CleanRelated(const ThreatPathForms& forms) override { CleanThreatRegistryForms(forms); }
};

}  // namespace

IActionSystem& PlatformActionSystem() {
  static PortableActionSystem system;
  return system;
}

void BeginPlatformBatch() {}
void EndPlatformBatch() {}

}  // namespace basCoreEngine

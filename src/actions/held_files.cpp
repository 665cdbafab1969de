/*
 * Sends the freeing of a held file to a replaceable step, or to the platform's routine while none
 * is set.
 */
#include "actions/held_files.h"

namespace basHeldFiles {
namespace {
std::function<int32_t(const std::wstring&)>& Step() {
  static std::function<int32_t(const std::wstring&)> step;
  return step;
}
}  // namespace

int32_t PlatformFreeHeldFile(const std::wstring& path);

int32_t FreeHeldFile(const std::wstring& path) {
  return Step() ? Step()(path) : PlatformFreeHeldFile(path);
}

// An empty function brings the platform's routine back.
void SetFreeHeldFileStep(std::function<int32_t(const std::wstring&)> step) {
  Step() = std::move(step);
}

}  // namespace basHeldFiles

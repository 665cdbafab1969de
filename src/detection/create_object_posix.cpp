// No COM on POSIX: no object is ever created from a file here.
#include "detection/create_object.h"
#include "foundation/error_log.h"

namespace basCreateObject {

bool GetTypeLibCoClasses(std::wstring_view, std::vector<CoClassEntry>& classes) {
  classes.clear();
  errors::SetError(errors::kInvalidCall, L"type libraries need COM");
  return false;
}

ObjectRef CreateObjectFromFile(std::wstring_view, std::wstring_view, ModuleHandle& module) {
  module = 0;
  errors::SetError(errors::kInvalidCall, L"objects from files need COM");
  return {};
}

DispatchRef QueryDispatch(const ObjectRef&) { return {}; }

void FreeObjectLibrary(ModuleHandle& module) { module = 0; }

}  // namespace basCreateObject

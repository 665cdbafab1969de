// The platform headers need windows.h first.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <cstring>

#include "foundation/error_log.h"
#include "foundation/guid.h"

namespace basGUID {

Guid NewGUID() {
  GUID g;
  HRESULT hr = CoCreateGuid(&g);
  if (FAILED(hr)) throw errors::KorvantaError(int32_t(hr), errors::DescribeCode(int32_t(hr)));
  Guid out;
  out.Data1 = g.Data1;
  out.Data2 = g.Data2;
  out.Data3 = g.Data3;
  std::memcpy(out.Data4, g.Data4, sizeof out.Data4);
  return out;
}

}  // namespace basGUID

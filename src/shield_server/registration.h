// Self-registration of KorvantaShield: the type library (with its interfaces,
// for the automation marshaller), and for each class its ProgID and its
// class identifier with this program as the local server.
#pragma once
#include <windows.h>

namespace shield {

HRESULT RegisterServer();
// Removes what RegisterServer wrote; parts already gone are not an error.
HRESULT UnregisterServer();

}  // namespace shield

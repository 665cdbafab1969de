/*
 * Makes the portable reader the default resource module of the enumeration.
 */
#include "scanner/pe/pe_resource_module.h"

std::unique_ptr<cPEResourceModule> NewPlatformResourceModule() {
  return std::make_unique<cPortablePEResourceModule>();
}

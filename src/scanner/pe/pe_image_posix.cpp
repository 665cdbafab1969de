/*
 * Makes the portable image map the platform's one in this build.
 */
#include "scanner/pe/pe_image.h"

std::unique_ptr<cPEImageMap> NewPlatformImageMap() {
  return std::make_unique<cPortablePEImageMap>();
}

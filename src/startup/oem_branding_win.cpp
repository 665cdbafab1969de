/*
 * Connects the branding values to the banner's picture and to the shell. LoadOEM needs
 * BrandingFilePath stored beforehand.
 */
#include <windows.h>

#include "startup/oem_branding.h"
#include "controls/headers/header_banner_services.h"
#include "foundation/error_log.h"
#include "startup/program_entry.h"
#include "startup/resource_pictures.h"

namespace basOEM {
namespace {

controls::PictureRef& Picture() {
  static controls::PictureRef picture;
  return picture;
}

}  // namespace

void LoadOEM() {
  LoadOEMFile(basDefender::BrandingFilePath());
  // Assigned even without bytes, so an empty result replaces the picture of an earlier load.
  Picture() = OEMPictureBytes().empty() ? controls::PictureRef{}
                                        : basHelper2::PictureFromBits(OEMPictureBytes());
}

const controls::PictureRef& OEMPicture() { return Picture(); }

void OpenOEMWebSite() {
  const std::wstring& address = OEMWebAddress();
  if (!IsOpenableAddress(address)) {
    // WriteErrorLog is given only the tag, so the error naming the address is set first.
    errors::SetError(errors::kInvalidCall, L"not a web address: " + address);
    basCoreEngine::WriteErrorLog(L"(OpenOEMWebSite)");
    return;
  }
  header_shell::Open(address);
}

}  // namespace basOEM

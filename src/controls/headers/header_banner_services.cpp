/*
 * Keeps the logo list, the file-exists flag and the open hook in function-local statics, built on
 * first call and returned by reference, so callers share and change one instance.
 */
#include "controls/headers/header_banner_services.h"

namespace basAppLogos {

std::vector<std::shared_ptr<cAppLogo>>& AppLogos() {
  static std::vector<std::shared_ptr<cAppLogo>> logos;
  return logos;
}

bool& AppLogoFileExists() {
  static bool exists = false;
  return exists;
}

std::shared_ptr<cAppLogo> GetNextAppLogo(int32_t& position) {
  const auto& logos = AppLogos();
  const auto size = static_cast<int32_t>(logos.size());
  if (position < 0 || position >= size) return nullptr;
  auto logo = logos[static_cast<size_t>(position)];
  // With three logos, position 2 gives the third and returns to 0.
  if (++position == size) position = 0;
  return logo;
}

}  // namespace basAppLogos

namespace header_shell {

std::function<void(const std::wstring&)>& Seam() {
  static std::function<void(const std::wstring&)> seam;
  return seam;
}

}  // namespace header_shell

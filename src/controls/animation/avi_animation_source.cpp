/*
 * Builds the log texts for the three ways opening a clip can fail, each naming the module,
 * resource identifier or file concerned.
 */
#include "controls/animation/avi_animation_source.h"

namespace controls {

std::wstring AviModuleFailedTag(const std::wstring& module) {
  return L"Failed to load the resource library '" + module + L"'";
}

std::wstring AviResourceFailedTag(int32_t id) {
  return L"Failed to open the AVI from the resource " + std::to_wstring(id);
}

std::wstring AviFileFailedTag(const std::wstring& file) {
  return L"Failed to open the file '" + file + L"'";
}

}  // namespace controls

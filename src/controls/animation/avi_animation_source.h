// Where the AVI animation's clip comes from: a file, or a resource identifier
// in a module (empty: the program itself). Setting one source clears the
// others. Portable.
#pragma once
#include <cstdint>
#include <string>

namespace controls {

struct AviClipSource {
  std::wstring file_name;
  int32_t resource_id = 0;
  std::wstring resource_file_name;

  void SetFileName(const std::wstring& name) {
    resource_id = 0;
    resource_file_name.clear();
    file_name = name;
  }
  void SetResourceId(int32_t id) {
    file_name.clear();
    resource_id = id;
  }
  void SetResourceFileName(const std::wstring& module) {
    file_name.clear();
    resource_file_name = module;
  }
  // What opening tries: a resource when an identifier is set, else a file
  // when named, else nothing.
  bool UsesResource() const { return resource_id != 0; }
  bool UsesFile() const { return !UsesResource() && !file_name.empty(); }
};

// The log tags of failed opens.
std::wstring AviModuleFailedTag(const std::wstring& module);
std::wstring AviResourceFailedTag(int32_t id);
std::wstring AviFileFailedTag(const std::wstring& file);

// ACM_PLAY's lParam: the first frame in the low word, the last in the high.
constexpr intptr_t AviPlayRange(int32_t from, int32_t to) {
  return static_cast<intptr_t>((static_cast<uint32_t>(from) & 0xFFFF) |
                               ((static_cast<uint32_t>(to) & 0xFFFF) << 16));
}

}  // namespace controls

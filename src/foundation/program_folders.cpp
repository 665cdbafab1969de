#include "foundation/program_folders.h"

namespace {

std::wstring g_base, g_data, g_config;

}  // namespace

const std::wstring& BaseFolder() { return g_base; }
const std::wstring& DataFolder() { return g_data; }
const std::wstring& ConfigFolder() { return g_config; }

void SetBaseFolder(const std::wstring& base) {
  g_base = base;
  if (!g_base.empty() && g_base.back() != L'\\' && g_base.back() != L'/') g_base += L'\\';
  g_data = g_base.empty() ? std::wstring() : g_base + L"KorvantaData\\";
  g_config = g_base.empty() ? std::wstring() : g_base + L"KorvantaConfig\\";
}

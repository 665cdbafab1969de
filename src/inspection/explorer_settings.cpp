/*
 * Builds the registry paths and default addresses that the rest of cExporer works with, and holds
 * its pure helpers for class names and registry values. Nothing here reads the registry or keeps
 * state, so the functions can be called in any order and without an instance. The loaders use the
 * name tests to filter classes, while the read functions pass each raw value through the two
 * converters.
 */
#include "inspection/explorer_settings.h"

#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

std::wstring cExporer::IEMainPath() { return cRegistryCommon::InternetExplorer() + L"Main\\"; }
std::wstring cExporer::IESearchPath() { return cRegistryCommon::InternetExplorer() + L"Search\\"; }
std::wstring cExporer::IEHomePagePath() {
  return cRegistryCommon::Microsoft() + L"Internet Explorer\\Control Panel\\";
}
std::wstring cExporer::MenuExt() { return cRegistryCommon::InternetExplorer() + L"MenuExt\\"; }
std::wstring cExporer::IEToolbar() { return cRegistryCommon::InternetExplorer() + L"Toolbar\\"; }
std::wstring cExporer::IEExtensions() {
  return cRegistryCommon::InternetExplorer() + L"Extensions\\";
}
std::wstring cExporer::IEBHOs() {
  return cRegistryCommon::Explorer() + L"Browser Helper Objects\\";
}

// The browser vendor's own start, search and search-assistant pages.
std::wstring cExporer::IEDefaultPage() { return L"http://go.microsoft.com/fwlink/?LinkId=69157"; }
std::wstring cExporer::IEDefaultDefaultSearchURL() {
  return L"http://go.microsoft.com/fwlink/?LinkId=54896";
}
std::wstring cExporer::IEDefaultCustomizeSearch() {
  return L"http://ie.search.msn.com/{SUB_RFC1766}/srchasst/srchasst.htm";
}

// Looks only at the first and last character, so "{}" and "{abc}" pass while "{" alone fails. It
// does not prove that the text is a real class identifier.
bool cExporer::IsWellFormedName(std::wstring_view name) {
  return !name.empty() && name.front() == L'{' && name.back() == L'}';
}

bool cExporer::IsBuiltInBand(std::wstring_view clsid) {
  static constexpr std::wstring_view kBuiltIn[] = {
      L"{30D02401-6A81-11d0-8274-00C04FD5AE38}", L"{32683183-48a0-441b-a342-7c2a440a9478}",
      L"{C4EE31F3-4768-11D2-BE5C-00A0C9A83DA1}", L"{EFA24E61-B078-11d0-89E4-00C04FC9E26E}",
      L"{EFA24E62-B078-11d0-89E4-00C04FC9E26E}", L"{EFA24E64-B078-11d0-89E4-00C04FC9E26E}",
      L"{4D5C8C25-D075-11d0-B416-00C04FB90376}", L"{BDEADE7F-C265-11D0-BCED-00A0C90AB50F}",
  };
  for (std::wstring_view b : kBuiltIn)
    if (text::EqualsNoCase(b, clsid)) return true;
  return false;
}

std::wstring cExporer::ValueText(const RegValue& value) {
  if (auto s = std::get_if<std::wstring>(&value)) return *s;
  if (auto n = std::get_if<int32_t>(&value)) return std::to_wstring(*n);
  if (auto list = std::get_if<std::vector<std::wstring>>(&value)) {
    std::wstring out;
    // Empty items are skipped so that no double blanks arise: "a", "", "b" gives "a b".
    for (const std::wstring& item : *list) {
      if (item.empty()) continue;
      if (!out.empty()) out += L' ';
      out += item;
    }
    return out;
  }
  return L"";
}

int32_t cExporer::ValueNumber(const RegValue& value) {
  // A stored number is returned directly. Other kinds go through their text, so a value saved as
  // the text "1" also reads as 1.
  if (auto n = std::get_if<int32_t>(&value)) return *n;
  return basHelper2::ValInt32(ValueText(value)).value_or(0);
}

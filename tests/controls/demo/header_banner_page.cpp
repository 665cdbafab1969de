// The header banner's page: the main window's banner (white, light grey
// border) with a rotating logo list of two animated GIFs and a still JPEG,
// and a dialog's banner with a red description.
#include <cstdlib>
#include <string>

#include "controls/headers/function_header.h"
#include "controls/headers/header_banner.h"
#include "controls/headers/header_banner_services.h"
#include "demo_page.h"

namespace {

// A file among the controls tests' generated fixtures.
std::wstring FixtureFile(const std::wstring& name) {
  const wchar_t* fixtures = _wgetenv(L"KORVANTA_FIXTURES");
  if (!fixtures || !*fixtures) return name;
  std::wstring path = fixtures;
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  if (path[0] == L'\\') path = L"Z:" + path;
  return path + L"\\controls\\" + name;
}

std::shared_ptr<cAppLogo> DemoLogo(const std::wstring& file, const wchar_t* tip, int32_t seconds) {
  auto logo = std::make_shared<cAppLogo>();
  logo->LocalFile = FixtureFile(file);
  logo->Description = tip;
  logo->GotoURL = L"https://www.korvanta.com/apps/";
  logo->Interval = seconds;
  return logo;
}

}  // namespace

void BuildPage_header_banner(DemoPage& page) {
  basAppLogos::AppLogos() = {DemoLogo(L"anigif_control\\logo.gif", L"旋转标志", 3),
                             DemoLogo(L"image_info\\colour.jpg", L"静态标志", 3),
                             DemoLogo(L"anigif_control\\three.gif", L"三帧动画", 2)};
  basAppLogos::AppLogoFileExists() = true;
  auto& main = page.Make<ucHeader>();
  main.Create(*page.host, L"hdrMain", 0, 0, 9000, 900);
  main.SetTitle(L"Korvanta");
  main.SetDescripton(L"实时防护已开启，您的电脑安全");
  main.SetLogo({L"", mDeclares::IconToPicture(CopyIcon(LoadIconW(nullptr, IDI_SHIELD)))});
  main.SetUseBorder(true);
  main.SetBorderColor(0xC0C0C0);
  main.SetUseBackground(false);
  main.SetBackColor(0xFFFFFF);

  basAppLogos::AppLogos().clear();
  basAppLogos::AppLogoFileExists() = false;
  auto& alert = page.Make<ucHeader>();
  alert.Create(*page.host, L"hdrAlert", 0, 1200, 9000, 900);
  alert.SetTitle(L"System Changes");
  alert.SetDescripton(L"发现系统设置被修改");
  alert.SetDescriptonFont(L"255");
  alert.SetLogo({L"", mDeclares::IconToPicture(CopyIcon(LoadIconW(nullptr, IDI_WARNING)))});

  auto& strip = page.Make<ucFunctionHeader>();
  strip.Create(*page.host, L"fhFunction", 0, 2400, 9000, 375);
  strip.SetTitle(L"功能标题：扫描设置");
}

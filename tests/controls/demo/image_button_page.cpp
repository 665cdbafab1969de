// The image buttons of the main window's header: help and settings, with a
// long title cut at the title box's right edge.
#include "controls/base/standard_controls.h"
#include "controls/buttons/image_button.h"
#include "demo_page.h"

namespace {

controls::PictureRef SystemIcon(LPCWSTR id) {
  return {L"", mDeclares::IconToPicture(CopyIcon(LoadIconW(nullptr, id)))};
}

}  // namespace

void BuildPage_image_button(DemoPage& page) {
  const struct {
    const wchar_t* name;
    const wchar_t* title;
    LPCWSTR icon;
    float top;
  } kButtons[] = {{L"ibHelp", L"帮助", IDI_QUESTION, 600},
                  {L"ibSettings", L"设置", IDI_INFORMATION, 1320},
                  {L"ibLong", L"很长的标题会被截断", IDI_WARNING, 2040}};
  for (const auto& b : kButtons) {
    auto& ib = page.Make<controls::ucImageButton>();
    ib.Create(*page.host, b.name, 600, b.top, 2400, 495);
    ib.SetLogo(SystemIcon(b.icon));
    ib.SetTitle(b.title);
  }
}

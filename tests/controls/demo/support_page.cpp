// The support page: the main window's page "支持" filling the demo page, its
// nine links in two columns. A click runs what the program would (the
// command links record their call to the main window, which the demo host
// does not have; a web link opens its address).
#include "windows/about/support_page.h"
#include "controls/base/screen_units.h"
#include "demo_page.h"

void BuildPage_support(DemoPage& page) {
  frmSupport& support = page.Make<frmSupport>();
  HWND window = support.hwnd();
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD);
  SetParent(window, page.form);
  support.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  support.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                       static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
}

// The GUI test support itself, and the common controls this program draws with.
#include "support/gui_support.h"

#include <gtest/gtest.h>
#include <cwctype>
#include <string>

#include <vector>

namespace {

using testing_support::DibColour;

// The program's manifest sends comctl32 to the Common-Controls 6 assembly (Wine's
// copy answers 5.x from DllGetVersion, so the assembly itself is the oracle).
TEST(GuiSupport, ProgramRunsWithCommonControls6) {
  ACTCTX_SECTION_KEYED_DATA data{};
  // The size must be filled in before the call, which uses it to check the structure.
  data.cbSize = sizeof(data);
  // The lookup succeeds only if the active context redirects this DLL name. With flags of 0 no
  // context handle is returned, so there is none to release.
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       L"comctl32.dll", &data));
  // This finds the module only if it is already loaded, and adds no reference that would need
  // freeing.
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  ASSERT_TRUE(comctl);
  wchar_t path[MAX_PATH * 2] = {};
  GetModuleFileNameW(comctl, path, MAX_PATH * 2);
  std::wstring lower(path);
  // The search below is case-sensitive, while the case of a loaded module's path may vary.
  for (auto& c : lower) c = towlower(c);
  EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::wstring::npos)
      << std::string(lower.begin(), lower.end());
}

TEST(GuiSupport, CaptureSeesWhatTheWindowPainted) {
  const COLORREF left = RGB(220, 20, 60), right = RGB(10, 120, 240);
  testing_support::TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != WM_PAINT) return DefWindowProcW(h, m, wp, lp);
    PAINTSTRUCT ps;
    // BeginPaint marks the window as painted; without it WM_PAINT would keep coming back.
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    RECT half = rc;
    half.right = rc.right / 2;
    HBRUSH a = CreateSolidBrush(left);
    FillRect(dc, &half, a);
    DeleteObject(a);
    // The right half starts where the left one ended. FillRect leaves out the right edge, so an
    // odd width of 101 splits into 0 to 49 and 50 to 100, with no gap or overlap.
    half.left = half.right;
    half.right = rc.right;
    HBRUSH b = CreateSolidBrush(right);
    FillRect(dc, &half, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  });
  testing_support::PumpUntilIdle();
  auto dib = testing_support::CaptureClient(w.hwnd());
  // Above 10 pixels the sample columns, 2 and width - 3, surely fall in different halves: at 11
  // the split is at 5 and the samples are 2 and 8.
  ASSERT_GT(dib.width, 10);
  ASSERT_GT(dib.height, 10);
  EXPECT_EQ(dib.At(2, dib.height / 2), DibColour(left));
  EXPECT_EQ(dib.At(dib.width - 3, dib.height / 2), DibColour(right));
  // Exactly two colours means that no pixel was left unpainted or blended.
  EXPECT_EQ(dib.DistinctColours(), 2);
}

TEST(GuiSupport, PostedInputArrivesAsTheWindowsOwnMessages) {
  std::vector<std::string> seen;
  testing_support::TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_LBUTTONDOWN)
      seen.push_back("down " + std::to_string(LOWORD(lp)) + "," + std::to_string(HIWORD(lp)));
    if (m == WM_LBUTTONUP) seen.push_back("up");
    if (m == WM_KEYDOWN) seen.push_back("key " + std::to_string(wp));
    if (m == WM_CHAR) seen.push_back(std::string("char ") + static_cast<char>(wp));
    return DefWindowProcW(h, m, wp, lp);
  });
  testing_support::PumpUntilIdle();
  testing_support::PostClick(w.hwnd(), 12, 34);
  testing_support::PostKey(w.hwnd(), VK_F5);
  testing_support::PostText(w.hwnd(), L"ok");
  testing_support::PumpUntilIdle();
  // F5 gives a key entry but no character, and the posted text gives characters without key
  // entries. The comparison also fixes the order of arrival.
  std::vector<std::string> expected{"down 12,34", "up", "key " + std::to_string(VK_F5), "char o",
                                    "char k"};
  EXPECT_EQ(seen, expected);
}

}  // namespace

/*
 * Calls exports of system libraries by name and compares the answers with known values or with
 * direct calls. A driver in the fixture records and closes message boxes from inside their modal
 * loop, so a failed lookup cannot leave a test waiting for a user. The tests then compare the
 * recorded texts, or require that there are none.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "controls/modal_dialog_driver.h"
#include "foundation/call_by_name.h"
#include "foundation/program_file.h"

namespace {

class CallByNameTest : public ::testing::Test {
 protected:
  std::vector<std::wstring> shown_;
  // The box answered last; if it is still on screen at the next look, it is not recorded a second
  // time.
  HWND answered_ = nullptr;
  // Every box a call shows is read in its modal loop and closed with its OK button.
  dialog_driver::ModalDriver boxes_{[this] {
    for (HWND box : dialog_driver::ThreadDialogs()) {
      if (box == answered_) continue;
      answered_ = box;
      EXPECT_EQ(dialog_driver::WindowText(box), os::ProgramFileTitle());
      shown_.push_back(dialog_driver::ItemText(box, 0xFFFF));
      dialog_driver::Press(box, IDOK);
    }
    return false;
  }};
};

TEST_F(CallByNameTest, ArgumentsArriveInTheirOrder) {
  using basCallAPIByName::CallAPIByName;
  // MulDiv(a, b, c) = a * b / c tells the three positions apart.
  EXPECT_EQ(CallAPIByName(L"kernel32", L"MulDiv", {6, 10, 3}), 20);
  // Reversed arguments would give 6 * 3 / 10 = 1.8, which MulDiv rounds to 2.
  EXPECT_EQ(CallAPIByName(L"kernel32", L"MulDiv", {10, 3, 6}), 5);
  EXPECT_EQ(CallAPIByName(L"kernel32", L"MulDiv", {-7, 100, 1}), -700);
  EXPECT_EQ(CallAPIByName(L"user32", L"GetSystemMetrics", {SM_CMONITORS}),
            GetSystemMetrics(SM_CMONITORS));
  EXPECT_EQ(CallAPIByName(L"kernel32", L"GetCurrentProcessId"), int32_t(GetCurrentProcessId()));
  EXPECT_TRUE(shown_.empty());
}

TEST_F(CallByNameTest, ThemeQueryAnswersLikeTheDirectCall) {
  HMODULE ux = LoadLibraryW(L"UxTheme");
  ASSERT_NE(ux, nullptr);
  auto direct = reinterpret_cast<BOOL(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(ux, "IsThemeActive")));
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(basCallAPIByName::CallAPIByName(L"UxTheme", L"IsThemeActive"), direct());
  // Released only now, because the direct pointer is valid only while the library stays loaded.
  FreeLibrary(ux);
}

TEST_F(CallByNameTest, MissingLibraryOrExportShowsAndAnswersZero) {
  using basCallAPIByName::CallAPIByName;
  EXPECT_EQ(CallAPIByName(L"NoSuchLibraryKorvanta", L"Anything"), 0);
  EXPECT_EQ(CallAPIByName(L"kernel32", L"NoSuchExportKorvanta", {1, 2}), 0);
  EXPECT_EQ(shown_, (std::vector<std::wstring>{L"DLL not found", L"Function entry not found"}));
  // MulDiv(1, 1, 1) would answer 1, so the zero shows that a list of 17 arguments is not carried
  // out as a call.
  EXPECT_EQ(CallAPIByName(L"kernel32", L"MulDiv", std::vector<int32_t>(17, 1)), 0);
}

}  // namespace

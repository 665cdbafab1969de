#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/call_by_name.h"

namespace {

class CallByNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ =
        basCallAPIByName::SetMessageSink([this](const std::wstring& t) { shown_.push_back(t); });
  }
  void TearDown() override { basCallAPIByName::SetMessageSink(previous_); }
  std::vector<std::wstring> shown_;
  basCallAPIByName::MessageSink previous_;
};

TEST_F(CallByNameTest, ArgumentsArriveInTheirOrder) {
  using basCallAPIByName::CallAPIByName;
  // MulDiv(a, b, c) = a * b / c tells the three positions apart.
  EXPECT_EQ(CallAPIByName(L"kernel32", L"MulDiv", {6, 10, 3}), 20);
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
  FreeLibrary(ux);
}

TEST_F(CallByNameTest, MissingLibraryOrExportShowsAndAnswersZero) {
  using basCallAPIByName::CallAPIByName;
  EXPECT_EQ(CallAPIByName(L"NoSuchLibraryKorvanta", L"Anything"), 0);
  EXPECT_EQ(CallAPIByName(L"kernel32", L"NoSuchExportKorvanta", {1, 2}), 0);
  EXPECT_EQ(shown_, (std::vector<std::wstring>{L"DLL not found", L"Function entry not found"}));
  EXPECT_EQ(CallAPIByName(L"kernel32", L"MulDiv", std::vector<int32_t>(17, 1)), 0);
}

}  // namespace

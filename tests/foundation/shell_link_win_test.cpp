/*
 * Round-trips shortcuts through cShellLink: one object sets the properties and saves a .lnk file,
 * and a second resolves it and must read the same values back. Other tests cover values that are
 * refused or normalised and files that are no shortcut, and the last one only writes a file for an
 * outside tool. The fixture keeps COM initialised and gives each test a temporary folder.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/shell_link.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

namespace {

class ShellLinkWin : public ::testing::Test {
 protected:
  // Declared before dir_, so COM is set up first and released last.
  win::ComInit com_;
  testing_support::TempFolder dir_;
};

std::wstring Shell32() {
  wchar_t buf[MAX_PATH] = {};
  GetSystemDirectoryW(buf, MAX_PATH);
  return std::wstring(buf) + L"\\shell32.dll";
}

}  // namespace

TEST_F(ShellLinkWin, WritesAndResolvesEveryProperty) {
  const std::wstring target = dir_ / L"目标程序.exe";
  testing_support::WriteAll(target, std::string("MZ"));
  const std::wstring lnk = dir_ / L"快捷方式.lnk";
  {
    // The inner scope destroys the writer before the file is read, so r can get its values only
    // from the saved file.
    cShellLink w;
    w.SetTargetFile(target);
    w.SetWorkingDirectory(dir_.path());
    w.SetDescription(L"卫犀 shortcut");
    w.SetArguments(L"/scan \"C:\\a b\" /选项");
    w.SetDisplayMode(3);
    w.SetHotKey(0x0641);  // Shift+A
    w.SetIconFile(Shell32());
    w.SetIconIndex(4);
    EXPECT_EQ(w.Save(lnk), L"");
  }
  cShellLink r;
  ASSERT_TRUE(r.Resolve(lnk, 3, nullptr, 0));
  EXPECT_TRUE(text::EqualsNoCase(r.TargetFile(), target)) << r.TargetFile();
  // The path must end at its terminator, with no rest of a buffer behind it.
  EXPECT_EQ(r.TargetFile().find(L'\0'), std::wstring::npos);
  EXPECT_EQ(r.Arguments(), L"/scan \"C:\\a b\" /选项");
  EXPECT_EQ(r.Description(), L"卫犀 shortcut");
  // Wine's reader ignores the stored show command: check the header field itself.
  const auto bytes = testing_support::ReadAll(lnk);
  ASSERT_GT(bytes.size(), 0x40u);
  // Offset 0x3C of the link header holds the show command; its low byte must be the 3 set above.
  EXPECT_EQ(bytes[0x3C], 3);
  EXPECT_EQ(r.HotKey(), 0x0641);
  EXPECT_TRUE(text::EqualsNoCase(r.IconFile(), Shell32()));
  EXPECT_EQ(r.IconIndex(), 4);
  EXPECT_NE(r.Icon(), nullptr);
}

TEST_F(ShellLinkWin, RefusesAndNormalises) {
  cShellLink l;
  EXPECT_EQ(l.TargetFile(), L"");
  EXPECT_EQ(l.Arguments(), L"");
  EXPECT_EQ(l.IconIndex(), 0);
  // EXPECT_THROW cannot look into the exception, so the error number is checked in a catch block.
  try {
    l.SetTargetFile(dir_ / L"missing.exe");
    ADD_FAILURE() << "no error raised";
  } catch (const errors::KorvantaError& e) {
    EXPECT_EQ(e.number(), errors::kFileNotFound);
  }
  EXPECT_THROW(l.SetTargetFile(dir_.path()), errors::KorvantaError);  // a folder has no length
  // Neither refused path may be left in the object.
  EXPECT_EQ(l.TargetFile(), L"");
  EXPECT_THROW(l.SetHotKey(0x10000), errors::KorvantaError);

  // Pairs are the input and the mode kept: 1, 3 and 7 stay, while 5, 0 and -3 become 1.
  for (auto [in, out] : {std::pair{5, 1}, {3, 3}, {7, 7}, {1, 1}, {0, 1}, {-3, 1}}) {
    l.SetDisplayMode(in);
    EXPECT_EQ(l.DisplayMode(), out) << in;
  }

  testing_support::WriteAll(dir_ / L"not_a_link.lnk", std::string("plain text, not a shortcut"));
  EXPECT_FALSE(l.Resolve(dir_ / L"not_a_link.lnk", 3, nullptr, 0));
  EXPECT_FALSE(l.Resolve(dir_ / L"missing.lnk", 3, nullptr, 0));

  testing_support::WriteAll(dir_ / L"plain.txt", std::string("x"));
  // A file without icons is accepted here; only the later lookup answers null.
  l.SetIconFile(dir_ / L"plain.txt");
  EXPECT_EQ(l.Icon(), nullptr);
}

// Writes a shortcut for the host-side check with lnkinfo (shell_link_win_test.sh),
// which names the files through the environment.
TEST_F(ShellLinkWin, WritesShortcutForLnkinfo) {
  // Wide reads: the narrow environment is in the ANSI code page under Wine.
  const std::wstring out = os::GetEnv(L"KORVANTA_LNK_OUT");
  const std::wstring target = os::GetEnv(L"KORVANTA_LNK_TARGET");
  if (out.empty() || target.empty()) GTEST_SKIP() << "run by shell_link_win_test.sh";
  cShellLink w;
  const std::wstring t = testing_support::FromHostPath(text::ToUtf8(target));
  w.SetTargetFile(t);
  w.SetArguments(L"/scan \"D:\\a b\" /quiet");
  w.SetIconFile(t);
  w.SetIconIndex(2);
  w.SetDescription(L"Korvanta check");
  w.SetDisplayMode(7);
  w.SetHotKey(0x0641);
  w.Save(testing_support::FromHostPath(text::ToUtf8(out)));
}

// Reads of a path whose whole content a scan holds are answered from that
// content, slices as the file would give them; every other path, another
// thread, and the path once the hold ended read the file itself.
#include "foundation/held_file_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/test_support.h"

using testing_support::TempFolder;

namespace {

os::Bytes BytesOf(const std::string& s) { return os::Bytes(s.begin(), s.end()); }

std::string Read(const std::wstring& path, uint64_t offset = 0, uint64_t most = UINT64_MAX) {
  const std::optional<os::Bytes> got = os::ReadFile(path, offset, most);
  return got ? std::string(got->begin(), got->end()) : std::string("<none>");
}

}  // namespace

TEST(HeldFileBytes, ReadsOfTheHeldPathAreSlicesOfTheHeldContent) {
  TempFolder dir;
  const std::wstring path = dir / L"a.exe";
  const std::string on_disk = "MZ on the disk";
  ASSERT_TRUE(os::WriteFile(path, on_disk.data(), on_disk.size()));
  // Held content that differs from the disk's shows where each answer came from.
  const os::Bytes held = BytesOf("MZ held 0123");
  os::HeldFileBytes hold(path, held);
  struct Case {
    uint64_t offset, most;
    const char* expected;
  };
  const Case cases[] = {
      {0, UINT64_MAX, "MZ held 0123"},
      {3, 4, "held"},
      {8, 100, "0123"},
      {12, 5, ""},
      {40, 5, ""},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "," << c.most);
    EXPECT_EQ(Read(path, c.offset, c.most), c.expected);
    os::Bytes into = BytesOf("left over");
    ASSERT_TRUE(os::ReadFileInto(path, into, c.offset, c.most));
    EXPECT_EQ(std::string(into.begin(), into.end()), c.expected);
  }
}

TEST(HeldFileBytes, OtherPathsThreadsAndEndedHoldsReadTheFile) {
  TempFolder dir;
  const std::wstring a = dir / L"a.exe", b = dir / L"b.exe", missing = dir / L"gone.exe";
  ASSERT_TRUE(os::WriteFile(a, "disk a", 6));
  ASSERT_TRUE(os::WriteFile(b, "disk b", 6));
  const os::Bytes held_a = BytesOf("held a"), held_b = BytesOf("held b"),
                  held_missing = BytesOf("held gone");
  {
    os::HeldFileBytes outer(a, held_a);
    EXPECT_EQ(Read(b), "disk b");
    std::string other_thread;
    std::thread([&] { other_thread = Read(a); }).join();
    EXPECT_EQ(other_thread, "disk a");
    {
      // A nested scan holds its own file; the outer hold still answers.
      os::HeldFileBytes inner(b, held_b);
      EXPECT_EQ(Read(a), "held a");
      EXPECT_EQ(Read(b), "held b");
    }
    EXPECT_EQ(Read(b), "disk b");
    // Holds that end out of order leave the others in place.
    auto first = std::make_optional<os::HeldFileBytes>(b, held_b);
    os::HeldFileBytes second(missing, held_missing);
    first.reset();
    EXPECT_EQ(Read(b), "disk b");
    EXPECT_EQ(Read(missing), "held gone");
    EXPECT_EQ(Read(a), "held a");
  }
  EXPECT_EQ(Read(a), "disk a");
  EXPECT_EQ(Read(missing), "<none>");
}

TEST(HeldFileBytes, AWriteRemovalOrRenameOfTheHeldPathEndsItsAnswers) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::function<void(const std::wstring& path, const std::wstring& other)> change;
    const char* after;
  };
  const Case cases[] = {
      {"write", [](auto& p, auto&) { os::WriteFile(p, "new", 3); }, "new"},
      {"append", [](auto& p, auto&) { os::AppendFile(p, "+", 1); }, "disk+"},
      {"replace", [](auto& p, auto&) { os::WriteFileReplacing(p, "whole", 5); }, "whole"},
      {"remove", [](auto& p, auto&) { os::RemoveFile(p); }, "<none>"},
      {"renamed away", [](auto& p, auto& o) { os::RenameReplacing(p, o); }, "<none>"},
      {"renamed onto", [](auto& p, auto& o) {
         os::WriteFile(o, "other", 5);
         os::RenameReplacing(o, p);
       }, "other"},
  };
  const os::Bytes held = BytesOf("held");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = dir / L"a.exe", other = dir / L"b.exe";
    os::RemoveFile(other);
    ASSERT_TRUE(os::WriteFile(path, "disk", 4));
    os::HeldFileBytes hold(path, held);
    ASSERT_EQ(Read(path), "held");
    c.change(path, other);
    EXPECT_EQ(Read(path), c.after);
  }
}

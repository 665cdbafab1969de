/*
 * Checks that cMemoryMap passes wide text through a named shared block, keeps the text when a
 * write is refused or the block is opened again, and holds to its bounds when the count in the
 * block is wrong. One test starts this same program a second time through cShellWait; the child
 * takes the block's name from its command line and answers through the block. Two others map a
 * block with plain Win32 calls and overwrite its first four bytes, the count.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "foundation/memory_map.h"
#include "foundation/os.h"
#include "foundation/shell_wait.h"

namespace {

// The second process is this test program run again: the disabled test below
// opens the block named by the "korvanta-memmap=" argument, reads the text and
// answers with "收到:" and what it read.
std::wstring ChildBlockName() {
  std::wstring line = GetCommandLineW();
  const std::wstring key = L"korvanta-memmap=";
  size_t at = line.find(key);
  // All that follows the key becomes the name, so the argument has to stand last on the command
  // line.
  return at == std::wstring::npos ? L"" : line.substr(at + key.size());
}

TEST(MemoryMapChild, DISABLED_Run) {
  cMemoryMap map;
  ASSERT_TRUE(map.OpenMemory(ChildBlockName()));
  map.Poke(L"收到:" + map.Peek());
}

// The process id keeps apart two runs at the same time, and the counter two calls with the same
// word, as in "..._pair0" and "..._keep1". A repeated name could open a block that still holds
// text.
std::wstring UniqueName(const wchar_t* what) {
  static int n = 0;
  return L"KorvantaTestBlock" + std::to_wstring(GetCurrentProcessId()) + L"_" + what +
         std::to_wstring(n++);
}

// The filter confines the child to the one disabled test; without it the child would run the pair
// test too and start children of its own.
bool RunChild(const std::wstring& name) {
  cShellWait shell;
  return shell.ExecuteProgram(L"\"" + os::ProgramFilePath() +
                                  L"\" --gtest_brief=1 --gtest_also_run_disabled_tests "
                                  L"--gtest_filter=MemoryMapChild.DISABLED_Run korvanta-memmap=" +
                                  name,
                              1);
}

TEST(MemoryMapTest, TextPassesBetweenTwoProcesses) {
  const std::wstring name = UniqueName(L"pair");
  cMemoryMap map;
  ASSERT_TRUE(map.OpenMemory(name));
  EXPECT_EQ(map.Peek(), L"");  // a new block starts empty
  ASSERT_TRUE(map.Poke(L"abc 病毒扫描"));
  ASSERT_TRUE(RunChild(name));
  EXPECT_EQ(map.Peek(), L"收到:abc 病毒扫描");
}

TEST(MemoryMapTest, EmptyPokeKeepsTheTextAndReopenKeepsIt) {
  const std::wstring name = UniqueName(L"keep");
  cMemoryMap a, b;
  ASSERT_TRUE(a.OpenMemory(name));
  a.Poke(L"abc");
  EXPECT_FALSE(a.Poke(L""));
  EXPECT_EQ(a.Peek(), L"abc");
  ASSERT_TRUE(b.OpenMemory(name));  // already exists: its text stays
  EXPECT_EQ(b.Peek(), L"abc");
  b.CloseMemory();
  EXPECT_EQ(b.Peek(), L"");
  EXPECT_FALSE(b.Poke(L"x"));
}

TEST(MemoryMapTest, LengthsBeyondTheBlockAreRefused) {
  const std::wstring name = UniqueName(L"bounds");
  cMemoryMap map;
  ASSERT_TRUE(map.OpenMemory(name));
  map.Poke(L"old");
  // The count takes four bytes and these letters one byte each, so kBlockSize - 4 letters fill the
  // block and this text is one too long.
  EXPECT_FALSE(map.Poke(std::wstring(cMemoryMap::kBlockSize - 3, L'x')));
  EXPECT_EQ(map.Peek(), L"old");
  const std::wstring fits(cMemoryMap::kBlockSize - 4, L'y');
  EXPECT_TRUE(map.Poke(fits));
  EXPECT_EQ(map.Peek(), fits);

  // Another process writes a count the block cannot hold.
  HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(h, nullptr);
  auto* raw = static_cast<uint8_t*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(raw, nullptr);
  // The smallest count that is too large, one that overflows 32 bits if 4 is added to it, and a
  // negative one.
  for (int32_t bad : {int32_t(cMemoryMap::kBlockSize - 3), 0x7FFFFFFF, -1}) {
    std::memcpy(raw, &bad, 4);
    EXPECT_EQ(map.Peek(), L"") << bad;
  }
  UnmapViewOfFile(raw);
  CloseHandle(h);
}

TEST(MemoryMapTest, SmallerBlockMadeByAnotherIsNotOverrun) {
  const std::wstring name = UniqueName(L"small");
  HANDLE h =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(h, nullptr);
  auto* raw = static_cast<uint8_t*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(raw, nullptr);
  const int32_t claim = 60000;
  std::memcpy(raw, &claim, 4);
  cMemoryMap map;
  // Refusing the smaller block is accepted as well; if it opens, neither the claimed 60000 bytes
  // nor 8000 letters may go past its 4096.
  if (map.OpenMemory(name)) {
    EXPECT_EQ(map.Peek(), L"");
    EXPECT_FALSE(map.Poke(std::wstring(8000, L'z')));
  }
  UnmapViewOfFile(raw);
  CloseHandle(h);
}

}  // namespace

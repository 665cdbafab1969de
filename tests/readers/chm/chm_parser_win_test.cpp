// The help extractor against a help file made by chmcmd, with what
// extract_chmLib extracts as the answer.
#include <windows.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "readers/chm/chm_parser.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;

std::wstring Chm(const std::wstring& name) {
  return testing_support::FixtureDir("readers") + L"chm\\" + name;
}

// A name is added when its newline is read, so each line of the list, the last one too, must end
// in one. Slashes become backslashes because the names are appended to Windows paths.
std::vector<std::wstring> AnswerFiles() {
  std::vector<std::wstring> names;
  std::string line;
  for (uint8_t b : ReadAll(Chm(L"help.files"))) {
    if (b != '\n') {
      line.push_back(static_cast<char>(b));
      continue;
    }
    std::wstring name = text::FromUtf8(line);
    for (auto& c : name)
      if (c == L'/') c = L'\\';
    names.push_back(name);
    line.clear();
  }
  return names;
}

TEST(ChmParser, ExtractsLikeExtractChmLib) {
  // Declared first so that it is destroyed last and COM outlives the parser.
  win::ComInit com;
  TempFolder tmp;
  cCHMParser parser;
  ASSERT_TRUE(parser.ParseCHM(Chm(L"help.chm"), tmp.path() + L"out"));
  EXPECT_FALSE(parser.Faulted());
  const auto names = AnswerFiles();
  // With an empty list the loop below would compare nothing and still pass.
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    const std::wstring ours = tmp.path() + L"out\\" + name;
    ASSERT_TRUE(os::FileExists(ours)) << text::ToUtf8(name);
    EXPECT_EQ(ReadAll(ours), ReadAll(Chm(L"answer\\" + name))) << text::ToUtf8(name);
  }
  // Empty streams leave nothing, not even their folder.
  EXPECT_FALSE(os::FolderExists(tmp.path() + L"out\\empty"));
  // Nothing lands outside the output folder.
  size_t outside = 0;
  // Looks at the direct children of the temporary folder, so a file written beside "out" is
  // counted.
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(tmp.path())))
    if (e.path().filename() != L"out") ++outside;
  EXPECT_EQ(outside, 0u);
}

TEST(ChmParser, NotAHelpFileExtractsNothing) {
  win::ComInit com;
  TempFolder tmp;
  cCHMParser parser;
  for (const wchar_t* name : {L"fake.chm", L"missing.chm"}) {
    // ParseCHM returns true here as well, so its result does not tell whether files were
    // extracted. The missing output folder does.
    EXPECT_TRUE(parser.ParseCHM(Chm(name), tmp.path() + L"out"));
    EXPECT_FALSE(os::FolderExists(tmp.path() + L"out"));
  }
}

}  // namespace

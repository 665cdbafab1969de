// The unpack folders are never reached through a link: a root that is a link
// is left for a fresh one beside it, a per-scan folder that became a link is
// left for a new one, and nothing is written to or deleted in the link's
// target.
#include <filesystem>

#include "container_scan_test.h"
#include "foundation/text_codec.h"

namespace {

std::filesystem::path Native(const std::wstring& path) {
  std::string s = text::ToUtf8(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return std::filesystem::path(s);
}

bool Empty(const std::wstring& folder, const std::wstring& but) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Native(folder), ec))
    if (e.path().filename() != Native(but).filename()) return false;
  return !ec;
}

class UnpackRootTest : public container_test::ContainerScanTest {
 protected:
  // A folder the links lead to, holding a file of its own.
  void SetUp() override {
    ContainerScanTest::SetUp();
    target_ = folder_ / L"target\\";
    os::MakeFolders(target_);
    os::WriteFile(target_ + L"keep.txt", "keep", 4);
  }
  bool Link(const std::wstring& at) {
    std::error_code ec;
    std::filesystem::create_directory_symlink(Native(target_), Native(at), ec);
    return !ec;
  }
  std::wstring target_;
};

TEST_F(UnpackRootTest, ALinkedRootIsLeftForAFreshOneBesideIt) {
  const std::wstring root = scanner_->TempUnpackPath();
  scanner_.reset();  // its root goes with it
  os::RemoveFolder(root);
  ASSERT_FALSE(os::FolderExists(root));
  if (!Link(root)) GTEST_SKIP() << "no symbolic links here";
  scanner_ = std::make_unique<cThreatScanner>();
  const std::wstring fresh = scanner_->TempUnpackPath();
  EXPECT_NE(fresh, root);
  EXPECT_EQ(fresh.substr(0, root.size() - 1), root.substr(0, root.size() - 1));  // "~KTU" + "-..."
  EXPECT_FALSE(scanner_platform::IsLink(fresh));
  ThreatScanResult r;
  EXPECT_TRUE(Scan(Place(L"a.zip"), r));
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_TRUE(Empty(target_, L"keep.txt"));
  scanner_.reset();
  EXPECT_FALSE(os::FolderExists(fresh)) << "the fresh root goes with its scanner";
  EXPECT_TRUE(os::FileExists(target_ + L"keep.txt"));
}

TEST_F(UnpackRootTest, AScanFolderThatBecameALinkIsLeft) {
  const std::wstring first = scanner_->UnpackFolder();
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(os::RemoveFolder(first));
  if (!Link(first)) GTEST_SKIP() << "no symbolic links here";
  const std::wstring second = scanner_->UnpackFolder();
  EXPECT_NE(second, first);
  ThreatScanResult r;
  EXPECT_TRUE(Scan(Place(L"a.zip"), r));
  EXPECT_TRUE(Empty(target_, L"keep.txt"));
  // The scanner's end deletes its folders, never through the link.
  scanner_.reset();
  EXPECT_TRUE(os::FileExists(target_ + L"keep.txt"));
}

}  // namespace

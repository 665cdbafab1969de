// The unpack folders are never reached through a link: a root that is a link
// is left for a fresh one beside it, a per-scan folder that became a link is
// left for a new one, and nothing is written to or deleted in the link's
// target.
#include <filesystem>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "container_scan_test.h"
#include "foundation/file_ops.h"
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

// The id of a process that ran and ended. Under Windows its handle stays
// open while the object lives, so the id is not given to another process.
class EndedProcess {
 public:
  EndedProcess() {
#ifdef _WIN32
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = L"cmd.exe /c exit 0";
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &si, &pi_)) {
      CloseHandle(pi_.hThread);
      WaitForSingleObject(pi_.hProcess, 60000);
      id_ = pi_.dwProcessId;
    }
#else
    const pid_t child = fork();
    if (child == 0) _exit(0);
    if (child > 0 && waitpid(child, nullptr, 0) == child) id_ = static_cast<uint32_t>(child);
#endif
  }
  ~EndedProcess() {
#ifdef _WIN32
    if (pi_.hProcess) CloseHandle(pi_.hProcess);
#endif
  }
  uint32_t id() const { return id_; }

 private:
  uint32_t id_ = 0;
#ifdef _WIN32
  PROCESS_INFORMATION pi_{};
#endif
};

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

// What a killed run unpacked goes at the next start: the scan folders of
// processes that ended are removed with their files; this process's live
// scanner keeps its folder (and its files), and so do folders of other names
// and links.
TEST_F(UnpackRootTest, AStartRemovesTheFoldersOfEndedRunsOnly) {
  const std::wstring root = scanner_->TempUnpackPath();
  const std::wstring live = scanner_->UnpackFolder();
  ASSERT_FALSE(live.empty());
  const std::wstring own = L"S" + std::to_wstring(file_ops::CurrentProcessId()) + L"-";
  EXPECT_EQ(live.substr(0, root.size() + own.size()), root + own) << text::ToUtf8(live);
  os::WriteFile(live + L"extracted.exe", "live", 4);
  const EndedProcess ended;
  ASSERT_NE(ended.id(), 0u);
  ASSERT_FALSE(file_ops::ProcessRunning(ended.id()));
  ASSERT_TRUE(file_ops::ProcessRunning(file_ops::CurrentProcessId()));
  const std::wstring killed = root + L"S" + std::to_wstring(ended.id()) + L"-0123456789AB\\";
  const std::wstring other = root + L"S" + std::to_wstring(ended.id()) + L"-not-ours\\";
  for (const std::wstring& f : {killed, killed + L"deep\\", other}) os::MakeFolders(f);
  os::WriteFile(killed + L"deep\\threat.exe", "evil", 4);
  os::WriteFile(other + L"keep.txt", "keep", 4);
  const std::wstring linked = root + L"S" + std::to_wstring(ended.id()) + L"-ABCDEF012345";
  const bool has_link = Link(linked);

  cThreatScanner next;  // a new start's scanner
  EXPECT_EQ(next.RemoveStaleUnpackFolders(), 1);
  EXPECT_FALSE(os::FolderExists(killed));
  EXPECT_TRUE(os::FileExists(live + L"extracted.exe"));
  EXPECT_TRUE(os::FileExists(other + L"keep.txt"));
  if (has_link) {
    EXPECT_TRUE(scanner_platform::IsLink(linked));
  }
  EXPECT_TRUE(os::FileExists(target_ + L"keep.txt"));
  std::error_code ec;
  std::filesystem::remove(Native(linked), ec);
}

}  // namespace

// Shared set-up of the hostile-file scan tests: the fixtures of
// fixtures/hostile.sh, the skip notes, and the sample beside each bomb.
#pragma once
#include <string>

#include "container_scan_test.h"

namespace hostile_test {

class HostileScanTest : public container_test::ContainerScanTest {
 protected:
  // A fixture of hostile.sh copied into the test folder.
  std::wstring Place(const std::wstring& fixture) {
    std::wstring to = folder_ / fixture;
    sctest::CopyFile(sctest::FixtureFile(L"hostile\\" + fixture), to);
    return to;
  }
  bool HasSkip(const std::wstring& text) const {
    for (const auto& n : scanner_->SkipNotes())
      if (n.message == text) return true;
    return false;
  }
  // The sample beside a hostile file is still found after it.
  void ExpectSampleBesideFound() {
    ThreatScanResult r;
    EXPECT_TRUE(Scan(Place(L"evil.exe"), r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  }
  // Nothing unpacked is left: the scanner's folder is empty and nothing else
  // was made beside it.
  void ExpectNothingLeft() {
    EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
    EXPECT_TRUE(os::RemoveFolder(scanner_->TempUnpackPath()));
  }
};

}  // namespace hostile_test

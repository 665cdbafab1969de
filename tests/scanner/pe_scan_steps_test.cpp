// The resource payload handler at the module level, with a stand-in scanner
// (the road's use of it: pe_scan_adapter_test.cpp).
#include "scanner/pe/pe_scan_steps.h"

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "scanner_test_util.h"

namespace steps = basPEScanSteps;
using scanner_test::FakeScanner;

namespace {

class ScanStepsTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.temp = dir_.path(); }
  testing_support::TempFolder dir_;
  FakeScanner host_;
};

TEST_F(ScanStepsTest, ResourceNamesNeverLeaveTheFolder) {
  EXPECT_EQ(steps::SafeNamePart(L"..\\..\\x/y:z"), L".._.._x_y_z");
  std::vector<uint8_t> zip(60, 0);
  zip[0] = 'P';
  zip[1] = 'K';
  zip[2] = 3;
  zip[3] = 4;
  bool cancel = false;
  std::wstring path, threat, sig;
  int32_t index = 0, si = 0, st = 0, risks = 0, depth = 0, size = 0;
  bool skipped = false;
  steps::OnPEResourceFound(host_, L"C:\\f.exe", L"RCDATA", L"..\\..\\evil", zip, true, cancel, path,
                           threat, index, si, st, risks, depth, skipped, sig, size);
  ASSERT_EQ(host_.scans.size(), 1u);
  EXPECT_EQ(host_.scans[0].file.find(L"..\\"), std::wstring::npos);
  EXPECT_EQ(host_.scans[0].file.rfind(dir_.path(), 0), 0u);
  // The payload is handed over in memory: nothing is written for it.
  EXPECT_EQ(host_.scans[0].kind, L"bytes");
  EXPECT_EQ(host_.scans[0].bytes, zip);
  EXPECT_FALSE(os::FileExists(host_.scans[0].file));
  EXPECT_FALSE(os::FolderExists(host_.scans[0].file.substr(0, host_.scans[0].file.rfind(L'\\'))));
  // 51 bytes or fewer are not typed at all.
  zip.resize(51);
  steps::OnPEResourceFound(host_, L"C:\\f.exe", L"RCDATA", L"1", zip, true, cancel, path, threat,
                           index, si, st, risks, depth, skipped, sig, size);
  EXPECT_EQ(host_.scans.size(), 1u);
}

}  // namespace

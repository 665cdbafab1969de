// A scanner over the test database in a folder of its own, with the Progress
// messages it raises kept for the test.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "road_test_util.h"
#include "scanner/road/threat_scanner.h"

namespace sctest {

// The test database copied into the data folder and run through the load pass.
inline bool LoadTestDatabase() {
  CopyDatabase(DataFolder());
  basCoreEngine::LoadThreatDBs(false, false);
  return basCoreEngine::IsThreatDBLoaded();
}

struct ProgressMessage {
  std::wstring file;
  int32_t type, current, total;
  std::wstring text;
  bool error;
};

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadTestDatabase());
    scanner_ = std::make_unique<cThreatScanner>();
    sub_ = scanner_->Progress.Subscribe([this](const std::wstring& f, int32_t t, int32_t c,
                                               int32_t n, const std::wstring& m, bool e, bool&) {
      messages_.push_back({f, t, c, n, m, e});
    });
  }
  void TearDown() override {
    sub_.Disconnect();
    scanner_.reset();
  }

  EngineFolder folder_;
  std::unique_ptr<cThreatScanner> scanner_;
  Event<const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool,
        bool&>::Connection sub_;
  std::vector<ProgressMessage> messages_;
};

}  // namespace sctest

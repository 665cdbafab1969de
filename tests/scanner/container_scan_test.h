// Shared set-up of the container scan tests: a scanner over the test database,
// its Progress messages, and the containers made by fixtures/container.sh.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "road_test_util.h"
#include "scanner/container_scan.h"
#include "scanner/threat_scanner.h"

namespace container_test {

struct Message {
  std::wstring file;
  int32_t type, current, total;
  std::wstring text;
  bool error;
};

class ContainerScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sctest::CopyDatabase(DataFolder());
    basCoreEngine::LoadThreatDBs(false, false);
    ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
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
  // A container fixture copied into the test folder.
  std::wstring Place(const std::wstring& fixture) {
    std::wstring to = folder_ / fixture;
    sctest::CopyFile(sctest::FixtureFile(L"containers\\" + fixture), to);
    return to;
  }
  bool Scan(const std::wstring& file, ThreatScanResult& r) {
    std::wstring f = file;
    messages_.clear();
    return scanner_->ScanThreat2(f, L"", r, false);
  }
  // Progress messages that announce an item (no message text, no error).
  std::vector<std::wstring> Announced() const {
    std::vector<std::wstring> out;
    for (const auto& m : messages_)
      if (!m.error && m.text.empty() && m.current > 0) out.push_back(m.file);
    return out;
  }
  bool HasMessage(const std::wstring& text) const {
    for (const auto& m : messages_)
      if (m.text == text) return true;
    return false;
  }

  sctest::EngineFolder folder_;
  std::unique_ptr<cThreatScanner> scanner_;
  Event<const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool,
        bool&>::Connection sub_;
  std::vector<Message> messages_;
};

}  // namespace container_test

// Shared set-up of the container scan tests: a scanner over the test database,
// its Progress messages, and the containers made by fixtures/container.sh.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "scanner/containers/container_scan.h"
#include "scanner_fixture.h"

namespace container_test {

class ContainerScanTest : public sctest::ScannerTest {
 protected:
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
};

}  // namespace container_test

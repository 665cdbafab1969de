// What the header banner reads of other parts of the program: the rotating
// logo list (filled at start-up by basAppLogos::LoadAppLogos,
// protection/app_logos.h) and the shell seam; branding is
// startup/oem_branding.h; the maker's home page and donation page
// (startup/entry_services.h) open through the shell seam.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One banner logo (or recommended application).
class cAppLogo {
 public:
  std::wstring LocalFile;    // path of the logo picture file
  std::wstring Description;  // tool tip
  std::wstring GotoURL;      // address opened when the logo is clicked
  int32_t Interval = 10;     // seconds the banner shows this logo

  // The logo picture's bytes (recommended applications); reading gives a copy.
  std::vector<uint8_t> Content() const { return content_; }
  void SetContent(std::vector<uint8_t> bytes) { content_ = std::move(bytes); }

 private:
  std::vector<uint8_t> content_;
};

namespace basAppLogos {

// The banner logo list, in turn order, and whether at least one file exists.
std::vector<std::shared_ptr<cAppLogo>>& AppLogos();
bool& AppLogoFileExists();
// Hands out the logos in turn: position 0 gives item 1 and position 1, ...,
// the last wraps position to 0. A position outside the list gives nothing
// and stays.
std::shared_ptr<cAppLogo> GetNextAppLogo(int32_t& position);

}  // namespace basAppLogos

namespace header_shell {

// Opens an address or file with the shell's "open" verb; tests put a
// recorder in the seam (nothing is opened then).
void Open(const std::wstring& target);
std::function<void(const std::wstring&)>& Seam();

}  // namespace header_shell

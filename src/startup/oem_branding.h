// basOEM: branding of an OEM edition from "KorvantaOEM.dat" in the program
// folder (a caption suffix, a web address, the banner's image and its tool
// tip, an end date), read once at start-up.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_view.h"
#include "foundation/os.h"

#ifdef _WIN32
#include "controls/base/property_bag.h"
#endif

// The branding file's one record (store-file encoding). Fields 3 to 7 hold
// their ANSI text as hexadecimal digits.
struct OEMBrandingRecord {
  std::wstring strText1;
  std::wstring strText2;
  std::wstring strCaptionSuffix;
  std::wstring strWebAddress;
  std::wstring strToolTip;
  std::wstring strEndDate;
  std::wstring strText7;
  std::vector<uint8_t> bytPicture;  // a whole picture file; empty for none
};

namespace basOEM {

// The record from the first bytes of a file; none when they do not hold one.
std::optional<OEMBrandingRecord> ReadOEMBrandingRecord(ByteView bytes);

// True when branding has ended: the end date is set and today is on or after
// it, compared as dates when both read as dates (year, month, day with "-",
// "/" or "." between them), else as texts (today as the short date).
bool BrandingEnded(std::wstring_view endDate, const os::LocalTime& today,
                   std::wstring_view todayText);

// Only web addresses open ("http://" and "https://", any case).
bool IsOpenableAddress(std::wstring_view address);

// The program-wide branding values.
bool& OEMEnabled();
std::wstring& OEMCaptionSuffix();
std::wstring& OEMWebAddress();
std::wstring& OEMToolTip();
std::wstring& OEMEndDate();
// The image's bytes as read (the picture is made from them).
std::vector<uint8_t>& OEMPictureBytes();

// Reads the branding file at path and sets the values (the picture's bytes
// included). A missing file leaves branding off; a failure is logged
// "(LoadOEM)" and keeps what was set before it.
void LoadOEMFile(const std::wstring& path);
// Branding off and every value empty (a new start; tests).
void ResetOEM();

#ifdef _WIN32
// LoadOEMFile of the stored branding file path, then the picture.
void LoadOEM();
// The banner's branding image; empty without one.
const controls::PictureRef& OEMPicture();
// Opens OEMWebAddress with the shell (web addresses only; others are logged).
void OpenOEMWebSite();
// Branding's state for windows that only ask.
inline bool IsOEM() { return OEMEnabled(); }
#endif

}  // namespace basOEM

// Recommended applications and the banner's rotating logos. The protection
// page's recommendation panel is filled from "KorvantaInfo.dat" in the
// program folder (one binary record, the four texts of each item stored as
// hexadecimal); the banner logos are named by the settings keys "LogoCount"
// and "Logo<i>LocalFile/Description/GotoURL/Interval", which the updater
// writes. Portable.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/headers/header_banner_services.h"
#include "foundation/byte_view.h"

namespace basAppLogos {

// One recommended application as stored (texts already decoded in memory).
struct RecommendItemRecord {
  std::wstring Reserved1;
  std::wstring GotoURL;
  std::wstring Description;
  std::wstring Reserved2;
  std::vector<uint8_t> Content;  // the logo picture
};

struct RecommendFileRecord {
  std::wstring Title;    // "Davazez Info DB" when written; not checked
  std::wstring Version;  // "1.0" when written
  std::wstring Date;     // time of writing, general date format
  std::wstring Reserved;
  int32_t ItemCount = 0;
  std::vector<RecommendItemRecord> Items;  // indexed from 0
};

// The file's bytes: the record with the item texts as hexadecimal. False when
// a text cannot be encoded (over 65,535 bytes).
bool EncodeRecommendFile(const RecommendFileRecord& record, std::vector<uint8_t>& bytes);
// Reads the record and decodes the item texts. False for a cut or malformed
// file, a count outside the stored list or a text that is not hexadecimal;
// record is then empty.
bool DecodeRecommendFile(ByteView bytes, RecommendFileRecord& record);

// The recommendation file's path as last set (the protection page sets it
// when it loads; the uninstaller deletes the file).
std::wstring GetLogoInfoFilePath();
void SetLogoInfoFilePath(std::wstring path);
// Reads the recommendation file; a missing file loads nothing, a bad one
// loads nothing and logs "(Info.Recommend.Load)".
void LoadRecommendDB();
// ItemCount when loaded, else 0.
int32_t GetRecommendCount();
// Item i (0-based) with Content, Description and GotoURL; nothing when not
// loaded or i outside 0 .. count-1.
std::shared_ptr<cAppLogo> GetRecommendItem(int32_t i);
// Builds the record from the items (Content from LocalFile when that file
// exists, else the item's own) and, with blnWrite, replaces the file; a
// failed write logs "(Info.Recommend.Save)" and keeps the old file.
void SaveRecommendDB(const std::vector<std::shared_ptr<cAppLogo>>& items, bool blnWrite);

// Reads the banner logo list from the shared settings accessor (AppLogos(),
// AppLogoFileExists()); a failure logs "(Info.App.Load)" and keeps the logos
// read so far. Called once at start-up.
void LoadAppLogos();

}  // namespace basAppLogos

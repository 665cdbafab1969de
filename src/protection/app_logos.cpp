/*
 * Keeps a list of recommended items in memory and converts it to and from a binary file, and
 * separately fills the shared logo list from the main settings. The path has to be set before
 * LoadRecommendDB or a writing SaveRecommendDB; both replace the one record that GetRecommendCount
 * and GetRecommendItem read. Item texts are hex only in the file and plain in memory. Load and
 * save errors are logged here and do not reach the caller.
 */
#include "protection/app_logos.h"

#include <optional>

#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/record_codec.h"
#include "startup/settings_files.h"

namespace basAppLogos {

namespace {

// The record may be used only while loaded is true.
struct State {
  std::wstring path;
  RecommendFileRecord record;
  bool loaded = false;
};

State& Module() {
  // Created on the first call, so it exists whichever function here is used first.
  static State state;
  return state;
}

}  // namespace

// The fields must be written in exactly the order DecodeRecommendFile reads them, since they are
// read back by position. The four texts of an item are stored as hex, those of the file header as
// they are.
bool EncodeRecommendFile(const RecommendFileRecord& record, std::vector<uint8_t>& bytes) {
  RecordWriter w;
  w.Text(record.Title);
  w.Text(record.Version);
  w.Text(record.Date);
  w.Text(record.Reserved);
  w.Int32(record.ItemCount);
  w.Array(record.Items, 0, [](RecordWriter& out, const RecommendItemRecord& item) {
    out.Text(cHelp::EnHexText(item.Reserved1));
    out.Text(cHelp::EnHexText(item.GotoURL));
    out.Text(cHelp::EnHexText(item.Description));
    out.Text(cHelp::EnHexText(item.Reserved2));
    out.ArrayHeader(static_cast<uint32_t>(item.Content.size()), 0);
    out.Bytes(item.Content);
  });
  // On failure the caller's bytes stay as they were.
  if (!w.ok()) return false;
  bytes = w.Take();
  return true;
}

bool DecodeRecommendFile(ByteView bytes, RecommendFileRecord& record) {
  // Emptied first and filled only at the very end, so a failed decode leaves an empty record and
  // not a partial one.
  record = {};
  RecordReader r(bytes);
  RecommendFileRecord read;
  read.Title = r.Text();
  read.Version = r.Text();
  read.Date = r.Text();
  read.Reserved = r.Text();
  read.ItemCount = r.Int32();
  int32_t lower = 0;
  // An item holds at least four text lengths and an empty list's header.
  r.Array(read.Items, lower, 10, [](RecordReader& in) {
    RecommendItemRecord item;
    item.Reserved1 = in.Text();
    item.GotoURL = in.Text();
    item.Description = in.Text();
    item.Reserved2 = in.Text();
    const std::vector<ArrayDim> dims = in.ArrayHeader(1);
    // Content is a plain list of bytes, so more than one dimension marks the file as damaged. No
    // dimension at all means empty content.
    if (dims.size() > 1) {
      in.Fail();
    } else if (dims.size() == 1) {
      item.Content = in.Bytes(dims[0].count);
    }
    return item;
  });
  // Items are used by their index from 0, and the count may not name more
  // than were stored: such a file is not ours to guess at.
  if (r.failed() || lower != 0 || read.ItemCount < 0 ||
      static_cast<size_t>(read.ItemCount) > read.Items.size())
    return false;
  try {
    // Only the counted items are turned back from hex. Items stored beyond ItemCount stay as read,
    // and GetRecommendItem does not hand them out.
    for (int32_t i = 0; i < read.ItemCount; ++i) {
      RecommendItemRecord& item = read.Items[static_cast<size_t>(i)];
      for (std::wstring* text :
           {&item.Description, &item.GotoURL, &item.Reserved1, &item.Reserved2})
        *text = cHelp::DeHexText(*text);  // raises for an odd digit count
    }
  } catch (const errors::KorvantaError&) {
    return false;
  }
  record = std::move(read);
  return true;
}

std::wstring GetLogoInfoFilePath() { return Module().path; }
// Only stores the path; the list in memory stays as it is until the next load or save.
void SetLogoInfoFilePath(std::wstring path) { Module().path = std::move(path); }

void LoadRecommendDB() {
  State& m = Module();
  m.loaded = false;
  m.record = {};
  try {
    // No path or no file is a normal case: the list stays empty and nothing is logged.
    if (m.path.empty() || !os::FileExists(m.path)) return;
    std::optional<os::Bytes> bytes = os::ReadFile(m.path);
    if (!bytes) errors::Raise(errors::kDeviceIO, L"The recommendation file cannot be read");
    if (!DecodeRecommendFile(*bytes, m.record))
      errors::Raise(errors::kBadFormat, L"The recommendation file is damaged");
    m.loaded = true;
  } catch (...) {
    m.record = {};
    basCoreEngine::LogCaught(L"(Info.Recommend.Load)");
  }
}

int32_t GetRecommendCount() {
  const State& m = Module();
  return m.loaded ? m.record.ItemCount : 0;
}

std::shared_ptr<cAppLogo> GetRecommendItem(int32_t i) {
  const State& m = Module();
  // An index equal to the count is already outside: with 3 items, 0 to 2 are valid.
  if (!m.loaded || i < 0 || i >= m.record.ItemCount) return nullptr;
  const RecommendItemRecord& item = m.record.Items[static_cast<size_t>(i)];
  // A new object is built on each call, so assigning its fields does not alter the stored record.
  auto logo = std::make_shared<cAppLogo>();
  logo->Description = item.Description;
  logo->GotoURL = item.GotoURL;
  logo->SetContent(item.Content);
  return logo;
}

void SaveRecommendDB(const std::vector<std::shared_ptr<cAppLogo>>& items, bool blnWrite) {
  State& m = Module();
  RecommendFileRecord record;
  record.Title = L"Davazez Info DB";
  record.Version = L"1.0";
  record.Date = os::GeneralDateText(os::Now());
  record.ItemCount = static_cast<int32_t>(items.size());
  record.Items.resize(items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    // A null entry keeps its place as an empty item, so the indexes still match the caller's list.
    if (!items[k]) continue;
    const cAppLogo& logo = *items[k];
    RecommendItemRecord& item = record.Items[k];
    item.Description = logo.Description;
    item.GotoURL = logo.GotoURL;
    std::vector<uint8_t> bytes;
    cFileFuncs files;
    // The local file's current bytes take precedence. If there is no such file or reading fails,
    // the content already held by the logo is saved instead.
    if (!logo.LocalFile.empty() && os::FileExists(logo.LocalFile) &&
        files.ReadBytesFromFile(logo.LocalFile, bytes, 0, 0))
      item.Content = std::move(bytes);
    else
      item.Content = logo.Content();
  }
  // Without blnWrite only the list in memory is replaced and the file stays untouched.
  if (blnWrite) {
    try {
      std::vector<uint8_t> bytes;
      if (!EncodeRecommendFile(record, bytes))
        errors::Raise(errors::kOverflow, L"A recommendation text is too long");
      // Replaced only once the new file is complete: a failed save keeps the old list.
      if (!os::WriteFileReplacing(m.path, bytes.data(), bytes.size()))
        errors::Raise(errors::kDeviceIO, L"The recommendation file cannot be written");
    } catch (...) {
      basCoreEngine::LogCaught(L"(Info.Recommend.Save)");
    }
  }
  // The record in memory keeps its texts readable whether or not it was written.
  m.record = std::move(record);
  m.loaded = true;
}

void LoadAppLogos() {
  auto& logos = AppLogos();
  logos.clear();
  try {
    const int32_t count = basDefender::ReadNumber(L"LogoCount", L"");
    int32_t existing = 0;
    for (int32_t i = 1; i <= count; ++i) {
      // Settings are numbered from 1, so the first logo's file is read from "Logo1LocalFile".
      const std::wstring key = L"Logo" + std::to_wstring(i);
      auto logo = std::make_shared<cAppLogo>();
      logo->LocalFile = basDefender::ReadText(key + L"LocalFile", L"");
      logo->Description = basDefender::ReadText(key + L"Description", L"");
      logo->GotoURL = basDefender::ReadText(key + L"GotoURL", L"");
      logo->Interval = basDefender::ReadNumber(key + L"Interval", L"10");
      if (!logo->LocalFile.empty() && os::FileExists(logo->LocalFile)) ++existing;
      logos.push_back(std::move(logo));
    }
    // With no logos configured the flag keeps its earlier value. Otherwise one existing file is
    // enough to set it: 1 of 3 gives true, 0 of 3 false.
    if (count > 0) AppLogoFileExists() = existing > 0;
  } catch (...) {
    // Logos added before the error stay in the list.
    basCoreEngine::LogCaught(L"(Info.App.Load)");
  }
  // Placed after the catch so that it also runs when reading a setting failed.
  MainSettingsINI().SetDefault(L"");  // the shared accessor's default back to empty
}

}  // namespace basAppLogos

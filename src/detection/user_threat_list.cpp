/*
 * Holds the threats the user declared in the global UserThreats, matches files against them by MD5
 * and moves the list to and from its record file. A load replaces the list in memory and also
 * decides, through g_keep_in_place, whether later saves may write the file. Adding a file saves at
 * once, while removal changes memory only. EntryCount and the length of Entries can disagree after
 * a damaged file, so the code reads through UsedCount and trims the vector to it before changing
 * it.
 */
#include "detection/user_threat_list.h"

#include <algorithm>

#include "detection/known_clean.h"
#include "foundation/error_log.h"
#include "foundation/md5x.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "foundation/store_files.h"
#include "foundation/text_codec.h"

namespace basUserThreatDB {

UserThreatListRecord UserThreats;
bool HasUserThreats = false;

namespace {

std::wstring g_override_path;
// The list file could not be read nor set aside: a save would write over it.
bool g_keep_in_place = false;
constexpr wchar_t kLoadTag[] = L"(KorvantaUserThreatFiles.Load)";

// Entries in use: EntryCount, clamped to the entries a damaged file really holds.
int32_t UsedCount() {
  // With EntryCount 5 and three entries this gives 3; a negative count gives 0.
  return std::clamp<int32_t>(UserThreats.EntryCount, 0,
                             static_cast<int32_t>(UserThreats.Entries.size()));
}

// Lower case matters because FindUserThreatByMD5 compares the texts exactly.
std::wstring FileMD5(const std::wstring& path) {
  cMD5X md5;
  return text::Lower(md5.HashDigestFileData(path));
}

}  // namespace

void SetUserDBOverridePath(const std::wstring& path) { g_override_path = path; }

std::wstring GetUserThreatDBPath() {
  if (!g_override_path.empty()) return g_override_path;
  return ConfigFolder() + L"KorvantaUserDB.dat";
}

// Upper-case digits pass as well, so a text accepted here can still miss a stored lower-case MD5.
bool IsMD5Text(const std::wstring& md5) {
  return md5.size() == 32 && std::all_of(md5.begin(), md5.end(), [](wchar_t c) {
           return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
         });
}

// The order of the fields is the file format and must match ParseUserThreatList step by step. An
// empty result means that encoding failed.
std::vector<uint8_t> SerializeUserThreatList(const UserThreatListRecord& list) {
  RecordWriter w;
  w.Text(list.Title);
  w.Text(list.Version);
  w.Text(list.Saved);
  w.Array(list.Entries, 0, [](RecordWriter& w, const UserThreatRecord& e) {
    w.Text(e.FilePath);
    w.Int32(e.Kind);
    w.Text(e.MD5);
  });
  w.Int32(list.EntryCount);
  if (!w.ok()) return {};
  return w.Take();
}

// The list is filled as far as decoding gets, even when the result is false; LoadUserThreatDB uses
// that part.
bool ParseUserThreatList(const std::vector<uint8_t>& bytes, UserThreatListRecord& list) {
  RecordReader r(ByteView(bytes.data(), bytes.size()));
  list.Title = r.Text();
  list.Version = r.Text();
  list.Saved = r.Text();
  int32_t lower = 0;
  bool ok = r.Array(list.Entries, lower, 8, [](RecordReader& r) {
    UserThreatRecord e;
    e.FilePath = r.Text();
    e.Kind = r.Int32();
    e.MD5 = r.Text();
    return e;
  });
  list.EntryCount = r.Int32();
  return ok && !r.failed();
}

void LoadUserThreatDB() {
  try {
    const std::wstring path = GetUserThreatDBPath();
    basUserStore::LoadOutcome outcome = basUserStore::LoadOutcome::kLoaded;
    auto bytes = basUserStore::ReadStoreBytes(path, kLoadTag, outcome);
    // Missing: the list stays as it was. Unreadable: logged, left in place.
    g_keep_in_place = outcome == basUserStore::LoadOutcome::kBrokenInPlace;
    if (!bytes) return;
    UserThreatListRecord list;
    const bool whole = ParseUserThreatList(*bytes, list);
    // A damaged list goes into use too, so the entries that could be decoded still match files.
    UserThreats = std::move(list);
    HasUserThreats = UsedCount() > 0;
    // A damaged list is kept as "<name>.bad" before a save writes a new one.
    if (!whole)
      g_keep_in_place = basUserStore::SetAsideBrokenStore(path, kLoadTag) ==
                        basUserStore::LoadOutcome::kBrokenInPlace;
  } catch (...) {
    basCoreEngine::LogCaught(kLoadTag);
  }
}

bool SaveUserThreatDB() {
  try {
    // Writing now would destroy the only copy of a list that was never taken in.
    if (g_keep_in_place)
      errors::Raise(errors::kPathAccess,
                    L"The list file could not be read nor kept aside: " + GetUserThreatDBPath());
    // The new title, version and date go into a copy first; the global list receives them only
    // after the file was written.
    UserThreatListRecord list = UserThreats;
    list.Title = L"Korvanta User Threat DB";
    list.Version = L"3.0";
    list.Saved = os::GeneralDateText(os::Now());
    // Cut to the used entries so that the array and the count in the file agree: four entries with
    // a count of 3 are written as three.
    list.Entries.resize(static_cast<size_t>(UsedCount()));
    list.EntryCount = static_cast<int32_t>(list.Entries.size());
    auto bytes = SerializeUserThreatList(list);
    if (bytes.empty()) errors::Raise(errors::kBadFormat, L"User threat list cannot be encoded");
    std::wstring path = GetUserThreatDBPath();
    if (basStoreFiles::IsUnread(path))
      errors::Raise(errors::kPathAccess, L"Not saved: " + path + L" was not read, its entries stay");
    if (!os::WriteFileReplacing(path, bytes.data(), bytes.size()))
      errors::Raise(errors::kPathAccess, L"Cannot write " + path);
    UserThreats.Title = list.Title;
    UserThreats.Version = list.Version;
    UserThreats.Saved = list.Saved;
    HasUserThreats = UsedCount() > 0;
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(KorvantaUserThreatFiles.Save)");
    return false;
  }
}

// The first match wins. On a miss md5 and kind stay unchanged, which AddOrUpdateUserThreat relies
// on.
int32_t FindUserThreatByMD5(std::wstring& md5, int32_t& kind) {
  const int32_t n = UsedCount();
  for (int32_t i = 0; i < n; ++i) {
    const auto& e = UserThreats.Entries[i];
    if (e.MD5 == md5) {
      md5 = e.MD5;
      kind = e.Kind;
      return i;
    }
  }
  return -1;
}

// After a miss md5 still holds the file's own MD5, ready to be stored in a new entry.
int32_t FindUserThreatByFile(const std::wstring& path, std::wstring& md5, int32_t& kind) {
  md5 = FileMD5(path);
  return FindUserThreatByMD5(md5, kind);
}

bool AddOrUpdateUserThreat(const std::wstring& path, int32_t kind) {
  std::wstring md5;
  // A hit overwrites the kind parameter with the stored one, and that is written back below: an
  // entry of kind 2 stays 2 when the call passes 1.
  int32_t index = FindUserThreatByFile(path, md5, kind);
  // An unreadable file has no MD5; an empty entry would match nothing and
  // could never be removed by file again.
  if (!IsMD5Text(md5)) {
    errors::SetError(errors::kFileNotFound, L"No MD5 for " + path);
    basCoreEngine::WriteErrorLog(L"(KorvantaUserThreatFiles.Add)");
    return false;
  }
  if (index < 0) {
    // Sizing from the used count drops surplus entries, so with a count of 2 and four entries the
    // new one lands at index 2.
    UserThreats.Entries.resize(static_cast<size_t>(UsedCount()) + 1);
    UserThreats.EntryCount = static_cast<int32_t>(UserThreats.Entries.size());
    index = UserThreats.EntryCount - 1;
  }
  // Taken only after the resize, which may move the entries and would leave an earlier reference
  // dangling.
  auto& e = UserThreats.Entries[index];
  e.FilePath = path;
  e.MD5 = md5;
  e.Kind = kind;
  SaveUserThreatDB();
  // A failed save returns before it updates this flag, but the entry is already in memory and has
  // to count.
  HasUserThreats = UsedCount() > 0;
  // An earlier scan may have marked the file clean; the mark must not hide it.
  basCoreEngine::ForgetCleanHash(md5);
  return true;
}

void RemoveUserThreat(const std::wstring& path) {
  std::wstring md5;
  int32_t kind = 0;
  // A file that is not listed gives index -1, which RemoveUserThreatAt ignores.
  RemoveUserThreatAt(FindUserThreatByFile(path, md5, kind));
}

// HasUserThreats is not touched here; it follows with the next successful save.
void RemoveUserThreatAt(int32_t index) {
  if (index < 0 || index >= UsedCount()) return;
  UserThreats.Entries.resize(static_cast<size_t>(UsedCount()));
  UserThreats.Entries.erase(UserThreats.Entries.begin() + index);
  UserThreats.EntryCount = static_cast<int32_t>(UserThreats.Entries.size());
  if (UserThreats.EntryCount == 0) UserThreats.Entries.shrink_to_fit();
}

}  // namespace basUserThreatDB

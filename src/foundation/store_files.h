// The file side of the user store files, below the record layer
// (actions/user_store.h): reading a store's bytes, keeping a file that cannot
// be read as "<name>.bad" and writing through a temporary file. The detection
// core's own record files (the user threat list) keep their broken files the
// same way.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace basUserStore {

enum class LoadOutcome {
  kLoaded,
  kMissing,       // no file: the caller sets its defaults and saves
  kBrokenKept,    // unreadable: kept as "<name>.bad"; the caller sets defaults and saves
  kBrokenInPlace  // unreadable and could not be set aside: the caller must not save over it
};

// The text of "now" in the system's general date form.
std::wstring NowText();
// The copies of broken files kept per store: "<name>.bad" the latest, then
// "<name>.1.bad" ... "<name>.3.bad", the oldest dropped.
inline constexpr int kKeptBadCopies = 4;
// path + ".bad" (copy 0), path + ".<copy>.bad" for the older ones.
std::wstring BadFilePath(std::wstring_view path, int copy = 0);

// The whole file, or nothing (outcome says why). A file that exists but
// cannot be read is logged with tag and set aside.
std::optional<std::vector<uint8_t>> ReadStoreBytes(std::wstring_view path, std::wstring_view tag,
                                                   LoadOutcome& outcome);
// Logs tag (the record could not be decoded) and sets the file aside as
// "<name>.bad", the copies kept before moved one number up. Answers
// kBrokenKept, or kBrokenInPlace when the rename failed.
LoadOutcome SetAsideBrokenStore(std::wstring_view path, std::wstring_view tag);
// Writes the bytes through a temporary file and a replace; logs tag and
// answers false when the record could not be encoded or written.
bool WriteStoreBytes(std::wstring_view path, const std::vector<uint8_t>& bytes, bool encoded_ok,
                     std::wstring_view tag);

}  // namespace basUserStore

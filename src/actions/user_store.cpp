#include "actions/user_store.h"

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/store_files.h"

namespace basUserStore {

std::wstring NowText() { return os::GeneralDateText(os::Now()); }

// The copies are the ones every file of the user's keeps (foundation/store_files.h).
static_assert(kKeptBadCopies == basStoreFiles::kKeptBadCopies);

std::wstring BadFilePath(std::wstring_view path, int copy) {
  return basStoreFiles::BadFilePath(path, copy);
}

std::optional<std::vector<uint8_t>> ReadStoreBytes(std::wstring_view path, std::wstring_view tag,
                                                   LoadOutcome& outcome) {
  if (!os::FileExists(path)) {
    basStoreFiles::MarkRead(path);
    outcome = LoadOutcome::kMissing;
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> bytes = os::ReadFile(path);
  if (!bytes) {
    // Present but unreadable (locked, no access): leave it alone rather than
    // write defaults over data that may well be fine.
    errors::SetError(errors::kPermissionDenied, L"cannot read " + std::wstring(path));
    basCoreEngine::WriteErrorLog(tag);
    basStoreFiles::MarkUnread(path);
    outcome = LoadOutcome::kBrokenInPlace;
    return std::nullopt;
  }
  // Read: it may be written again (a record that does not decode is set
  // aside, or marked unread again when it cannot move).
  basStoreFiles::MarkRead(path);
  outcome = LoadOutcome::kLoaded;
  return bytes;
}

LoadOutcome SetAsideBrokenStore(std::wstring_view path, std::wstring_view tag) {
  errors::SetError(errors::kBadFormat, L"broken store " + std::wstring(path));
  basCoreEngine::WriteErrorLog(tag);
  if (basStoreFiles::SetAsideBroken(path)) return LoadOutcome::kBrokenKept;
  errors::SetError(errors::kPathAccess, L"cannot keep " + BadFilePath(path));
  basCoreEngine::WriteErrorLog(tag);
  return LoadOutcome::kBrokenInPlace;
}

bool WriteStoreBytes(std::wstring_view path, const std::vector<uint8_t>& bytes, bool encoded_ok,
                     std::wstring_view tag) {
  if (!encoded_ok) {
    errors::SetError(errors::kOverflow, L"a value does not fit the store format");
    basCoreEngine::WriteErrorLog(tag);
    return false;
  }
  if (basStoreFiles::IsUnread(path)) {
    errors::SetError(errors::kPathAccess,
                     L"not saved: " + std::wstring(path) + L" was not read, its records stay");
    basCoreEngine::WriteErrorLog(tag);
    return false;
  }
  if (!os::WriteFileReplacing(path, bytes.data(), bytes.size())) {
    errors::SetError(errors::kPathAccess, L"cannot write " + std::wstring(path));
    basCoreEngine::WriteErrorLog(tag);
    return false;
  }
  return true;
}

}  // namespace basUserStore

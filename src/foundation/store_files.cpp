#include "foundation/store_files.h"

#include "foundation/error_log.h"
#include "foundation/os.h"

namespace basUserStore {

std::wstring NowText() { return os::GeneralDateText(os::Now()); }

std::wstring BadFilePath(std::wstring_view path, int copy) {
  if (copy <= 0) return std::wstring(path) + L".bad";
  return std::wstring(path) + L"." + std::to_wstring(copy) + L".bad";
}

std::optional<std::vector<uint8_t>> ReadStoreBytes(std::wstring_view path, std::wstring_view tag,
                                                   LoadOutcome& outcome) {
  if (!os::FileExists(path)) {
    outcome = LoadOutcome::kMissing;
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> bytes = os::ReadFile(path);
  if (!bytes) {
    // Present but unreadable (locked, no access): leave it alone rather than
    // write defaults over data that may well be fine.
    errors::SetError(errors::kPermissionDenied, L"cannot read " + std::wstring(path));
    basCoreEngine::WriteErrorLog(tag);
    outcome = LoadOutcome::kBrokenInPlace;
    return std::nullopt;
  }
  outcome = LoadOutcome::kLoaded;
  return bytes;
}

LoadOutcome SetAsideBrokenStore(std::wstring_view path, std::wstring_view tag) {
  errors::SetError(errors::kBadFormat, L"broken store " + std::wstring(path));
  basCoreEngine::WriteErrorLog(tag);
  // The copies kept before move one number up; the oldest goes. A copy that
  // cannot move is never replaced: the broken file then stays where it is.
  for (int copy = kKeptBadCopies - 1; copy >= 1; --copy)
    if (os::FileExists(BadFilePath(path, copy - 1)))
      os::RenameReplacing(BadFilePath(path, copy - 1), BadFilePath(path, copy));
  if (!os::FileExists(BadFilePath(path)) && os::RenameReplacing(path, BadFilePath(path)))
    return LoadOutcome::kBrokenKept;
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
  if (!os::WriteFileReplacing(path, bytes.data(), bytes.size())) {
    errors::SetError(errors::kPathAccess, L"cannot write " + std::wstring(path));
    basCoreEngine::WriteErrorLog(tag);
    return false;
  }
  return true;
}

}  // namespace basUserStore

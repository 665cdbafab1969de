#include "detection/own_files.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/file_search.h"
#include "foundation/hash_algorithms.h"
#include "foundation/mask_match.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace basOwnFiles {

namespace {

struct Identity {
  uint64_t size = 0;
  std::vector<uint8_t> digest;  // SHA-1 of the bytes
};

struct Known {
  std::mutex lock;
  std::wstring program;  // lower-cased, without a path prefix
  std::vector<uint8_t> program_digest;
  std::vector<Identity> files;
};

Known& State() {
  static Known known;
  return known;
}

std::wstring Comparable(const std::wstring& path) {
  return text::Lower(basHelper2::StripPathPrefix(path));
}

// The SHA-1 of the file's bytes, read in pieces; empty when it cannot be
// read whole (a file that changes size meanwhile included).
std::vector<uint8_t> DigestOf(const std::wstring& path, uint64_t size) {
  os::ReadOnlyFile file(path);
  if (!file.IsOpen() || file.Size() != size) return {};
  std::unique_ptr<hashing::Digest> digest = hashing::NewDigest(kHashSHA1);
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t at = 0;
  while (at < size) {
    const size_t got = file.ReadAt(at, buffer.data(), buffer.size());
    if (got == 0) return {};
    digest->Update(buffer.data(), got);
    at += got;
  }
  return digest->Final();
}

}  // namespace

void RecordOwnFiles(const std::wstring& programPath, const std::vector<OwnFolder>& folders) {
  // The bytes are read now: taken later, they would be whatever the folder
  // held by then.
  std::vector<Identity> files;
  std::vector<uint8_t> program_digest;
  const std::wstring program = programPath.empty() ? std::wstring() : Comparable(programPath);
  try {
    if (!program.empty())
      if (auto size = os::FileSize(programPath); size && *size > 0)
        program_digest = DigestOf(programPath, *size);
    for (const OwnFolder& own : folders) {
      std::wstring folder = own.folder;
      if (folder.empty()) continue;
      if (folder.back() != L'\\') folder += L'\\';
      auto listing = file_search::DefaultSearchPlatform().OpenFolder(folder);
      if (!listing) continue;
      file_search::FolderEntry entry;
      while (listing->Next(entry)) {
        // An empty file holds nothing to report; taking it would make every
        // empty file one of ours.
        if (entry.is_folder || entry.size == 0 || !basMaskMatch::MatchSpec(entry.name, own.masks))
          continue;
        Identity id;
        id.size = entry.size;
        // The program itself is read once.
        id.digest = !program_digest.empty() && Comparable(folder + entry.name) == program
                        ? program_digest
                        : DigestOf(folder + entry.name, entry.size);
        // A file that cannot be read whole as listed is nobody's.
        if (!id.digest.empty()) files.push_back(std::move(id));
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(OwnFiles.Record)");
  }
  Known& known = State();
  std::lock_guard<std::mutex> hold(known.lock);
  known.program = program;
  known.program_digest = std::move(program_digest);
  known.files = std::move(files);
}

std::wstring ProgramIdentity() {
  Known& known = State();
  std::lock_guard<std::mutex> hold(known.lock);
  return cHelp::EnHexEx2(known.program_digest);
}

bool IsOwnFile(const std::wstring& path) {
  if (path.empty()) return false;
  Known& known = State();
  {
    std::lock_guard<std::mutex> hold(known.lock);
    if (!known.program.empty() && Comparable(path) == known.program) return true;
    if (known.files.empty()) return false;
  }
  const std::optional<uint64_t> size = os::FileSize(path);
  if (!size || *size == 0) return false;
  // The digests of our files of that size; the file is read (outside the
  // lock, so other scans go on) only when there are any.
  std::vector<std::vector<uint8_t>> candidates;
  {
    std::lock_guard<std::mutex> hold(known.lock);
    for (const Identity& id : known.files)
      if (id.size == *size) candidates.push_back(id.digest);
  }
  if (candidates.empty()) return false;
  const std::vector<uint8_t> digest = DigestOf(path, *size);
  if (digest.empty()) return false;
  return std::find(candidates.begin(), candidates.end(), digest) != candidates.end();
}

}  // namespace basOwnFiles

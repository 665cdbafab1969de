/*
 * Repairs an infected file by keeping only some of the executables inside it, or by taking away
 * one of its NTFS streams. The choice comes from recipes loaded from a data file or from the
 * caller. LoadRepairRecipes must have found at least one record before RecoverInfectedFile acts,
 * while RemovePEStream works without any. For executables both express the choice as a recipe
 * text, which KeptStreams expands into stream numbers and WriteStreams copies as byte ranges. The
 * loaded recipes and the enabled flag are process-wide statics that are reset together.
 */
#include "actions/recover_infected.h"

#include <cwctype>
#include <memory>

#include "actions/quarantines.h"
#include "detection/threat_names.h"
#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_ops.h"
#include "foundation/keys.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "scanner/pe/file_bind.h"
#include "scanner/pe/pe_analyser.h"

namespace basRecoverInfectedFiles {
namespace {

constexpr wchar_t kLoadTag[] = L"(RecoverInfectedFileFiles.Load)";
constexpr wchar_t kRepairBackup[] = L"修复前备份";

bool& Enabled() {
  static bool enabled = false;
  return enabled;
}

// A decimal number at pos (advanced past it); nothing without a digit.
std::optional<int32_t> Number(const std::wstring& s, size_t& pos) {
  size_t start = pos;
  // The sum is 64 bits wide and is tested before each further digit, so it cannot overflow:
  // "2147483648" passes INT32_MAX and yields nothing.
  int64_t v = 0;
  while (pos < s.size() && std::iswdigit(s[pos]) && v <= INT32_MAX) v = v * 10 + (s[pos++] - L'0');
  if (pos == start || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// The kept byte ranges of the source, one after another, as the whole new
// content of target (written beside it and put in place once complete).
bool WriteStreams(const std::wstring& source, const std::vector<cFileBindItem*>& kept,
                  const std::wstring& target) {
  os::ReadOnlyFile in(source);
  if (!in.IsOpen()) return false;
  file_ops::ReplacingWriter out(target);
  if (!out.Open()) return false;
  std::vector<uint8_t> buffer(cFileFuncs::kCopyChunkSize);
  for (const cFileBindItem* item : kept) {
    if (item->lngStartPos < 1 || item->lngEndPos < item->lngStartPos) return false;
    // Positions are 1-based and inclusive: a range of 1 to 512 becomes offsets 0 up to, but not
    // including, 512, which is 512 bytes.
    uint64_t at = static_cast<uint64_t>(item->lngStartPos) - 1;
    uint64_t end = static_cast<uint64_t>(item->lngEndPos);
    while (at < end) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
      // A short read fails the whole write, because Commit must not be reached with part of a
      // range missing.
      if (in.ReadAt(at, buffer.data(), want) != want || !out.Write(buffer.data(), want))
        return false;
      at += want;
    }
  }
  return out.Commit();
}

bool RepairStream(const std::wstring& infected, const std::wstring& threat_name,
                  int32_t file_type, int32_t stream_index, std::wstring& stream_suffix) {
  std::vector<cNTFSStreamData> streams = basNTFSStream::EnumStreams(infected);
  if (stream_index < 1 || static_cast<size_t>(stream_index) > streams.size()) return false;
  // Filled in before the removal is tried, so the caller learns the stream's name even when the
  // removal then fails.
  stream_suffix = streams[static_cast<size_t>(stream_index) - 1].strName;
  if (stream_suffix.empty()) return false;
  return RemoveStreamAfterBackup(infected, stream_suffix, threat_name, file_type);
}

// Writes the streams a recipe keeps into output; when output is the file
// itself the original goes into quarantine first and the new content
// replaces it whole. dropped: a stream that must be among the file's. False
// when nothing was written.
bool WriteKeptStreams(const std::wstring& infected, const std::wstring& recipe,
                      const std::wstring& threat_name, int32_t file_type,
                      const std::wstring& output, int32_t dropped = 0) {
  cPE pe;
  std::vector<std::shared_ptr<cFileBindItem>> items;
  if (!pe.ExtractStreams(infected, L"", false, kExtractAll, 1, items)) return false;
  // A stream the user picked that the file no longer holds drops nothing.
  if (dropped > static_cast<int32_t>(items.size())) return false;
  // "B|5" on a file of three streams would exclude nothing and count as a success; the check on
  // dropped stops that before the recipe is expanded.
  std::vector<int32_t> kept = KeptStreams(recipe, static_cast<int32_t>(items.size()));
  if (kept.empty()) return false;
  // These are borrowed pointers; items owns the ranges and has to outlive both WriteStreams calls.
  std::vector<cFileBindItem*> ranges;
  for (int32_t n : kept) ranges.push_back(items[static_cast<size_t>(n) - 1].get());

  // With a different output path the original is only read, so no quarantine copy is made.
  if (!text::EqualsNoCase(output, infected)) return WriteStreams(infected, ranges, output);

  std::wstring backup = basQuarantines::BackupIntoQuarantine(infected, nullptr, L"", threat_name,
                                                             file_type, kRepairBackup);
  if (backup.empty()) return false;
  // The infected file is the source of the copy, so the new content is built under another name
  // and moved over it only after WriteStreams has returned and closed its reader.
  const std::wstring side = infected + L".recovered";
  if (WriteStreams(infected, ranges, side) && file_ops::MovePath(side, infected, true))
    return true;
  os::RemoveFile(side);
  // The original was not replaced, so its quarantine copy is withdrawn as well; otherwise a record
  // would remain for a repair that never took place.
  basQuarantines::DropBackup(backup);
  errors::SetError(errors::kPermissionDenied, L"the repaired file cannot replace the original");
  return false;
}

}  // namespace

basUserStore::StoreFileRecord<RepairRecipeRecord>& RepairRecipes() {
  static basUserStore::StoreFileRecord<RepairRecipeRecord> store;
  return store;
}

bool RepairEnabled() { return Enabled(); }

void ResetRepairRecipes() {
  RepairRecipes() = {};
  Enabled() = false;
}

std::wstring GetRepairRecipeFilePath() { return DataFolder() + L"KorvantaCore.kri"; }

// Run this once per decoded store: a second pass would treat text that is already plain as cipher
// text. Method is stored unenciphered and is left alone.
void DecipherRepairRecipes(std::vector<RepairRecipeRecord>& records) {
  const std::string& key = basKeys::CipherKey(basKeys::KeyId::kRepairRecipeKey);
  for (RepairRecipeRecord& r : records) {
    r.NamePrefix = Help().DecryptText(r.NamePrefix, key);
    r.Recipe = Help().DecryptText(r.Recipe, key);
  }
}

void LoadRepairRecipes() {
  ResetRepairRecipes();
  const std::wstring path = GetRepairRecipeFilePath();
  if (!os::FileExists(path)) return;
  try {
    std::optional<std::vector<uint8_t>> bytes = os::ReadFile(path);
    // Decoded and deciphered in a local store first, so the shared recipes stay empty and repair
    // stays off if either step fails.
    basUserStore::StoreFileRecord<RepairRecipeRecord> store;
    if (!bytes || !basUserStore::DecodeStore(ByteView(*bytes), store)) {
      errors::SetError(errors::kBadFormat, L"the recipe file cannot be read");
      basCoreEngine::WriteErrorLog(kLoadTag);
      return;
    }
    DecipherRepairRecipes(store.Items);
    RepairRecipes() = std::move(store);
    Enabled() = RepairRecipes().Count() > 0;
  } catch (...) {
    // Clears the shared store and the flag together, whatever point the exception came from.
    ResetRepairRecipes();
    basCoreEngine::LogCaught(kLoadTag);
  }
}

std::vector<int32_t> KeptStreams(const std::wstring& recipe, int32_t count) {
  if (recipe.empty() || recipe[0] != L'B') return {};
  size_t pos = 1;
  int32_t first = 0, last = 0, except = 0;
  // "B|2" with a count of 3 walks 1 to 3 and skips 2, giving 1 and 3.
  if (pos < recipe.size() && recipe[pos] == L'|') {
    ++pos;
    std::optional<int32_t> n = Number(recipe, pos);
    if (!n) return {};
    first = 1;
    last = count;
    except = *n;
  } else {
    std::optional<int32_t> a = Number(recipe, pos);
    if (!a) return {};
    first = last = *a;
    if (pos < recipe.size() && recipe[pos] == L'-') {
      ++pos;
      std::optional<int32_t> b = Number(recipe, pos);
      if (!b) return {};
      // An end of 0 means the last stream: "B2-0" with a count of 4 keeps 2, 3 and 4. Without a
      // dash, "B2" keeps just stream 2.
      last = *b == 0 ? count : *b;
    }
  }
  // Trailing text makes the whole recipe invalid rather than being ignored, as do a start below 1
  // and a reversed range such as "B3-2".
  if (pos != recipe.size() || first < 1 || last < first) return {};
  // The first kept stream must lie below the count, so "B3" is refused for three streams, and a
  // file with a single stream never yields a result.
  if (count <= first || count < last) return {};
  std::vector<int32_t> kept;
  for (int32_t i = first; i <= last; ++i)
    if (i != except) kept.push_back(i);
  return kept;
}

bool RecoverInfectedFile(const std::wstring& infected, const std::wstring& threat_name,
                         bool clean_infected, int32_t file_type, int32_t stream_index,
                         int32_t stream_type, int32_t drop_stream, const std::wstring& output,
                         std::wstring& stream_suffix) {
  stream_suffix.clear();
  if (!Enabled()) return false;
  try {
    // Type 1 is an NTFS stream and needs no recipe text; type 0 goes on to the PE recipes, and
    // other values are refused.
    if (stream_type == 1)
      return RepairStream(infected, threat_name, file_type, stream_index, stream_suffix);
    if (stream_type != 0) return false;

    std::wstring recipe;
    int32_t method = 0;
    // The first record whose prefix matches the threat name, ignoring case, wins, so the order in
    // the recipe file matters: a specific prefix has to come before a more general one.
    for (const RepairRecipeRecord& r : RepairRecipes().Items) {
      if (r.NamePrefix.size() <= threat_name.size() &&
          text::EqualsNoCase(r.NamePrefix, std::wstring_view(threat_name).substr(
                                               0, r.NamePrefix.size()))) {
        recipe = r.Recipe;
        method = r.Method;
        break;
      }
    }
    // Without a recipe text, the caller's choice makes one: drop_stream 2 gives "B|2", all but the
    // second, and takes precedence over stream_index 2, which gives "B2", the second alone. If
    // both are 0 the text stays empty and nothing is repaired.
    if (recipe.empty() && clean_infected) {
      if (drop_stream != 0) {
        recipe = L"B|" + std::to_wstring(drop_stream);
      } else if (stream_index != 0) {
        recipe = L"B" + std::to_wstring(stream_index);
      }
      method = 1;
    }
    if (recipe.empty() || method != 1) return false;

    if (WriteKeptStreams(infected, recipe, threat_name, file_type, output)) return true;
  } catch (...) {
    errors::SetErrorFromCurrentException();
  }
  // Reached both when the write returned false and when an exception was caught; the earlier
  // refusals return without a log entry.
  basCoreEngine::WriteErrorLog(L"(RecoverInfectedFile)InfectedFile=" + infected +
                               L",OutputFile=" + output + L",Threat=" + threat_name);
  return false;
}

bool RemovePEStream(const std::wstring& file, int32_t stream_index, int32_t file_type,
                    const std::wstring& output) {
  try {
    // The index is passed a second time as dropped, so a stream number beyond the file's count
    // fails instead of rewriting the file unchanged.
    if (stream_index >= 1 &&
        WriteKeptStreams(file, L"B|" + std::to_wstring(stream_index), L"", file_type, output,
                         stream_index))
      return true;
  } catch (...) {
    errors::SetErrorFromCurrentException();
  }
  basCoreEngine::WriteErrorLog(L"(RemovePEStream)File=" + file + L",OutputFile=" + output +
                               L",Stream=" + std::to_wstring(stream_index));
  return false;
}

bool RemoveStreamAfterBackup(const std::wstring& host, const std::wstring& stream_name,
                             const std::wstring& threat_name, int32_t file_type) {
  const std::wstring stream_path = host + stream_name;
  std::vector<uint8_t> data;
  // The bytes are read before anything changes, since the quarantine copy is made from them; an
  // unreadable stream is left in place.
  if (!basNTFSStream::ReadStreamData(stream_path, data)) return false;
  std::wstring backup = basQuarantines::BackupIntoQuarantine(stream_path, &data, stream_name,
                                                             threat_name, file_type, kRepairBackup);
  if (backup.empty()) return false;
  if (basNTFSStream::RemoveStream(stream_path)) return true;
  // The stream is still on the file, so its quarantine copy is taken back.
  basQuarantines::DropBackup(backup);
  return false;
}

}  // namespace basRecoverInfectedFiles

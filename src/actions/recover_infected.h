// basRecoverInfectedFiles: repair of infected files by the maker's recipes
// "KorvantaCore.kri" (data folder, read only): keep some of the executables a
// file holds (its PE streams), or remove an infected NTFS stream.
//
// Nothing is lost: a repair in place first puts the original into quarantine
// (a ".quax" and a record), builds the repaired file whole beside it
// (".recovered") and then replaces the original in one step; a stream is
// quarantined before it is removed. Any failure leaves the original as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "actions/user_store.h"
#include "foundation/record_codec.h"

struct RepairRecipeRecord {
  std::wstring NamePrefix;  // enciphered in the file
  int32_t Method = 0;       // 1 keep PE streams
  std::wstring Recipe;      // enciphered in the file
};

template <>
struct basUserStore::StoreItemCodec<RepairRecipeRecord> {
  static constexpr uint64_t kMinSize = 2 + 4 + 2;
  static void Write(RecordWriter& w, const RepairRecipeRecord& r) {
    w.Text(r.NamePrefix);
    w.Int32(r.Method);
    w.Text(r.Recipe);
  }
  static RepairRecipeRecord Read(RecordReader& r) {
    RepairRecipeRecord p;
    p.NamePrefix = r.Text();
    p.Method = r.Int32();
    p.Recipe = r.Text();
    return p;
  }
};

namespace basRecoverInfectedFiles {

// The recipes as loaded and deciphered.
basUserStore::StoreFileRecord<RepairRecipeRecord>& RepairRecipes();
bool RepairEnabled();
void ResetRepairRecipes();

std::wstring GetRepairRecipeFilePath();
void LoadRepairRecipes();
// Both texts of every record deciphered in place.
void DecipherRepairRecipes(std::vector<RepairRecipeRecord>& records);

// The 1-based streams a recipe keeps out of count streams ("B|n", "Ba-b",
// "Bn"); empty when the recipe is malformed or does not fit the count.
std::vector<int32_t> KeptStreams(const std::wstring& recipe, int32_t count);

// True when the file was repaired. stream_suffix is set to the stream's name
// when an NTFS stream was the target.
bool RecoverInfectedFile(const std::wstring& infected, const std::wstring& threat_name,
                         bool clean_infected, int32_t file_type, int32_t stream_index,
                         int32_t stream_type, int32_t drop_stream, const std::wstring& output,
                         std::wstring& stream_suffix);

// Writes the file without its 1-based PE stream stream_index into output,
// with or without recipes loaded (the user picked the stream). When output is
// the file itself the original is quarantined first, as a repair in place is.
bool RemovePEStream(const std::wstring& file, int32_t stream_index, int32_t file_type,
                    const std::wstring& output);

// Removes the named stream (":name") of host after its bytes went into
// quarantine; false, with no stray quarantine record, when it stays.
bool RemoveStreamAfterBackup(const std::wstring& host, const std::wstring& stream_name,
                             const std::wstring& threat_name, int32_t file_type);

}  // namespace basRecoverInfectedFiles

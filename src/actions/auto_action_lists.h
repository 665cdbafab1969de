// Decisions real-time protection applies again without asking:
// file path rules ("KorvantaAutoActionList.dat") and system-change rules
// ("KorvantaSystemChangeAutoActionList.dat"), both in the configuration folder.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/path_pattern.h"
#include "actions/user_store.h"
#include "foundation/record_codec.h"

struct FileSystemAutoActionRecord {
  std::wstring Pattern;
  int32_t Action = 0;  // ThreatActionCode 1 clean, 2 delete, 3 quarantine, 4 ignore
};

struct SystemChangeAutoActionRecord {
  int32_t ChangeKind = 0;  // SystemChangeKind
  int32_t ObjectIndex = 0;
  std::wstring Key;
  std::wstring ReservedText;
  int32_t Action = 0;  // SystemChangeActionCode: 0 ask, 1 let stand, 2 undo
};

template <>
struct basUserStore::StoreItemCodec<FileSystemAutoActionRecord> {
  static constexpr uint64_t kMinSize = 2 + 4;
  static void Write(RecordWriter& w, const FileSystemAutoActionRecord& r) {
    w.Text(r.Pattern);
    w.Int32(r.Action);
  }
  static FileSystemAutoActionRecord Read(RecordReader& r) {
    FileSystemAutoActionRecord a;
    a.Pattern = r.Text();
    a.Action = r.Int32();
    return a;
  }
};

template <>
struct basUserStore::StoreItemCodec<SystemChangeAutoActionRecord> {
  static constexpr uint64_t kMinSize = 3 * 4 + 2 * 2;
  static void Write(RecordWriter& w, const SystemChangeAutoActionRecord& r) {
    w.Int32(r.ChangeKind);
    w.Int32(r.ObjectIndex);
    w.Text(r.Key);
    w.Text(r.ReservedText);
    w.Int32(r.Action);
  }
  static SystemChangeAutoActionRecord Read(RecordReader& r) {
    SystemChangeAutoActionRecord a;
    a.ChangeKind = r.Int32();
    a.ObjectIndex = r.Int32();
    a.Key = r.Text();
    a.ReservedText = r.Text();
    a.Action = r.Int32();
    return a;
  }
};

namespace basFileSystemAutoActions {

inline constexpr wchar_t kTitle[] = L"Korvanta File System Auto Action List DB";
inline constexpr wchar_t kVersion[] = L"3.0";

const basUserStore::StoreFileRecord<FileSystemAutoActionRecord>& FileSystemAutoActions();
std::wstring GetFileSystemAutoActionFilePath();
void LoadFileSystemAutoActions();
bool SaveFileSystemAutoActions();
// Index of the first rule whose pattern matches path (its own text included,
// whatever pattern characters the path holds), action set; -1 and action
// unchanged when none.
int32_t FindFileSystemAutoAction(std::wstring_view path, int32_t& action);
bool SetFileSystemAutoAction(std::wstring_view pattern, int32_t action);
void RemoveFileSystemAutoAction(std::wstring_view pattern);

// The editor's forms: an entry is the one whose own text equals the given
// text, case ignored; no pattern matching, so a file under a wildcard entry
// is an entry of its own. `seen_at` is where the caller last saw the entry
// (-1 unknown): it is taken when its text still fits, so of two entries
// with the same text the one shown is the one changed.
int32_t FindExactFileSystemAutoAction(std::wstring_view text, int32_t seen_at = -1);
// That entry takes the text and the action, or a new entry is appended;
// saves. False when the list could not be written.
bool SetExactFileSystemAutoAction(std::wstring_view text, int32_t action, int32_t seen_at = -1);
// Removes that entry (none fits: nothing changes) without saving, so that
// several removals end in one save; true when one was removed.
bool RemoveExactFileSystemAutoAction(std::wstring_view text, int32_t seen_at = -1);

}  // namespace basFileSystemAutoActions

namespace basSystemChangeAutoActions {

inline constexpr wchar_t kTitle[] = L"Korvanta System Change Auto Action List DB";
inline constexpr wchar_t kVersion[] = L"3.0";

const basUserStore::StoreFileRecord<SystemChangeAutoActionRecord>& SystemChangeAutoActions();
std::wstring GetSystemChangeAutoActionFilePath();
void LoadSystemChangeAutoActions();
// Sets Title and Version (not SavedTime) and writes the file.
bool SaveSystemChangeAutoActions();
// A rule fits when its kind equals kind and lies in 0..3, its ObjectIndex
// equals object_index and its Key equals key without regard to case.
int32_t FindSystemChangeAutoAction(int32_t kind, int32_t object_index, std::wstring_view key,
                                   int32_t& action);
bool AddSystemChangeAutoAction(int32_t kind, int32_t object_index, std::wstring_view key,
                               std::wstring_view text, int32_t action);
// False for an index outside the list or when the file could not be written.
bool SetSystemChangeAutoAction(int32_t index, int32_t action);
void RemoveSystemChangeAutoAction(int32_t index);

}  // namespace basSystemChangeAutoActions

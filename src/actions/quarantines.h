// The quarantine: a threat file copied, scrambled (basSwapCrypt), into the
// quarantine folder under the item's identifier, recorded in the list
// "KorvantaQuarantinesEx.dat", and then removed from where it was.
//
// Order of the steps, so nothing is lost: the ".quax" is complete (written
// under a temporary name, flushed, its length checked, renamed) and the list
// holding its record is saved before the source is touched; a list that
// cannot be saved leaves the source in place and the quarantine fails.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actions/user_store.h"
#include "foundation/record_codec.h"

struct QuarantineRecord {
  std::wstring guid;           // the item identifier; the key
  std::wstring SourcePath;     // where the file was
  std::wstring QuarantineFile;  // full path of the copy
  double QuarantineTime = 0;
  std::wstring ThreatName;
  std::wstring OldListText;  // the sixth text of a record taken over from the old list
  int32_t ThreatIndex = 0;
  int32_t QuarantineKind = 6;  // 6 scrambled ".quax"; 3 a plain ".qua" of the old list
  int32_t Reserved = 0;
  std::wstring DisplayPath;
  int32_t ThreatType = 0;  // ThreatTypeCode
  int32_t FileType = 0;    // FileTypeCode
  int32_t FileSize = 0;
  int32_t ScanMethod = 0;
  int32_t StatusBefore = 0;  // the item's status when it was quarantined
  std::wstring User;
  std::wstring Computer;
  double CreationTime = 0;
  double ModifyTime = 0;
  double LastAccessTime = 0;
  std::wstring ActionText;
  std::wstring StreamName;  // the NTFS stream quarantined; empty for a whole file
};

// The record of the older list "KorvantaQuarantines.dat".
struct OldQuarantineRecord {
  std::wstring guid;
  std::wstring SourcePath;
  std::wstring QuarantineFile;
  std::wstring QuarantineTime;  // as text
  std::wstring ThreatName;
  std::wstring OldListText;
  int32_t ThreatIndex = 0;
  int32_t QuarantineKind = 0;
};

template <>
struct basUserStore::StoreItemCodec<QuarantineRecord> {
  // 10 texts, 8 numbers, 4 dates
  static constexpr uint64_t kMinSize = 10 * 2 + 8 * 4 + 4 * 8;
  static void Write(RecordWriter& w, const QuarantineRecord& r);
  static QuarantineRecord Read(RecordReader& r);
};

template <>
struct basUserStore::StoreItemCodec<OldQuarantineRecord> {
  static constexpr uint64_t kMinSize = 6 * 2 + 2 * 4;
  static void Write(RecordWriter& w, const OldQuarantineRecord& r);
  static OldQuarantineRecord Read(RecordReader& r);
};

namespace basQuarantines {

inline constexpr wchar_t kTitle[] = L"Korvanta Quarantine DB";
inline constexpr wchar_t kVersion[] = L"3.1";
inline constexpr int32_t kQuarantinedScrambled = 6;

basUserStore::StoreFileRecord<QuarantineRecord>& Quarantines();
void ResetQuarantines();

// The quarantine folder with its trailing backslash.
std::wstring GetQuarantineFolder();
// Folder, identifier and ".quax" (scrambled) or ".qua".
std::wstring GetQuarantineFilePath(const std::wstring& id, bool scrambled = true);
std::wstring GetQuarantineListPath();
std::wstring GetOldQuarantineListPath();

// Moves the file (or, for a folder, its stream_index-th named stream) into
// quarantine. result_text is joined with "，" by the outcome. True when the
// item is in quarantine. Forced or not, a file whose copy could not be made
// stays where it is (forced: "隔离文件创建失败，原文件保留"). source_stays (when
// given) is set when the copy is made but the source can be deleted neither
// now nor at the next start ("隔离成功，原文件无法删除"): the threat is still there.
bool QuarantineFile(const std::wstring& path, const std::wstring& threat_name, int32_t threat_index,
                    int32_t stream_index, const std::wstring& id, int32_t file_type,
                    int32_t file_size, int32_t threat_type, const std::wstring& display_path,
                    int32_t current_status, int32_t scan_method, bool force,
                    std::wstring& result_text, bool* source_stays = nullptr);
// QuarantineFile with force (after the handles and services were freed): 6
// when it reports True, else 0.
int32_t QuarantineFileForced(const std::wstring& path, const std::wstring& threat_name,
                             int32_t threat_index, int32_t stream_index, const std::wstring& id,
                             int32_t file_type, int32_t file_size, int32_t threat_type,
                             const std::wstring& display_path, int32_t current_status,
                             int32_t scan_method, std::wstring& result_text,
                             bool* source_stays = nullptr);

// Builds the record (kind 6, now, the source's times, user and computer) and
// appends it in memory; the caller saves.
void AddQuarantineRecord(const std::wstring& source, const std::wstring& threat_name,
                         int32_t threat_index, const std::wstring& stream_name,
                         const std::wstring& id, const std::wstring& quarantine_file,
                         int32_t file_type, int32_t file_size, int32_t threat_type,
                         const std::wstring& display_path, int32_t status_before,
                         int32_t scan_method, const std::wstring& action_text);
void AppendQuarantineRecord(QuarantineRecord record);

// A backup kept before a step that changes or removes the original (a
// repair, a delete): the whole file (stream null) or the given stream bytes
// copied scrambled under a new identifier, recorded with action_text and the
// list saved; the original stays untouched. The record names the scan method
// whose action made it (the quarantine list's "扫描方式"). The identifier, or
// empty when the backup could not be made completely (then nothing of it is left).
std::wstring BackupIntoQuarantine(const std::wstring& source, const std::vector<uint8_t>* stream,
                                  const std::wstring& stream_name,
                                  const std::wstring& threat_name, int32_t file_type,
                                  const std::wstring& action_text, int32_t scan_method = 0);
// The action text of such a backup before a deletion, and the result text of
// a deletion refused because the backup could not be made.
inline constexpr wchar_t kDeleteBackupText[] = L"删除前备份";
inline constexpr wchar_t kBackupFailedText[] = L"删除失败(备份失败)";
// Takes back a backup no longer needed because the original was not changed.
void DropBackup(const std::wstring& id);

// The record's copy: its identifier and ".quax" (".qua" for kind 3) in the
// quarantine folder as it is now. The stored path is not used to find it: it
// names the folder of the time the record was made.
std::wstring QuarantineCopyPath(const QuarantineRecord& record);
// What a restore and the quarantine page say of a record whose copy is not there.
inline constexpr wchar_t kCopyMissingText[] = L"隔离文件不存在，可能被移动";

// A stored record is acted on (restored, its copy deleted) only when its
// identifier is a GUID in its 36-character form, its stored copy bears that
// name (".quax", or ".qua" for kind 3; the folder it names does not matter:
// the copy acted on is always QuarantineCopyPath) and its stream name is
// empty or one plain name (basNTFSStream::IsPlainStreamName). The refusal
// names what is wrong and is logged; the caller touches nothing.
bool CheckQuarantineRecord(const QuarantineRecord& record, std::wstring& refusal);

// The user moves the quarantine to another folder: every record's copy (with
// its named streams) is copied from the old folder into the new one and
// compared byte for byte; then switch_folder makes the new folder the
// program's (and answers whether that was saved). Only then do the records
// name their new copies, the list is saved, and the old copies are deleted
// (kept when the list could not be saved). On any failure the copies made
// are taken back, the old folder stays the program's, and failure says why:
// false. A record whose copy is not in the old folder moves nothing.
bool MoveQuarantineFolder(const std::wstring& from_folder, const std::wstring& to_folder,
                          const std::function<bool()>& switch_folder, std::wstring& failure);
inline constexpr wchar_t kRecordRefused[] = L"隔离记录无效，未做任何操作：";

// Position of the record with exactly that identifier; -1.
int32_t FindQuarantine(const std::wstring& id);
// The record's copy (QuarantineCopyPath); empty when there is no such record.
std::wstring GetQuarantinedPath(const std::wstring& id);
QuarantineRecord GetQuarantineRecord(const std::wstring& id);
// Removes the record and saves; false when the save failed. Inside a
// SaveBatch the list is saved every kBatchSaveEvery removals and when the
// outermost batch ends, so a command over many records does not write the
// whole list once per record. Quarantining always saves at once: the list
// must hold a record before its source goes.
bool RemoveQuarantine(const std::wstring& id);
inline constexpr int kBatchSaveEvery = 100;
class SaveBatch {
 public:
  SaveBatch();
  ~SaveBatch();
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;
};

void LoadQuarantines();
bool SaveQuarantines();

// "yyyy-M-d H:mm:ss" (or "/" between the date parts, or a date alone) as a day
// count; 0 for a text that is no date.
double DateFromText(const std::wstring& text);

}  // namespace basQuarantines

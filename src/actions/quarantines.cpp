/*
 * Keeps three things in step: the list in memory, the list file and the scrambled copies in the
 * quarantine folder. QuarantineFile makes the copy, appends its record, saves the list and only
 * then deletes the source; BackupIntoQuarantine takes the same path but stops before the deletion.
 * When the save fails, Undo takes out both record and copy. Lookups go by identifier and build the
 * copy's path from the current folder, which is what lets MoveQuarantineFolder change it.
 * LoadQuarantines replaces the list in memory, so it belongs before other use.
 */
#include "actions/quarantines.h"

#include <algorithm>
#include <cwchar>

#include "actions/held_files.h"
#include "actions/pending_reboot.h"
#include "actions/store_environment.h"
#include "actions/swap_crypt.h"
#include "actions/threat_action.h"
#include "detection/threat_names.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_search.h"
#include "foundation/guid.h"
#include "foundation/ntfs_stream.h"
#include "foundation/ole_date.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/store_files.h"
#include "foundation/text_codec.h"

// The old list's fields, with which the current record begins (its
// QuarantineTime a date there, text in the old list).
constexpr auto kOldQuarantineFields = [](auto& io, auto& r) {
  io(r.guid);
  io(r.SourcePath);
  io(r.QuarantineFile);
  io(r.QuarantineTime);
  io(r.ThreatName);
  io(r.OldListText);
  io(r.ThreatIndex);
  io(r.QuarantineKind);
};

// One field list drives both Write and Read, so the two directions cannot disagree. The order and
// types are the stored format: the ten texts, eight numbers and four dates here are what kMinSize
// counts, 20 + 32 + 32 = 84 bytes, and it must follow a change.
constexpr auto kQuarantineFields = [](auto& io, auto& r) {
  kOldQuarantineFields(io, r);
  io(r.Reserved);
  io(r.DisplayPath);
  io(r.ThreatType);
  io(r.FileType);
  io(r.FileSize);
  io(r.ScanMethod);
  io(r.StatusBefore);
  io(r.User);
  io(r.Computer);
  io(r.CreationTime);
  io(r.ModifyTime);
  io(r.LastAccessTime);
  io(r.ActionText);
  io(r.StreamName);
};

void basUserStore::StoreItemCodec<QuarantineRecord>::Write(RecordWriter& w,
                                                           const QuarantineRecord& r) {
  WriteFields(w, r, kQuarantineFields);
}

QuarantineRecord basUserStore::StoreItemCodec<QuarantineRecord>::Read(RecordReader& r) {
  return ReadFields<QuarantineRecord>(r, kQuarantineFields);
}

void basUserStore::StoreItemCodec<OldQuarantineRecord>::Write(RecordWriter& w,
                                                              const OldQuarantineRecord& r) {
  WriteFields(w, r, kOldQuarantineFields);
}

OldQuarantineRecord basUserStore::StoreItemCodec<OldQuarantineRecord>::Read(RecordReader& r) {
  return ReadFields<OldQuarantineRecord>(r, kOldQuarantineFields);
}

namespace basQuarantines {
namespace {

constexpr wchar_t kLoadTag[] = L"(Quarantines.Load)";
constexpr wchar_t kSaveTag[] = L"(Quarantines.Save)";

// Puts the separator only between outcomes, so a first text gets none in front of it.
void Join(std::wstring& text, const std::wstring& part) {
  if (!text.empty()) text += L"，";
  text += part;
}

// "D:\Q" becomes "D:\Q\" and a folder already ending in a backslash is unchanged, so a file name
// can be appended directly. An empty folder stays empty.
std::wstring WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Local time as a day count, or 0 when it cannot be converted.
double Now() { return oledate::FromLocalTime(os::Now()).value_or(0); }

// Takes out the record just appended for id and its copy: the quarantine did
// not happen, and the source is still where it was.
void Undo(const std::wstring& id, const std::wstring& quarantine_file, bool remove_copy) {
  // Changes the list in memory only; a caller that has already saved the record must save again
  // afterwards.
  basUserStore::RemoveStoreItemAt(Quarantines(), FindQuarantine(id));
  if (remove_copy) os::RemoveFile(quarantine_file);
}

// Every named stream of the source reaches the copy scrambled like its main data.
void CopyStreamsScrambled(const std::wstring& source, const std::wstring& target) {
  for (const cNTFSStreamData& s : basNTFSStream::EnumStreams(source)) {
    basNTFSStream::Bytes data;
    if (!basNTFSStream::ReadStreamData(source + s.strName, data)) continue;
    basSwapCrypt::SwapBlocks(data);
    try {
      basNTFSStream::SaveStreamData(target + s.strName, data);
    } catch (...) {
      // A failed write is logged and the loop goes on, so one stream does not hold up the ones
      // after it.
      basCoreEngine::LogCaught(L"(QuarantineFile.Streams)File=" + target + s.strName);
    }
  }
}

// A folder's named stream: read, written scrambled, recorded, then removed.
bool QuarantineFolderStream(const std::wstring& folder, const std::wstring& threat_name,
                            int32_t threat_index, int32_t stream_index, const std::wstring& id,
                            int32_t file_type, int32_t threat_type,
                            const std::wstring& display_path, int32_t current_status,
                            int32_t scan_method, const std::wstring& quarantine_file,
                            std::wstring& result_text) {
  std::vector<cNTFSStreamData> streams = basNTFSStream::EnumStreams(folder);
  // stream_index counts from 1 in the order EnumStreams gives now. With three streams, 3 picks
  // streams[2], while 0 and 4 are refused before anything is written.
  if (stream_index < 1 || static_cast<size_t>(stream_index) > streams.size()) {
    Join(result_text, L"隔离失败：数据流不存在");
    return false;
  }
  const std::wstring name = streams[static_cast<size_t>(stream_index) - 1].strName;
  basNTFSStream::Bytes data;
  if (!basNTFSStream::ReadStreamData(folder + name, data) ||
      basSwapCrypt::SwapCryptBytesToFile(data, quarantine_file) != basSwapCrypt::kSwapDone) {
    Join(result_text, L"隔离失败：无法读取数据流");
    return false;
  }
  // The record keeps the folder as its source and the stream name apart from it, and its size is
  // the stream's, not the folder's.
  AddQuarantineRecord(folder, threat_name, threat_index, name, id, quarantine_file, file_type,
                      static_cast<int32_t>(data.size()), threat_type, display_path, current_status,
                      scan_method, result_text);
  if (!SaveQuarantines()) {
    Undo(id, quarantine_file, true);
    Join(result_text, L"隔离失败：隔离列表无法保存");
    return false;
  }
  if (!basNTFSStream::RemoveStream(folder + name)) {
    Undo(id, quarantine_file, true);
    // The list on disk already holds the record by now, so it is written a second time to match
    // memory after Undo.
    SaveQuarantines();
    Join(result_text, L"隔离失败：无法删除数据流");
    return false;
  }
  Join(result_text, L"隔离成功");
  return true;
}

// A list that could not be read no longer names the quarantined copies: they
// stay in the folder (nothing removes a copy without its record), and the log
// says where they are, so the user can still find and restore them.
void LogUnlistedQuarantineFiles(const std::wstring& list, bool set_aside) {
  const std::wstring folder = GetQuarantineFolder();
  auto listing = file_search::DefaultSearchPlatform().OpenFolder(folder);
  std::wstring names;
  size_t count = 0;
  file_search::FolderEntry e;
  while (listing && listing->Next(e)) {
    if (e.is_folder || !(e.name.ends_with(L".quax") || e.name.ends_with(L".qua"))) continue;
    // At most 20 names go into the log line: with 25 copies it shows the first 20 and ", ..." but
    // still reports a count of 25.
    if (++count <= 20) names += (names.empty() ? L"" : L", ") + e.name;
  }
  if (count == 0) return;
  if (count > 20) names += L", ...";
  errors::SetError(errors::kBadFormat,
                   L"隔离列表 " + list +
                       (set_aside ? L" 已损坏并另存为 " + basUserStore::BadFilePath(list)
                                  : L" 无法读取或已损坏，保持原样") +
                       L"；" +
                       std::to_wstring(count) + L" 个隔离文件仍保留在 " + folder + L"：" + names);
  basCoreEngine::WriteErrorLog(kLoadTag, true);
}

// A list that could not be read at its load (held by another program) is
// read again before a save: once it reads, its records that memory lacks
// come first, then the ones added since, so none is lost under them. While it
// still cannot be read the save is refused (basStoreFiles keeps it unread).
void ReadBackUnreadList() {
  const std::wstring path = GetQuarantineListPath();
  // An ordinary save ends here; only a list path marked as unread is read again.
  if (!basStoreFiles::IsUnread(path)) return;
  basUserStore::StoreFileRecord<QuarantineRecord> file;
  if (basUserStore::LoadStoreFile(path, file, kLoadTag) != basUserStore::LoadOutcome::kLoaded)
    return;  // still unread, gone, or set aside as ".bad"
  auto& items = Quarantines().Items;
  // A guid present in both places keeps the record from memory. With A and B in the file and a
  // newer B and C in memory, the result is A from the file, then the newer B and C.
  std::vector<QuarantineRecord> merged;
  for (QuarantineRecord& r : file.Items)
    if (std::none_of(items.begin(), items.end(),
                     [&](const QuarantineRecord& m) { return m.guid == r.guid; }))
      merged.push_back(std::move(r));
  for (QuarantineRecord& r : items) merged.push_back(std::move(r));
  items = std::move(merged);
}

}  // namespace

// Created on first use and kept until the program ends. The reference is the shared list itself,
// so a change made through it is seen by all callers at once but reaches the disk only with
// SaveQuarantines.
basUserStore::StoreFileRecord<QuarantineRecord>& Quarantines() {
  static basUserStore::StoreFileRecord<QuarantineRecord> store;
  return store;
}

// Clears the title, version and saved time along with the records, in memory only.
void ResetQuarantines() { Quarantines() = {}; }

std::wstring GetQuarantineFolder() {
  return WithBackslash(basStoreEnvironment::UserStoreSettings().QuarantinePath());
}

std::wstring GetQuarantineFilePath(const std::wstring& id, bool scrambled) {
  return GetQuarantineFolder() + id + (scrambled ? L".quax" : L".qua");
}

std::wstring GetQuarantineListPath() { return ConfigFolder() + L"KorvantaQuarantinesEx.dat"; }
std::wstring GetOldQuarantineListPath() { return ConfigFolder() + L"KorvantaQuarantines.dat"; }

bool QuarantineFile(const std::wstring& path, const std::wstring& threat_name, int32_t threat_index,
                    int32_t stream_index, const std::wstring& id, int32_t file_type,
                    int32_t file_size, int32_t threat_type, const std::wstring& display_path,
                    int32_t current_status, int32_t scan_method, bool force,
                    std::wstring& result_text, bool* source_stays) {
  if (source_stays) *source_stays = false;
  try {
    // The path depends on id alone within the folder, so id must be unique; it is also the key by
    // which Undo finds the record again.
    const std::wstring quarantine_file = GetQuarantineFilePath(id);
    os::MakeFolders(GetQuarantineFolder());
    // For a folder only one of its named streams is taken and removed; the folder itself stays.
    if (FileFuncs().DoesFolderExist(path)) {
      return QuarantineFolderStream(path, threat_name, threat_index, stream_index, id, file_type,
                                    threat_type, display_path, current_status, scan_method,
                                    quarantine_file, result_text);
    }
    int32_t copy = basSwapCrypt::SwapCryptFile(path, quarantine_file);
    // A second try is made once, and only after kSwapError with CloseHandles answering 2. Other
    // results go straight to the check below.
    if (copy == basSwapCrypt::kSwapError && basCoreEngine::ActionSystem().CloseHandles(path) == 2)
      copy = basSwapCrypt::SwapCryptFile(path, quarantine_file);
    // Forced or not, the source goes only after its copy is complete.
    if (copy != basSwapCrypt::kSwapDone) {
      if (force) Join(result_text, L"隔离文件创建失败，原文件保留");
      return false;
    }

    // The text recorded here is result_text before this call's outcome is joined to it, so
    // ActionText holds the earlier steps but not the success wording.
    AddQuarantineRecord(path, threat_name, threat_index, L"", id, quarantine_file, file_type,
                        file_size, threat_type, display_path, current_status, scan_method,
                        result_text);
    if (!SaveQuarantines()) {
      Undo(id, quarantine_file, true);
      Join(result_text, L"隔离失败：隔离列表无法保存");
      return false;
    }
    // Security and named streams are read from the source, so both steps have to come before
    // DeleteFile.
    basHeldFiles::CopySecurity(path, quarantine_file);
    CopyStreamsScrambled(path, quarantine_file);

    FileOperationResult removed = FileFuncs().DeleteFile(path);
    if (removed == kFileOpFailed && basCoreEngine::ActionSystem().CloseHandles(path) == 2)
      removed = FileFuncs().DeleteFile(path);
    if (removed != kFileOpFailed) {
      Join(result_text, L"隔离成功");
    } else {
      // From here on the item counts as quarantined whatever happens to the source, because copy
      // and record are both stored. A source that cannot even be scheduled for deletion still
      // gives true, and only source_stays and the text tell the caller.
      basPendingRebootFiles::AddPendingRebootFile(path, 0);
      if (FileFuncs().DeleteFileUntilReboot(path)) {
        Join(result_text, L"隔离成功，系统重新启动后删除原文件");
      } else {
        Join(result_text, L"隔离成功，原文件无法删除");
        if (source_stays) *source_stays = true;
      }
    }
    return true;
  } catch (...) {
    // The exception is turned into the current error first, because the next line reads its
    // description.
    errors::SetErrorFromCurrentException();
    Join(result_text, L"隔离失败：" + errors::Current().description);
    basCoreEngine::WriteErrorLog(L"(QuarantineFile)File=" + path);
    return false;
  }
}

int32_t QuarantineFileForced(const std::wstring& path, const std::wstring& threat_name,
                             int32_t threat_index, int32_t stream_index, const std::wstring& id,
                             int32_t file_type, int32_t file_size, int32_t threat_type,
                             const std::wstring& display_path, int32_t current_status,
                             int32_t scan_method, std::wstring& result_text, bool* source_stays) {
  return QuarantineFile(path, threat_name, threat_index, stream_index, id, file_type, file_size,
                        threat_type, display_path, current_status, scan_method, true, result_text,
                        source_stays)
             ? kQuarantinedScrambled
             : 0;
}

void AddQuarantineRecord(const std::wstring& source, const std::wstring& threat_name,
                         int32_t threat_index, const std::wstring& stream_name,
                         const std::wstring& id, const std::wstring& quarantine_file,
                         int32_t file_type, int32_t file_size, int32_t threat_type,
                         const std::wstring& display_path, int32_t status_before,
                         int32_t scan_method, const std::wstring& action_text) {
  QuarantineRecord r;
  r.guid = id;
  r.SourcePath = source;
  r.QuarantineFile = quarantine_file;
  r.QuarantineTime = Now();
  r.ThreatName = threat_name;
  r.ThreatIndex = threat_index;
  // The kind is fixed, so quarantine_file has to be named id plus ".quax"; with another name
  // RecordProblem would later refuse the record.
  r.QuarantineKind = kQuarantinedScrambled;
  r.DisplayPath = display_path;
  r.ThreatType = threat_type;
  r.FileType = file_type;
  r.FileSize = file_size;
  r.ScanMethod = scan_method;
  r.StatusBefore = status_before;
  basStoreEnvironment::SystemFolders f = basStoreEnvironment::CurrentSystemFolders();
  r.User = f.UserName;
  r.Computer = f.ComputerName;
  basHeldFiles::FileTimes times;
  // The times come from the source itself, so the record has to be added while the source still
  // exists.
  basHeldFiles::ReadFileTimes(source, times);
  r.CreationTime = times.Creation;
  r.ModifyTime = times.Modification;
  r.LastAccessTime = times.LastAccess;
  r.ActionText = action_text;
  r.StreamName = stream_name;
  AppendQuarantineRecord(std::move(r));
}

void AppendQuarantineRecord(QuarantineRecord record) {
  auto& store = Quarantines();
  basUserStore::AddStoreItem(store, std::move(record));
  // SaveQuarantines fills SavedTime only when it is empty, so each append has to set the new time
  // itself.
  store.SavedTime = basUserStore::NowText();
}

std::wstring BackupIntoQuarantine(const std::wstring& source, const std::vector<uint8_t>* stream,
                                  const std::wstring& stream_name, const std::wstring& threat_name,
                                  int32_t file_type, const std::wstring& action_text,
                                  int32_t scan_method) {
  // The identifier has to have the 36-character form that IsGuidText accepts, or the backup's own
  // record would be refused later.
  const std::wstring id = basGUID::NewGUIDString(L"{}");
  const std::wstring qfile = GetQuarantineFilePath(id);
  os::MakeFolders(GetQuarantineFolder());
  // A null stream selects the whole file. An empty vector is still a stream and is backed up as
  // one.
  int32_t copied = stream ? basSwapCrypt::SwapCryptBytesToFile(*stream, qfile)
                          : basSwapCrypt::SwapCryptFile(source, qfile);
  // A file another process holds without sharing is read once it is freed.
  if (!stream && copied == basSwapCrypt::kSwapError && basCoreEngine::ActionSystem().CloseHandles(source) == 2)
    copied = basSwapCrypt::SwapCryptFile(source, qfile);
  if (copied != basSwapCrypt::kSwapDone) {
    basCoreEngine::WriteErrorLog(L"(Quarantines.Backup)File=" + source);
    return {};
  }
  const int32_t size =
      stream ? static_cast<int32_t>(stream->size()) : FileFuncs().GetFileSize(source);
  // A backup is not tied to a scanned item, so threat index and earlier status are 0 and the
  // source path doubles as the display path.
  AddQuarantineRecord(source, threat_name, 0, stream_name, id, qfile, file_type, size,
                      basCoreEngine::GetThreatTypeCode(threat_name, 0), source, 0, scan_method,
                      action_text);
  if (!SaveQuarantines()) {
    Undo(id, qfile, true);
    return {};
  }
  return id;
}

void DropBackup(const std::wstring& id) {
  // The path is looked up first because it needs the record that RemoveQuarantine takes out. The
  // copy goes only when that call answers true, so a failed save leaves the file in the folder.
  const std::wstring qfile = GetQuarantinedPath(id);
  if (RemoveQuarantine(id)) os::RemoveFile(qfile);
}

namespace {
// Accepts hex digits of either case in groups of 8-4-4-4-12 with dashes between them, and no
// braces. The identifier becomes a file name, so this also keeps separators and dots out of the
// path built from it.
bool IsGuidText(const std::wstring& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const wchar_t c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex =
        (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (dash ? c != L'-' : !hex) return false;
  }
  return true;
}

// The file name of the record's copy: its identifier and ".quax" (".qua" for kind 3).
std::wstring CopyName(const QuarantineRecord& record) {
  // Every kind except 3 gets ".quax", including the 0 of an empty record.
  return record.guid + (record.QuarantineKind != 3 ? L".quax" : L".qua");
}

// The last part of a stored path (after its last separator).
std::wstring_view NamePart(std::wstring_view path) {
  // Both separators count, so "D:\Q/abc.quax" gives "abc.quax", and a text without one is returned
  // whole. The result is a view into the stored path and must not outlive it.
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

// Why a stored record may not be acted on; empty when it may.
std::wstring RecordProblem(const QuarantineRecord& record) {
  // Checked first because CopyName below builds the expected file name from the guid. The first
  // problem found is the one reported.
  if (!IsGuidText(record.guid)) return L"隔离编号不正确";
  // The stored folder is history (the user may have moved the quarantine
  // since); a stored name that is not the record's own copy is no record
  // the program wrote.
  if (!text::EqualsNoCase(NamePart(record.QuarantineFile), CopyName(record)))
    return L"隔离文件名与隔离编号不符";
  if (!record.StreamName.empty() && !basNTFSStream::IsPlainStreamName(record.StreamName))
    return L"数据流名称不正确";
  return {};
}

}  // namespace

std::wstring QuarantineCopyPath(const QuarantineRecord& record) {
  // The path is built, not looked up on disk, so callers still have to check that the file is
  // there.
  return GetQuarantineFolder() + CopyName(record);
}

bool CheckQuarantineRecord(const QuarantineRecord& record, std::wstring& refusal) {
  const std::wstring problem = RecordProblem(record);
  // refusal is left as it was for a good record and is written only together with a false result.
  if (problem.empty()) return true;
  refusal = std::wstring(kRecordRefused) + problem;
  errors::SetError(errors::kInvalidCall, refusal);
  basCoreEngine::WriteErrorLog(L"(Quarantines.Record)Id=" + record.guid + L",File=" +
                                   record.QuarantineFile + L",Stream=" + record.StreamName,
                               true);
  return false;
}

// The comparison is case-sensitive and the first match wins. The position holds only until the
// list changes, so look it up again after an add or a removal.
int32_t FindQuarantine(const std::wstring& id) {
  const auto& items = Quarantines().Items;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].guid == id) return static_cast<int32_t>(i);
  return -1;
}

std::wstring GetQuarantinedPath(const std::wstring& id) {
  int32_t at = FindQuarantine(id);
  return at < 0 ? std::wstring() : QuarantineCopyPath(Quarantines().Items[static_cast<size_t>(at)]);
}

QuarantineRecord GetQuarantineRecord(const std::wstring& id) {
  int32_t at = FindQuarantine(id);
  if (at < 0) {
    // A fresh record starts with kind 6, so the kind is set to 0 to let a caller tell an unknown
    // identifier from a real record.
    QuarantineRecord empty;
    empty.QuarantineKind = 0;
    return empty;
  }
  return Quarantines().Items[static_cast<size_t>(at)];
}

namespace {
// Number of SaveBatch objects alive; while it is above 0, RemoveQuarantine may put off its save.
int g_batch_depth = 0;
// Removals done in memory but not yet written. SaveQuarantines sets it back to 0, whoever calls
// it.
int g_unsaved_removals = 0;
}  // namespace

SaveBatch::SaveBatch() { ++g_batch_depth; }

SaveBatch::~SaveBatch() {
  // Inner batches leave the save to the outermost one, and nothing is written when no removal is
  // waiting. Of 250 removals, the 100th and 200th save on their own and the last 50 are saved
  // here.
  if (--g_batch_depth == 0 && g_unsaved_removals > 0) SaveQuarantines();
}

bool RemoveQuarantine(const std::wstring& id) {
  int32_t at = FindQuarantine(id);
  // An unknown identifier counts as removed, and nothing is saved for it.
  if (at < 0) return true;
  basUserStore::RemoveStoreItemAt(Quarantines(), at);
  // Outside a batch the counter is not touched, because the depth is tested first. Inside one,
  // true for a removal below the limit means only that the record left memory; its save is still
  // to come.
  if (g_batch_depth > 0 && ++g_unsaved_removals < kBatchSaveEvery) return true;
  return SaveQuarantines();
}

namespace {

// Whether two files hold the same bytes.
bool SameBytes(const std::wstring& a, const std::wstring& b) {
  os::ReadOnlyFile fa(a), fb(b);
  // A file that cannot be opened counts as different. With the sizes known to be equal, the loop
  // needs only the first file's size as its end.
  if (!fa.IsOpen() || !fb.IsOpen() || fa.Size() != fb.Size()) return false;
  std::vector<uint8_t> ba(cFileFuncs::kCopyChunkSize), bb(cFileFuncs::kCopyChunkSize);
  for (uint64_t at = 0; at < fa.Size();) {
    const size_t n = fa.ReadAt(at, ba.data(), ba.size());
    // A short read from the first file is fine, since the position moves on by n, and the second
    // must then deliver exactly n bytes. A read of 0 bytes would never advance, so it counts as a
    // difference.
    if (n == 0 || fb.ReadAt(at, bb.data(), n) != n ||
        !std::equal(ba.begin(), ba.begin() + n, bb.begin()))
      return false;
    at += n;
  }
  return true;
}

// The file and each of its named streams hold the same bytes in both places.
bool SameCopy(const std::wstring& from, const std::wstring& to) {
  if (!SameBytes(from, to)) return false;
  const std::vector<cNTFSStreamData> streams = basNTFSStream::EnumStreams(from);
  // With equal counts, finding each source stream in the target by name also shows that the target
  // has no extra ones.
  if (basNTFSStream::EnumStreams(to).size() != streams.size()) return false;
  for (const cNTFSStreamData& s : streams) {
    basNTFSStream::Bytes x, y;
    if (!basNTFSStream::ReadStreamData(from + s.strName, x) ||
        !basNTFSStream::ReadStreamData(to + s.strName, y) || x != y)
      return false;
  }
  return true;
}

}  // namespace

bool MoveQuarantineFolder(const std::wstring& from_folder, const std::wstring& to_folder,
                          const std::function<bool()>& switch_folder, std::wstring& failure) {
  const std::wstring from = WithBackslash(from_folder), to = WithBackslash(to_folder);
  failure.clear();
  // The same folder in another letter case has nothing to copy, and going on would find each old
  // copy as its own new one and delete it at the end. Only the setting is saved.
  if (text::EqualsNoCase(from, to)) {
    if (switch_folder()) return true;
    failure = L"隔离目录设置无法保存";
    return false;
  }
  auto& items = Quarantines().Items;
  struct Moved {
    // Index into the shared list, used again after the switch, so switch_folder must not add,
    // remove or reorder records.
    size_t at;
    std::wstring old_copy, new_copy;
    bool written;  // made by this move (an identical copy found there is not)
  };
  std::vector<Moved> moved;
  // Leaves alone the files that were already in the new folder, since this move did not make them.
  auto take_back = [&] {
    for (const Moved& m : moved)
      if (m.written) os::RemoveFile(m.new_copy);
  };
  try {
    os::MakeFolders(to);
    for (size_t i = 0; i < items.size(); ++i) {
      const QuarantineRecord& r = items[i];
      // Only the program's own records name a copy worth carrying; a copy
      // not in the old folder has nothing to move (its record says so).
      if (!RecordProblem(r).empty()) continue;
      const std::wstring old_copy = from + CopyName(r), new_copy = to + CopyName(r);
      if (!os::FileExists(old_copy)) continue;
      bool written = false;
      // A file already there is not overwritten; the comparison below decides whether it is the
      // same copy. A move repeated after the old copies were kept can therefore succeed.
      if (!os::FileExists(new_copy)) {
        written = FileFuncs().CopyFileToFile(old_copy, new_copy, true);
        if (written) FileFuncs().CopyNTFSStreams(old_copy, new_copy);
        basHeldFiles::CopySecurity(old_copy, new_copy);
      }
      // Noted before the comparison, so take_back also removes a new copy that fails it. A copy
      // that was never written fails there too, because SameBytes cannot open the target.
      moved.push_back({i, old_copy, new_copy, written});
      if (!SameCopy(old_copy, new_copy)) {
        failure = L"隔离文件无法复制到新的隔离目录：" + new_copy;
        take_back();
        basCoreEngine::WriteErrorLog(L"(Quarantines.Move)" + failure, true);
        return false;
      }
    }
    // Old copies are still untouched at this point, so a refused switch costs only the new ones.
    if (!switch_folder()) {
      failure = L"隔离目录设置无法保存";
      take_back();
      basCoreEngine::WriteErrorLog(L"(Quarantines.Move)" + failure, true);
      return false;
    }
  } catch (...) {
    errors::SetErrorFromCurrentException();
    failure = L"隔离文件无法移动：" + errors::Current().description;
    take_back();
    basCoreEngine::WriteErrorLog(L"(Quarantines.Move)From=" + from + L",To=" + to, true);
    return false;
  }
  // Every copy is in the new folder and the program looks there now: the
  // records name their new copies, and the old copies go only once the list
  // saying so is saved (otherwise both stay; either is found by its name).
  if (moved.empty()) return true;
  for (const Moved& m : moved) items[m.at].QuarantineFile = m.new_copy;
  // The move still counts as done when this save fails. The folder has been switched, and a record
  // with the old path passes RecordProblem, which compares just the file name.
  if (!SaveQuarantines()) return true;
  // An old copy that cannot be deleted is logged and stays behind without failing the move.
  for (const Moved& m : moved)
    if (!os::RemoveFile(m.old_copy))
      basCoreEngine::WriteErrorLog(L"(Quarantines.Move)Kept=" + m.old_copy, true);
  return true;
}

double DateFromText(const std::wstring& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  wchar_t sep1 = 0, sep2 = 0;
  int n =
      std::swscanf(text.c_str(), L"%d%lc%d%lc%d %d:%d:%d", &y, &sep1, &mo, &sep2, &d, &h, &mi, &s);
  // A date alone fills 5 items and a full time makes it 8. "2012-3-4" gives 5 and midnight;
  // "2012-3-4 9:05" gives 7, so its incomplete time is dropped as well. "2012-3/4" mixes
  // separators and gives 0.
  if (n < 5 || sep1 != sep2 || (sep1 != L'-' && sep1 != L'/')) return 0;
  if (n < 8) h = mi = s = 0;
  return oledate::FromParts(y, mo, d, h, mi, s).value_or(0);
}

void LoadQuarantines() {
  auto& store = Quarantines();
  const std::wstring path = GetQuarantineListPath();
  const std::wstring old_path = GetOldQuarantineListPath();
  // The old list is taken over only while no new one exists, so it cannot replace newer records at
  // a later start.
  if (!os::FileExists(path) && os::FileExists(old_path)) {
    basUserStore::StoreFileRecord<OldQuarantineRecord> old;
    if (basUserStore::LoadStoreFile(old_path, old, kLoadTag) ==
        basUserStore::LoadOutcome::kLoaded) {
      store.Items.clear();
      basStoreEnvironment::SystemFolders f = basStoreEnvironment::CurrentSystemFolders();
      for (const OldQuarantineRecord& o : old.Items) {
        QuarantineRecord r;
        r.guid = o.guid;
        r.SourcePath = o.SourcePath;
        r.QuarantineFile = o.QuarantineFile;
        // The old list kept the time as text; one that DateFromText cannot read becomes 0.
        r.QuarantineTime = DateFromText(o.QuarantineTime);
        r.ThreatName = o.ThreatName;
        r.OldListText = o.OldListText;
        r.ThreatIndex = o.ThreatIndex;
        r.QuarantineKind = o.QuarantineKind;
        r.DisplayPath = o.SourcePath;
        // The old record has no type field, so the type is worked out from the threat's name and
        // index.
        r.ThreatType = basCoreEngine::GetThreatTypeCode(o.ThreatName, o.ThreatIndex);
        r.FileType = 2;
        // The source left its place when it was quarantined, so size and times are taken from the
        // copy instead.
        r.FileSize = FileFuncs().GetFileSize(o.QuarantineFile);
        r.ScanMethod = 0;
        r.StatusBefore = 6;
        r.User = f.UserName;
        r.Computer = f.ComputerName;
        basHeldFiles::FileTimes times;
        basHeldFiles::ReadFileTimes(o.QuarantineFile, times);
        r.CreationTime = times.Modification;
        r.ModifyTime = times.Modification;
        r.LastAccessTime = Now();
        store.Items.push_back(std::move(r));
      }
      // The old list goes only once its records are safely in the new one.
      if (SaveQuarantines()) os::RemoveFile(old_path);
    }
  }
  // Records just taken over go through here too: the list saved above is read back, so memory ends
  // up with what the disk holds.
  const basUserStore::LoadOutcome outcome = basUserStore::LoadStoreFile(path, store, kLoadTag);
  // Every outcome but kLoaded leaves an empty list, with no records remaining from before the
  // call.
  if (outcome != basUserStore::LoadOutcome::kLoaded) store.Items.clear();
  // Only the two broken outcomes are followed by a search for copies without a record; the flag
  // tells the log whether the list was set aside or left in place.
  if (outcome == basUserStore::LoadOutcome::kBrokenKept ||
      outcome == basUserStore::LoadOutcome::kBrokenInPlace)
    LogUnlistedQuarantineFiles(path, outcome == basUserStore::LoadOutcome::kBrokenKept);
}

bool SaveQuarantines() {
  // Each save writes the whole list, so waiting removals go with it and the batch count starts
  // again.
  g_unsaved_removals = 0;
  auto& store = Quarantines();
  store.Title = kTitle;
  store.Version = kVersion;
  if (store.SavedTime.empty()) store.SavedTime = basUserStore::NowText();
  // Has to come before the write, so that records still on disk are merged into the store that is
  // about to replace them.
  ReadBackUnreadList();
  return basUserStore::SaveStoreFile(GetQuarantineListPath(), store, kSaveTag);
}

}  // namespace basQuarantines

// The delete-at-restart list "KorvantaPendingRebootList.dat": threat files that
// resisted removal, handed to Windows for deletion at every exit.
//
// Only the very file that was listed is ever handed over: each entry keeps
// what tells that file from another made later at its path (its size, write
// time and file number, in the record's reserved text, which older lists
// leave empty), and an entry leaves the list once its restart has happened.
// So a program the user puts where a deleted threat stood is never deleted
// at some later restart.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "actions/user_store.h"
#include "foundation/file_ops.h"
#include "foundation/record_codec.h"

struct PendingRebootRecord {
  std::wstring Path;
  // The listed file's stamp (basPendingRebootFiles::StampText); empty in older lists.
  std::wstring ReservedText;
  int32_t Done = 0;  // entries other than 0 are never processed
};

template <>
struct basUserStore::StoreItemCodec<PendingRebootRecord> {
  static constexpr uint64_t kMinSize = 2 + 2 + 4;
  static void Write(RecordWriter& w, const PendingRebootRecord& r) {
    w.Text(r.Path);
    w.Text(r.ReservedText);
    w.Int32(r.Done);
  }
  static PendingRebootRecord Read(RecordReader& r) {
    PendingRebootRecord p;
    p.Path = r.Text();
    p.ReservedText = r.Text();
    p.Done = r.Int32();
    return p;
  }
};

namespace basPendingRebootFiles {

inline constexpr wchar_t kTitle[] = L"Korvanta Pending Reboot List DB";
inline constexpr wchar_t kVersion[] = L"3.0";

basUserStore::StoreFileRecord<PendingRebootRecord>& PendingRebootFiles();
// Empties the list in memory (tests, a new start).
void ResetPendingRebootFiles();
std::wstring GetPendingRebootFilePath();
void LoadPendingRebootFiles();
bool SavePendingRebootFiles();

// 0-based position of the entry whose path equals the given one ignoring case; -1.
int32_t FindPendingRebootFile(const std::wstring& path);
// False when the path is listed already; otherwise appends (with the stamp of
// the file now at the path), logs and saves.
bool AddPendingRebootFile(const std::wstring& path, int32_t done = 0);
// Removes the entry of the path (if any) and saves.
void RemovePendingRebootFile(const std::wstring& path);
// A path the user keeps after all (restored, trusted, discarded from the
// threat list): its entry leaves the list, and every deletion of it at the
// next Windows start is taken back from the system's restart operations,
// whoever asked for it (listed here or not). True only when no such deletion
// is left there (read back); false when one stays.
bool ForgetPendingRebootFile(const std::wstring& path);

// At start-up, after the load: an entry whose restart has happened leaves the
// list (its file is gone, or the system's restart operations no longer hold
// its deletion), and so does one whose path holds another file than the one
// listed, whose deletion is taken back from the system. An older entry
// without a stamp still on the system's list takes the stamp of the file the
// system will delete.
void ForgetRestartedPendingRebootFiles();

// At exit (schedule_only set): every entry whose listed file is still there is
// scheduled for deletion at the next Windows start; entries whose file is gone
// leave the list, and so do those whose path now holds another file (or a
// file the entry cannot tell), whose deletion at the restart is taken back.
// With schedule_only clear each listed file is deleted at once where it can
// be, and scheduled otherwise.
void ProcessPendingRebootFiles(bool schedule_only);

// The reserved text of an entry for a file's stamp, and the stamp read back
// from such a text (nullopt for an empty or foreign text).
std::wstring StampText(const file_ops::FileStamp& stamp);
std::optional<file_ops::FileStamp> StampOfText(std::wstring_view text);

}  // namespace basPendingRebootFiles

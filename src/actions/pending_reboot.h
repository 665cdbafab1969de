// The delete-at-restart list "KorvantaPendingRebootList.dat": threat files that
// resisted removal, handed to Windows for deletion at every exit.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "actions/user_store.h"
#include "foundation/record_codec.h"

struct PendingRebootRecord {
  std::wstring Path;
  std::wstring ReservedText;  // always empty
  int32_t Done = 0;           // entries other than 0 are never processed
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
// False when the path is listed already; otherwise appends, logs and saves.
bool AddPendingRebootFile(const std::wstring& path, int32_t done = 0);
// Removes the entry of the path (if any) and saves.
void RemovePendingRebootFile(const std::wstring& path);
// A path the user keeps after all (restored, trusted, discarded from the
// threat list): its entry leaves the list, and every deletion of it at the
// next Windows start is taken back from the system's restart operations,
// whoever asked for it (listed here or not). True only when no such deletion
// is left there (read back); false when one stays.
bool ForgetPendingRebootFile(const std::wstring& path);
// Tests replace the system step (an empty function restores the platform's).
void SetCancelRestartDeleteStep(std::function<bool(const std::wstring&)> step);

// At exit (schedule_only set): every entry whose file is still there is
// scheduled for deletion at the next Windows start; entries whose file is gone
// leave the list. With schedule_only clear each file is deleted at once where
// it can be, and scheduled otherwise.
void ProcessPendingRebootFiles(bool schedule_only);

}  // namespace basPendingRebootFiles

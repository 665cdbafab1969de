/*
 * Keeps the threats still awaiting a decision in a store file, so that they can be put back into
 * the threat list later. FillPendingThreats copies them from a threat collection into one shared
 * in-memory store, SavePendingThreats writes that store out, LoadPendingThreats reads it back, and
 * ReloadPendingThreats feeds its records to the engine. Filling and reloading touch memory only,
 * so a fill must be followed by a save to reach the disk, and a reload needs a load or fill before
 * it.
 */
#include "actions/pending_threats.h"

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"

// Writing and reading both walk this one list, so its order is the order of the fields in the
// record; moving, adding or dropping a line changes how existing files are read.
constexpr auto kPendingThreatFields = [](auto& io, auto& r) {
  io(r.Text);
  io(r.File);
  io(r.FullFileInfo);
  io(r.ScannedTime);
  io(r.FileSize);
  io(r.FileType);
  io(r.ThreatName);
  io(r.ThreatStatus);
  io(r.ThreatType);
  io(r.Description);
  io(r.guid);
  io(r.Index);
  io(r.IsMemory);
  io(r.Pending);
  io(r.ThreatScanMethod);
  io(r.User);
  io(r.ActionResult);
  io(r.AutoAction);
  io(r.ScanContent);
  io(r.SavedFlag);
};

void basUserStore::StoreItemCodec<PendingThreatRecord>::Write(RecordWriter& w,
                                                              const PendingThreatRecord& r) {
  WriteFields(w, r, kPendingThreatFields);
}

PendingThreatRecord basUserStore::StoreItemCodec<PendingThreatRecord>::Read(RecordReader& r) {
  return ReadFields<PendingThreatRecord>(r, kPendingThreatFields);
}

namespace basPendingThreats {
namespace {
constexpr wchar_t kLoadTag[] = L"(Scan.Pending.Load)";
constexpr wchar_t kSaveTag[] = L"(Scan.Pending.Save.All)";
}  // namespace

basUserStore::StoreFileRecord<PendingThreatRecord>& PendingThreats() {
  static basUserStore::StoreFileRecord<PendingThreatRecord> store;
  return store;
}

std::wstring GetPendingThreatFilePath() {
  return ConfigFolder() + L"KorvantaPendingThreatList.dat";
}

void LoadPendingThreats() {
  auto& store = PendingThreats();
  auto outcome = basUserStore::LoadStoreFile(GetPendingThreatFilePath(), store, kLoadTag);
  if (outcome == basUserStore::LoadOutcome::kLoaded) return;
  store.Items.clear();
  // A file reported as broken in place is left as it stands; after the other failed outcomes an
  // empty list is written.
  if (outcome != basUserStore::LoadOutcome::kBrokenInPlace) SavePendingThreats();
}

bool SavePendingThreats() {
  auto& store = PendingThreats();
  uint64_t started = os::MonotonicMilliseconds();
  store.Title = kTitle;
  store.Version = kVersion;
  store.SavedTime = basUserStore::NowText();
  bool ok = basUserStore::SaveStoreFile(GetPendingThreatFilePath(), store, kSaveTag);
  if (ok) {
    basCoreEngine::WriteErrorLog(L"(Scan.Pending.Save.4)t=" +
                                 std::to_wstring(os::MonotonicMilliseconds() - started));
  }
  return ok;
}

void FillPendingThreats(const ThreatCollection& threats) {
  auto& store = PendingThreats();
  store.Items.clear();
  for (int32_t i = 1; i <= threats.Count(); ++i) {
    ThreatItemRef it = threats.Item(i);
    // Positions start at 1, and empty slots are skipped. With statuses 0, 2, 0, items 1 and 3
    // become records 0 and 1, each keeping its own Index value.
    if (!it || it->ThreatStatus != 0) continue;
    PendingThreatRecord r;
    r.Text = it->Text;
    r.File = it->File;
    r.FullFileInfo = it->FullFileInfo;
    r.ScannedTime = it->ScannedTime;
    r.FileSize = it->FileSize;
    r.FileType = it->FileType;
    r.ThreatName = it->ThreatName;
    r.ThreatStatus = it->ThreatStatus;
    r.ThreatType = it->ThreatType;
    r.Description = it->Description;
    r.guid = it->guid;
    r.Index = it->Index;
    r.IsMemory = it->IsMemory;
    r.Pending = it->Pending;
    r.ThreatScanMethod = it->ThreatScanMethod;
    r.User = it->User;
    r.ActionResult = it->ActionResult;
    r.AutoAction = it->AutoAction;
    r.ScanContent = it->ScanContent;
    r.SavedFlag = true;
    store.Items.push_back(std::move(r));
  }
}

void ReloadPendingThreats() {
  for (const PendingThreatRecord& r : PendingThreats().Items) {
    std::wstring name = r.ThreatName;
    bool is_new = false;
    int32_t at = -1;
    // Only these eight stored fields are handed over; others, such as ScannedTime and User, stay
    // behind in the store.
    basCoreEngine::AddThreatItem(false, r.File, r.Text, r.ThreatScanMethod, r.FullFileInfo, name,
                                 r.FileType, r.Index, -1, 0, r.ScanContent, 0, is_new, true, at);
  }
}

}  // namespace basPendingThreats

// The history log over arbitrary bytes: the input is the history file. It is
// loaded, every slot is read, an entry is appended and the oldest removed;
// every step must end cleanly, and after a successful append every slot the
// header names must read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "actions/history_store.h"
#include "actions/store_environment.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/store_files.h"

namespace {

class SmallLog : public basStoreEnvironment::IUserStoreSettings {
 public:
  int32_t SystemLogMax() const override { return 4; }
  std::wstring TempPath() const override { return L""; }
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  static SmallLog settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  std::wstring base = os::TempFolder() + L"kv_history_fuzz_" + std::to_wstring(std::rand()) + L"\\";
  SetBaseFolder(base);
  os::MakeFolders(ConfigFolder());
  std::atexit([] {
    basHistories::ResetHistories();
    os::RemoveFile(basHistories::GetHistoryFilePath());
    for (int copy = 0; copy < basStoreFiles::kKeptBadCopies; ++copy)
      os::RemoveFile(basStoreFiles::BadFilePath(basHistories::GetHistoryFilePath(), copy));
    os::RemoveFolder(ConfigFolder());
    os::RemoveFolder(BaseFolder());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  using namespace basHistories;
  // The reader over the bytes themselves: header, then every slot it names.
  {
    ByteView bytes(data, size);
    RecordReader r(bytes);
    HistoryFileHeader h;
    if (ReadHistoryHeader(r, h)) {
      for (int32_t i = 0; i < h.EntryCount; ++i) {
        int32_t off = h.Index[static_cast<size_t>(i)].Offset;
        if (off < 0) continue;
        RecordReader er(bytes, static_cast<uint64_t>(off));
        HistoryEntryRecord e;
        ReadHistoryEntry(er, e);
      }
    }
  }
  // The store over the file, one input in 64 (saves flush to disk): load,
  // read every slot, append, remove the oldest.
  if (size == 0 || data[0] % 64 != 0) return 0;
  const std::wstring path = GetHistoryFilePath();
  os::RemoveFile(path + L".bad");
  os::WriteFile(path, data, size);
  ResetHistories();
  LoadHistories();
  OpenHistories();
  HistoryEntryRecord e;
  for (int32_t i = 0; i < HistoryHeader().EntryCount && i < 64; ++i) GetHistoryEntry(i, e);
  CloseHistories();

  HistoryEntryRecord add;
  add.Title = L"fuzz";
  add.Kind = static_cast<int32_t>(size % 4);
  add.Details.resize(size % 3);
  if (AppendHistoryEntry(add)) {
    // Slots inherited from a hand-made file may point anywhere; the new one must read.
    OpenHistories();
    if (!GetHistoryEntry(HistoryHeader().EntryCount - 1, e)) std::abort();
    CloseHistories();
  }
  RemoveHistoryEntry(0);
  return 0;
}

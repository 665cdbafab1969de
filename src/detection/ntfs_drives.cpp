/*
 * Tells whether a path lies on a fixed drive that supports named streams, using a table with one
 * entry per drive root. A build asks the probe for the roots and stores 1 or 0 for each. Look-ups
 * read that table, and a root missing from it triggers a forced rebuild. Table, built flag and
 * probe are shared state under one lock, which the public functions that use them take.
 */
#include "detection/ntfs_drives.h"

#include <map>
#include <mutex>
#include <optional>

#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/ntfs_stream.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {
namespace {

class DiskDriveProbe : public NTFSDriveProbe {
 public:
  explicit DiskDriveProbe(disk::IDiskPlatform& platform) : disk_(platform) {}
  std::vector<std::wstring> GetDiskDrives() override { return disk_.GetDiskDrives(); }
  int32_t GetDriveTypeEx(const std::wstring& root) override {
    return static_cast<int32_t>(disk_.GetDriveTypeEx(root));
  }
  bool SupportsNamedStreams(const std::wstring& root) override {
    return basNTFSStream::SupportsNamedStreams(root);
  }

 private:
  cDisk disk_;
};

// Keys are the roots upper-cased, so "c:\" finds "C:\".
using DriveTable = std::map<std::wstring, int16_t>;

// Stream scans on several threads (the headless scan's workers) read the
// table while a look-up that misses rebuilds it.
std::mutex g_lock;
std::optional<DriveTable> g_drives;  // no table until the first build
bool g_built = false;
std::unique_ptr<NTFSDriveProbe> g_probe;

NTFSDriveProbe& Probe() {
  if (!g_probe) g_probe = MakeSystemDriveProbe();
  return *g_probe;
}

// The caller must hold g_lock; it cannot be taken again here because std::mutex is not recursive.
void BuildLocked(bool force) {
  if (g_built && !force) return;
  // The table is replaced whole; a failed build leaves the entries made so far.
  g_drives.emplace();
  try {
    NTFSDriveProbe& probe = Probe();
    for (const std::wstring& root : probe.GetDiskDrives()) {
      int16_t value = 0;
      // The stream test runs only for fixed drives; other types keep 0 without being asked.
      if (probe.GetDriveTypeEx(root) == kDriveTypeFixed && probe.SupportsNamedStreams(root))
        value = 1;
      (*g_drives)[text::Upper(root)] = value;
    }
    // Reached only after the whole list was probed, so when a first build fails, the next unforced
    // call tries again.
    g_built = true;
  } catch (...) {
    LogCaught(L"(NTFS.Init)");
  }
}

}  // namespace

std::unique_ptr<NTFSDriveProbe> MakeDiskDriveProbe(disk::IDiskPlatform& platform) {
  return std::make_unique<DiskDriveProbe>(platform);
}

std::unique_ptr<NTFSDriveProbe> MakeSystemDriveProbe() {
  return MakeDiskDriveProbe(disk::DefaultDiskPlatform());
}

void SetNTFSDriveProbe(std::unique_ptr<NTFSDriveProbe> probe) {
  std::lock_guard<std::mutex> hold(g_lock);
  // An existing table keeps its answers until the next build; a null probe makes that build create
  // the system one.
  g_probe = std::move(probe);
}

bool IsNTFSDriveTableBuilt() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_built;
}

void DropNTFSDriveTable() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_drives.reset();
  g_built = false;
}

void BuildNTFSDriveTable(bool force) {
  std::lock_guard<std::mutex> hold(g_lock);
  BuildLocked(force);
}

bool IsNTFSDrive(std::wstring_view path) {
  // "c:\a" goes on to the look-up as "C:\", while "c:" and "\\server\a" answer false without a log
  // entry or rebuild.
  if (path.size() < 3 || path.substr(1, 2) != L":\\") return false;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_drives) {
    auto it = g_drives->find(text::Upper(path.substr(0, 3)));
    if (it != g_drives->end()) return it->second != 0;
  }
  errors::SetError(errors::kInvalidCall,
                   L"drive not in the NTFS drive table: " + std::wstring(path.substr(0, 3)));
  WriteErrorLog(L"(NTFS.Check)");
  BuildLocked(true);
  // The rebuilt table serves later calls; this one answers false even if the drive was just added
  // with 1.
  return false;
}

}  // namespace basCoreEngine

// POSIX file systems have no named streams: the listings are empty and the
// content calls work on whole files.
#include "foundation/error_log.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"

namespace basNTFSStream {
namespace {

class PosixStreamPlatform : public IStreamPlatform {
 public:
  // A null query or reader makes QueryStreamNames and EnumStreams return empty lists before any
  // parsing.
  std::unique_ptr<IStreamInfoQuery> OpenStreamInfo(const std::wstring&) override { return nullptr; }
  std::unique_ptr<IBackupReader> OpenBackup(const std::wstring&) override { return nullptr; }
  std::optional<Bytes> ReadAll(const std::wstring& path) override {
    // A missing file answers nullopt, which ReadStreamHead reports as false. Limited reads use the
    // inherited ReadHead, which loads the whole file through this method and then cuts it.
    if (!os::FileExists(path)) return std::nullopt;
    return os::ReadFile(path);
  }
  bool WriteAll(const std::wstring& path, const Bytes& data, int32_t& error) override {
    if (os::WriteFile(path, data.data(), data.size())) return true;
    error = errors::kPathAccess;
    return false;
  }
  bool CanOpen(const std::wstring& path) override { return os::FileExists(path); }
  bool Remove(const std::wstring& path) override { return os::RemoveFile(path); }
  bool CreateNew(const std::wstring& path) override {
    // Anything already at the path is refused before WriteFile is reached, so its content stays.
    if (os::FileExists(path) || os::FolderExists(path)) return false;
    return os::WriteFile(path, "", 0);
  }
  // Without flags SupportsNamedStreams answers false, so CopyNTFSStreams copies nothing.
  std::optional<uint32_t> VolumeFlags(const std::wstring&) override { return std::nullopt; }
};

}  // namespace

IStreamPlatform& SystemPlatform() {
  static PosixStreamPlatform platform;
  return platform;
}

}  // namespace basNTFSStream

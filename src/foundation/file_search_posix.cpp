// The folder walk on POSIX, for the native build and its tests: directory
// entries by readdir, symbolic links to folders reported as reparse points.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/file_search.h"
#include "foundation/full_path.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace file_search {
namespace {

std::string HostPath(const std::wstring& path) { return os::NativePath(path); }

class PosixFolderEnumeration : public IFolderEnumeration {
 public:
  PosixFolderEnumeration(DIR* dir, std::string folder) : dir_(dir), folder_(std::move(folder)) {}
  ~PosixFolderEnumeration() override { closedir(dir_); }

  bool Next(FolderEntry& e) override {
    struct dirent* d = readdir(dir_);
    if (!d) return false;
    e = {};
    e.name = text::FromUtf8(d->d_name);
    std::string full = folder_ + d->d_name;
    struct stat link_st {
    }, st{};
    if (lstat(full.c_str(), &link_st) != 0) {
      // A name past the platform's path limit still tells its kind by the listing.
      e.is_folder = d->d_type == DT_DIR;
      return true;
    }
    bool link = S_ISLNK(link_st.st_mode);
    if (stat(full.c_str(), &st) != 0) st = link_st;
    e.is_folder = S_ISDIR(st.st_mode);
    e.is_reparse_point = link;
    e.size = e.is_folder ? 0 : static_cast<uint64_t>(st.st_size);
    // POSIX keeps no settable creation time; the change of content stands in.
    std::tm tm{};
    time_t t = st.st_mtime;
    if (localtime_r(&t, &tm))
      e.created = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     0};
    return true;
  }

 private:
  DIR* dir_;
  std::string folder_;
};

class PosixSearchPlatform : public ISearchPlatform {
 public:
  std::unique_ptr<IFolderEnumeration> OpenFolder(const std::wstring& folder,
                                                 std::wstring* failure) override {
    std::string host = HostPath(folder);
    DIR* d = opendir(host.c_str());
    if (!d) {
      // A folder that is not there (or is no folder) was not left out.
      if (failure && errno != ENOENT && errno != ENOTDIR)
        *failure = text::FromUtf8(strerror(errno));
      return nullptr;
    }
    return std::make_unique<PosixFolderEnumeration>(d, host);
  }
  std::vector<std::wstring> FixedDriveRoots() override { return {}; }
  os::LocalTime Today() override { return os::Now(); }
  void DoEvents() override {}
};

}  // namespace

std::optional<FileIdentity> IdentityOf(std::wstring_view path, uint32_t* names) {
  struct stat st {};
  if (stat(os::NativePath(path).c_str(), &st) != 0) return std::nullopt;
  if (names) *names = static_cast<uint32_t>(st.st_nlink);
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::wstring ResolvedPath(std::wstring_view path) {
  char* real = realpath(os::NativePath(path).c_str(), nullptr);
  if (!real) return {};
  const std::wstring out = os::FullPath(text::FromUtf8(real));
  free(real);
  return out;
}

ISearchPlatform& DefaultSearchPlatform() {
  static PosixSearchPlatform platform;
  return platform;
}

}  // namespace file_search

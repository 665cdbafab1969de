// A folder with little room: a size-limited tmpfs mounted on the host and
// reached under Wine through the drive that maps the host's root (Z:), so a
// write there meets a full disk as on a nearly full drive. Mounting takes
// the host's root; where the host refuses, mounted() is false (the test
// says so and skips).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace update_test {

class SmallFolder {
 public:
  explicit SmallFolder(uint64_t bytes)
      : host_(testing_support::HostScratchName("small")),
        path_(testing_support::FromHostPath(host_) + L"\\") {
    os::MakeFolders(path_);
    mounted_ = Shell("mount -t tmpfs -o size=" + std::to_string(bytes) + " korvanta-small '" +
                     host_ + "'");
  }
  ~SmallFolder() {
    if (mounted_) Shell("umount '" + host_ + "'");
    os::RemoveFolder(path_.substr(0, path_.size() - 1));
  }
  SmallFolder(const SmallFolder&) = delete;
  SmallFolder& operator=(const SmallFolder&) = delete;

  bool mounted() const { return mounted_; }
  // The folder, with its trailing backslash.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }
  // Bytes still free.
  uint64_t Free() const {
    ULARGE_INTEGER free{};
    GetDiskFreeSpaceExW(path_.c_str(), &free, nullptr, nullptr);
    return free.QuadPart;
  }
  // Fills the folder with a file until at most `left` bytes stay free.
  void FillLeaving(uint64_t left) const {
    const uint64_t free = Free();
    if (free <= left) return;
    const std::string filler(static_cast<size_t>(free - left), 'f');
    os::WriteFile(path_ + L"filler", filler.data(), filler.size());
  }

 private:
  // Runs a shell line on the host and waits for its exit code (a file the
  // line writes last); true when it was 0.
  bool Shell(const std::string& line) const {
    const std::string rc = host_ + ".rc";
    const std::wstring rc_file = testing_support::FromHostPath(rc);
    os::RemoveFile(rc_file);
    const std::string script = line + " >/dev/null 2>&1; echo $? > '" + rc + ".part'; mv '" + rc +
                               ".part' '" + rc + "'";
    if (!testing_support::StartHostProgram("/bin/sh", L"sh -c \"" + text::FromUtf8(script) + L"\"",
                                           true))
      return false;
    const uint64_t deadline = os::MonotonicMilliseconds() + 60000;
    while (!os::FileExists(rc_file) && os::MonotonicMilliseconds() < deadline)
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    const auto bytes = os::ReadFile(rc_file);
    os::RemoveFile(rc_file);
    return bytes && !bytes->empty() && (*bytes)[0] == '0';
  }

  std::string host_;
  std::wstring path_;
  bool mounted_ = false;
};

}  // namespace update_test

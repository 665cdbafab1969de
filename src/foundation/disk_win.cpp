
/*
 * Answers the drive queries with Win32 calls and hands the results on largely as the system gave
 * them. Names and lists may still hold NULs, which cDisk and the dos_devices functions cut or
 * split. Failures become false or an empty string, and output arguments are written only on
 * success. One shared object serves every caller of DefaultDiskPlatform.
 */
#include <windows.h>

#include "foundation/disk.h"

namespace disk {
namespace {

class WinDiskPlatform : public IDiskPlatform {
 public:
  std::wstring CurrentFolder() override {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring s(n, L'\0');
    DWORD got = GetCurrentDirectoryW(n, s.data());
    // The first call counts the terminator and a successful second one does not, so success means
    // got < n. If the folder grew longer in between, the result is empty.
    s.resize(got < n ? got : 0);
    return s;
  }

  bool HasExtendedFreeSpace() override {
    HMODULE k = GetModuleHandleW(L"kernel32.dll");
    // GetModuleHandleW adds no reference, so nothing is freed here; the LoadLibraryW path below
    // must release its own.
    if (k) return GetProcAddress(k, "GetDiskFreeSpaceExA") != nullptr;
    HMODULE loaded = LoadLibraryW(L"kernel32.dll");
    if (!loaded) return false;
    bool has = GetProcAddress(loaded, "GetDiskFreeSpaceExA") != nullptr;
    FreeLibrary(loaded);
    return has;
  }

  bool GetSpaceEx(const std::wstring& root, uint64_t& available, uint64_t& total,
                  uint64_t& free) override {
    ULARGE_INTEGER a{}, t{}, f{};
    if (!GetDiskFreeSpaceExW(root.c_str(), &a, &t, &f)) return false;
    available = a.QuadPart;
    total = t.QuadPart;
    free = f.QuadPart;
    return true;
  }

  bool GetSpace(const std::wstring& root, uint32_t& spc, uint32_t& bps, uint32_t& free_clusters,
                uint32_t& total_clusters) override {
    DWORD a = 0, b = 0, c = 0, d = 0;
    if (!GetDiskFreeSpaceW(root.c_str(), &a, &b, &c, &d)) return false;
    spc = a;
    bps = b;
    free_clusters = c;
    total_clusters = d;
    return true;
  }

  bool VolumeInformation(const std::wstring& root, size_t name_chars, VolumeInfo& out) override {
    std::wstring label(name_chars, L'\0'), fs(name_chars, L'\0');
    DWORD serial = 0, max_component = 0, flags = 0;
    if (!GetVolumeInformationW(root.c_str(), label.data(), static_cast<DWORD>(name_chars), &serial,
                               &max_component, &flags, fs.data(), static_cast<DWORD>(name_chars)))
      return false;
    // Moved at full length, with the NULs after the text; CutName in cDisk removes them.
    out.label = std::move(label);
    out.file_system = std::move(fs);
    out.serial = serial;
    out.max_component = max_component;
    out.flags = flags;
    return true;
  }

  bool WriteVolumeLabel(const std::wstring& root, const std::wstring& label) override {
    // A null label tells Windows to delete the volume's label.
    return SetVolumeLabelW(root.c_str(), label.empty() ? nullptr : label.c_str()) != 0;
  }

  std::wstring QueryDevice(const std::wstring& name) override {
    // Long SUBST targets do not fit a fixed buffer: grow until the answer fits.
    for (DWORD size = 260; size <= 65536; size *= 4) {
      std::wstring buf(size, L'\0');
      DWORD n = QueryDosDeviceW(name.c_str(), buf.data(), size);
      if (n > 0) {
        // n counts the NULs, and a name with several definitions returns them all, the current one
        // first.
        buf.resize(n);
        return buf;
      }
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return {};
  }

  bool DefineDevice(const std::wstring& name, const std::wstring& target) override {
    return DefineDosDeviceW(0, name.c_str(), target.c_str()) != 0;
  }

  bool RemoveDevice(const std::wstring& name) override {
    // Without a target, Windows removes the current definition and any earlier one takes effect
    // again.
    return DefineDosDeviceW(DDD_REMOVE_DEFINITION, name.c_str(), nullptr) != 0;
  }

  bool PathExists(const std::wstring& path) override {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool FolderExists(const std::wstring& path) override {
    DWORD a = GetFileAttributesW(path.c_str());
    // The invalid value has all bits set, so the directory test alone would accept a missing path.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::wstring LogicalDriveStrings() override {
    DWORD need = GetLogicalDriveStringsW(0, nullptr);
    if (need == 0) return {};
    std::wstring buf(need + 1, L'\0');
    DWORD n = GetLogicalDriveStringsW(need + 1, buf.data());
    // For two drives n is 8: "C:\", NUL, "D:\", NUL. A larger n than need means the list grew
    // between the calls, and the result is empty.
    buf.resize(n <= need ? n : 0);
    return buf;
  }

  uint32_t DriveType(const std::wstring& root) override { return GetDriveTypeW(root.c_str()); }
};

}  // namespace

IDiskPlatform& DefaultDiskPlatform() {
  // Built on first use and kept until the program ends, so cDisk can hold a reference to it.
  static WinDiskPlatform platform;
  return platform;
}

}  // namespace disk

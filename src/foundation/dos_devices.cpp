/*
 * Interprets the strings Windows keeps for drive letters, without calling the system. A stored
 * value may hold several targets separated by NULs, and the first is the one in force.
 * ParseDeviceTarget splits it at backslashes and picks the drive type from the leading parts. The
 * other functions extract the bare device name or a list of roots.
 */
#include "foundation/dos_devices.h"

#include "foundation/text_codec.h"

namespace dos_devices {
namespace {

std::vector<std::wstring> SplitAt(std::wstring_view s, wchar_t sep) {
  std::vector<std::wstring> parts;
  size_t pos = 0;
  for (size_t at; (at = s.find(sep, pos)) != std::wstring_view::npos; pos = at + 1)
    parts.emplace_back(s.substr(pos, at - pos));
  // The remainder is added even when empty, so there is at least one part and parts[0] is valid
  // for an empty target.
  parts.emplace_back(s.substr(pos));
  return parts;
}

// Parts from index first on, joined by "\"; empty when there are none.
std::wstring JoinFrom(const std::vector<std::wstring>& parts, size_t first) {
  std::wstring out;
  for (size_t i = first; i < parts.size(); ++i) {
    if (i > first) out += L'\\';
    out += parts[i];
  }
  return out;
}

// The text from its 1-based position on (empty when shorter).
std::wstring From(const std::wstring& s, size_t position) {
  // Position 15 of "HarddiskVolume3" gives "3"; "Harddisk0" is too short and gives nothing.
  return position - 1 < s.size() ? s.substr(position - 1) : std::wstring();
}

}  // namespace

std::wstring FirstTarget(std::wstring_view stored) {
  size_t nul = stored.find(L'\0');
  return std::wstring(nul == std::wstring_view::npos ? stored : stored.substr(0, nul));
}

DriveTableEntry ParseDeviceTarget(std::wstring_view stored) {
  std::wstring target = FirstTarget(stored);
  // A view into target, which must stay unchanged until the split.
  std::wstring_view rest = target;
  if (!rest.empty() && rest.front() == L'\\') rest.remove_prefix(1);
  std::vector<std::wstring> parts = SplitAt(rest, L'\\');
  const std::wstring first = text::Lower(parts[0]);
  DriveTableEntry e;
  if (first == L"device") {
    const std::wstring second = parts.size() > 1 ? parts[1] : std::wstring();
    const std::wstring kind = text::Lower(second);
    if (kind.starts_with(L"harddisk")) {
      e.type = kHardDiskPartition;
      e.path = L"硬盘分区 " + From(second, 15);
    } else if (kind.starts_with(L"floppy")) {
      e.type = kFloppy;
      e.path = L"软盘 " + From(second, 7);
    } else if (kind.starts_with(L"cdrom")) {
      e.type = kCdRom;
      e.path = L"CDROM " + From(second, 6);
    } else if (kind.starts_with(L"lanman")) {
      e.type = kNetworkDrive;
      // Parts 0 to 2 are the device, the redirector and its drive entry:
      // "\Device\LanmanRedirector\;X:0\server\share" gives "\\server\share".
      e.path = L"\\\\" + JoinFrom(parts, 3);
    } else {
      e.type = kOtherDevice;
      e.path = JoinFrom(parts, 2);
    }
  } else if (first == L"??") {
    e.type = kSubstDrive;
    e.substituted = true;
    e.path = JoinFrom(parts, 1);
  } else {
    e.type = kOtherDevice;
    e.path = JoinFrom(parts, 1);
  }
  return e;
}

std::wstring NtDeviceName(std::wstring_view stored) {
  // The length includes stored NULs, so a value of one or two characters counts as no device.
  if (stored.size() <= 2) return {};
  return FirstTarget(stored);
}

std::vector<std::wstring> SplitDriveStrings(std::wstring_view buffer) {
  size_t last = buffer.find_last_of(L'\\');
  if (last == std::wstring_view::npos) return {};
  std::vector<std::wstring> roots;
  // Anything after the last backslash is dropped, and doubled NULs give empty parts that are
  // skipped.
  for (auto& item : SplitAt(buffer.substr(0, last + 1), L'\0'))
    if (!item.empty()) roots.push_back(std::move(item));
  return roots;
}

}  // namespace dos_devices

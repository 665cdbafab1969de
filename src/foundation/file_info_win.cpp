/*
 * Reads a file's directory entry and shell data into cached fields, and writes times and
 * attributes back. SetFullPathName makes the path absolute and calls Refresh, which takes sizes
 * and times first, then corrects the path, then looks up short names and icon through that
 * corrected path. The setters write to the disk and refresh after success, so the cache shows what
 * the file system kept. They do nothing until a refresh has found the file.
 */
#include <windows.h>
// Headers that need windows.h before them.
#include <oleauto.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/file_info.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "foundation/text_helpers.h"

namespace {

std::wstring CutAtNul(const wchar_t* s, size_t max) { return std::wstring(s, wcsnlen(s, max)); }

// Whole seconds in local time, or 0 when a conversion fails. WriteTime runs the same conversion
// backwards, so the two must keep using a matching pair of local-time calls.
double ToDate(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME st;
  double date = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return 0;
  st.wMilliseconds = 0;
  if (!SystemTimeToVariantTime(&st, &date)) return 0;
  return date;
}

// The folder path with each part in the case the file system stores it.
std::wstring StoredCase(std::wstring path) {
  if (!path.empty() && path.back() == L'\\') {
    // A drive root keeps its backslash: "c:\" gives "C:\".
    if (path.size() >= 2 && path[path.size() - 2] == L':') return text::Upper(path);
    path.pop_back();
  }
  if (path.starts_with(L"\\\\")) {
    size_t first = path.find(L'\\', 2);
    if (first != std::wstring::npos && path.find(L'\\', first + 1) == std::wstring::npos)
      return path;  // a share root
  }
  size_t last = path.find_last_of(L'\\');
  if (last == std::wstring::npos) return text::Upper(path);
  WIN32_FIND_DATAW fd;
  win::FindHandle h(FindFirstFileW(path.c_str(), &fd));
  if (!h || !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return StoredCase(path.substr(0, last)) + L"\\" + CutAtNul(fd.cFileName, MAX_PATH);
}

}  // namespace

cFileInfo::~cFileInfo() { DestroyIcon(); }

void cFileInfo::DestroyIcon() {
  if (icon_) ::DestroyIcon(static_cast<HICON>(icon_));
  icon_ = nullptr;
}

void cFileInfo::SetFullPathName(const std::wstring& path) {
  wchar_t buf[MAX_PATH] = {};
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, buf, nullptr);
  // A failed or too long expansion keeps the former path and all its fields.
  if (n == 0 || n >= MAX_PATH) return;
  full_path_name_.assign(buf, n);
  Refresh();
}

void cFileInfo::Refresh() {
  WIN32_FIND_DATAW fd;
  {
    win::FindHandle h(FindFirstFileW(full_path_name_.c_str(), &fd));
    if (!h) {
      // The other fields keep the values of the last successful refresh.
      file_exists_ = false;
      return;
    }
  }
  file_size_high_ = static_cast<int32_t>(fd.nFileSizeHigh);
  attributes_ = static_cast<int32_t>(fd.dwFileAttributes);
  // The low half read as signed, made positive; the one value without a
  // positive counterpart stays at the largest.
  const int64_t low = static_cast<int32_t>(fd.nFileSizeLow);
  // A low half of 3,000,000,000 reads as -1,294,967,296 and is kept as 1,294,967,296; length_ has
  // the exact size.
  file_size_ = static_cast<int32_t>(std::min<int64_t>(std::llabs(low), INT32_MAX));
  length_ = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  file_exists_ = true;
  path_exists_ = true;
  creation_time_ = ToDate(fd.ftCreationTime);
  last_access_time_ = ToDate(fd.ftLastAccessTime);
  modify_time_ = ToDate(fd.ftLastWriteTime);

  file_name_ = CutAtNul(fd.cFileName, MAX_PATH);
  size_t slash = full_path_name_.find_last_of(L'\\');
  file_path_ = StoredCase(slash == std::wstring::npos ? full_path_name_
                                                      : full_path_name_.substr(0, slash + 1));
  if (file_path_.empty() || file_path_.back() != L'\\') file_path_ += L'\\';
  full_path_name_ = file_path_ + file_name_;
  size_t dot = file_name_.find_last_of(L'.');
  file_extension_ = dot == std::wstring::npos ? std::wstring() : file_name_.substr(dot + 1);
  if (simple_info_) return;

  std::wstring alternate = CutAtNul(fd.cAlternateFileName, 14);
  short_name_ = alternate.empty() ? text::Upper(file_name_) : alternate;
  wchar_t short_buf[MAX_PATH] = {};
  DWORD n = GetShortPathNameW(full_path_name_.c_str(), short_buf, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    short_path_name_.assign(short_buf, n);
    // Cuts the short name off the end: "C:\PROGRA~1\README.TXT" less 10 characters leaves
    // "C:\PROGRA~1\". The minimum stops the subtraction from wrapping below zero.
    short_path_ = short_path_name_.substr(
        0, short_path_name_.size() - std::min(short_name_.size(), short_path_name_.size()));
  }
  DWORD high = 0;
  DWORD low_compressed = GetCompressedFileSizeW(full_path_name_.c_str(), &high);
  compressed_file_size_ = static_cast<int32_t>(low_compressed);
  compressed_file_size_high_ = static_cast<int32_t>(high);

  // The shell hands over an icon the caller must destroy, so the former one goes first; info
  // starts zeroed, so a failed call leaves a null icon.
  DestroyIcon();
  SHFILEINFOW info{};
  SHGetFileInfoW(full_path_name_.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                 SHGFI_ICON | SHGFI_DISPLAYNAME | SHGFI_TYPENAME);
  icon_ = info.hIcon;
  display_name_ = CutAtNul(info.szDisplayName, MAX_PATH);
  type_name_ = CutAtNul(info.szTypeName, 80);
  if (basHelper2::TrimBlanks(type_name_).empty()) type_name_ = basHelper2::TrimBlanks(text::Upper(file_extension_) + L" File");
}

// Converts the local date to UTC, sets the one chosen time and reads everything again. The
// backup-semantics flag lets the open work on folders too.
void cFileInfo::WriteTime(Which which, double date) {
  if (!file_exists_) return;
  SYSTEMTIME st{};
  FILETIME local, utc;
  if (!VariantTimeToSystemTime(date, &st)) return;
  st.wMilliseconds = 0;
  if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) return;
  // Attribute-write access is enough for times and also works on read-only files.
  win::FileHandle h(CreateFileW(full_path_name_.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return;
  // A null pointer leaves that time as it is on disk.
  BOOL ok = SetFileTime(h.get(), which == Which::kCreation ? &utc : nullptr,
                        which == Which::kAccess ? &utc : nullptr,
                        which == Which::kWrite ? &utc : nullptr);
  h.reset();
  if (ok) Refresh();
}

void cFileInfo::SetCreationTime(double date) { WriteTime(Which::kCreation, date); }
void cFileInfo::SetLastAccessTime(double date) { WriteTime(Which::kAccess, date); }
void cFileInfo::SetModifyTime(double date) { WriteTime(Which::kWrite, date); }

void cFileInfo::SetAttributes(int32_t bits) {
  if (bits == attributes_ || !file_exists_) return;
  if (SetFileAttributesW(full_path_name_.c_str(), static_cast<DWORD>(bits))) Refresh();
}

// Empty for a date outside the range the conversion accepts.
std::wstring cFileInfo::FormatFileDate(double date) {
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(date, &st)) return {};
  wchar_t d[128] = {}, t[128] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, d, 128);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, t, 128);
  return std::wstring(d) + L" " + t;
}

/*
 * Splits and joins paths as text, tests for files and folders, and reads, saves, copies, moves,
 * wipes and deletes files on top of the os and file_ops calls. Copies and extracts end in
 * ExtractFileToFileEx, which moves the bytes through CopyRange; plain deletes and the last step of
 * a wipe end in DeleteFile. Existence checks go through DoesFileExist, which is false for a
 * folder. Failures come back as false, an empty text or a FileOperationResult, and only a few
 * places also write to the error log.
 */
#include "foundation/file_funcs.h"

#include <algorithm>
#include <limits>

#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/program_file.h"
#include "foundation/text_codec.h"

namespace {

// Upper bound of the buffer for a copy or a wipe pass; smaller jobs allocate only their own size.
constexpr size_t kChunk = static_cast<size_t>(cFileFuncs::kCopyChunkSize);

// Gives the whole text when there is no backslash and an empty text when the path ends in one.
std::wstring AfterLastBackslash(std::wstring_view path) {
  size_t p = path.rfind(L'\\');
  return std::wstring(p == std::wstring_view::npos ? path : path.substr(p + 1));
}

// An empty text counts as blank too, so callers that test this first may use back() afterwards.
bool IsBlank(std::wstring_view s) {
  return std::all_of(s.begin(), s.end(), [](wchar_t c) { return c == L' '; });
}

// Small generator for the overwriting passes; any byte source serves.
uint8_t NextRandomByte(uint32_t& state) {
  // The state must not be 0: shifts and XORs would keep it 0 for good. DODFileDelete starts it at
  // 16.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return static_cast<uint8_t>(state >> 24);
}

// Copies count bytes from source (0-based offset) to an open writer in chunks.
template <typename Writer>
bool CopyRange(const os::ReadOnlyFile& source, uint64_t offset, uint64_t count, Writer& out) {
  // A count of 0 skips the loop and succeeds, so an empty source copies as an empty range.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(count, kChunk)));
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, kChunk));
    // A short read fails the copy, for example when the source has become shorter since its size
    // was taken.
    if (source.ReadAt(offset, buf.data(), n) != n) return false;
    if (!out.Write(buf.data(), n)) return false;
    offset += n;
    count -= n;
  }
  return true;
}

}  // namespace

void cFileFuncs::SetCurrentPath(std::wstring_view folder) { file_ops::SetCurrentFolder(folder); }

bool cFileFuncs::RemovePath(std::wstring_view folder) {
  return !folder.empty() && os::RemoveFolder(folder);
}

bool cFileFuncs::MakePath(std::wstring_view folder) {
  // Without this test GetFixPath would turn an empty name into "\", the root of the current drive.
  if (IsBlank(folder)) return false;
  return os::MakeFolders(GetFixPath(folder));
}

// 0 stands for a missing file, an unreadable size and an empty file alike. Larger sizes stop at
// the 32-bit limit: a 3 GB file gives 2147483647.
int32_t cFileFuncs::GetFileSize(std::wstring_view file) {
  if (!DoesFileExist(file)) return 0;
  auto size = os::FileSize(file);
  if (!size) return 0;
  return static_cast<int32_t>(
      std::min<uint64_t>(*size, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}

// Falls back to the present time when the file or its time can't be read, so the result doesn't
// tell a caller whether the file exists.
std::wstring cFileFuncs::GetFileDateTime(std::wstring_view file) {
  if (DoesFileExist(file)) {
    if (auto t = file_ops::LastWriteLocalTime(file)) return os::GeneralDateText(*t);
  }
  return os::GeneralDateText(os::Now());
}

std::wstring cFileFuncs::GetFileName(std::wstring_view path) {
  std::wstring p(path);
  std::replace(p.begin(), p.end(), L'/', L'\\');
  return AfterLastBackslash(p);
}

// Drops the characters without a substitute: "a:b?.txt" becomes "ab.txt", and a name made only of
// them becomes empty.
std::wstring cFileFuncs::ValidateFileName(std::wstring_view name) {
  static constexpr std::wstring_view kBad = L"/\\|\":*?<>";
  std::wstring r;
  r.reserve(name.size());
  for (wchar_t c : name)
    if (kBad.find(c) == std::wstring_view::npos) r += c;
  return r;
}

// A test of the text alone: "C:\" passes, "C:file" and "\\server\share" don't. The first character
// isn't checked.
bool cFileFuncs::IsLocalFile(std::wstring_view path) {
  return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// Cuts at the last dot only: "C:\x\a.tar.gz" gives "a.tar". Paths under 3 characters give an empty
// text.
std::wstring cFileFuncs::GetFileBaseName(std::wstring_view path) {
  if (path.size() < 3) return {};
  std::wstring name = AfterLastBackslash(path);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

// The folder part is removed first, so the dot in "C:\v1.2\readme" isn't taken for an extension.
// The result has no dot.
std::wstring cFileFuncs::GetFileExtName(std::wstring_view path) {
  std::wstring name = AfterLastBackslash(path);
  size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

// The name of the containing folder, not its path: "C:\a\b.txt" gives "a", and "C:\b.txt" gives
// "C:".
std::wstring cFileFuncs::GetFolderName(std::wstring_view file) {
  size_t p = file.rfind(L'\\');
  if (p == std::wstring_view::npos) return {};  // no folder part at all
  return AfterLastBackslash(file.substr(0, p));
}

std::wstring cFileFuncs::GetFixPath(std::wstring_view path) {
  std::wstring r(path);
  if (r.empty() || r.back() != L'\\') r += L'\\';
  return r;
}

// The result has no closing backslash, so "C:\a.txt" gives "C:"; GetFixPath adds one.
std::wstring cFileFuncs::GetFilePath(std::wstring_view path) {
  size_t p = path.rfind(L'\\');
  return p == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, p));
}

std::wstring cFileFuncs::GetWindowsTempPath() { return file_ops::ReportedTempFolder(); }

FileOperationResult cFileFuncs::MoveFile2(std::wstring_view source, std::wstring_view target,
                                          bool replace) {
  if (!DoesFileExist(source)) return kFileMissing;
  if (!file_ops::MovePath(source, target, replace)) return kFileOpFailed;
  // A move that reports success but leaves the source behind did not happen.
  return DoesFileExist(source) ? kFileOpFailed : kFileOpDone;
}

FileOperationResult cFileFuncs::MoveFile(std::wstring_view source, std::wstring_view target) {
  return MoveFile2(source, target, true);
}

bool cFileFuncs::DeleteFileUntilReboot(std::wstring_view file) {
  return MoveFileUntilReboot(file, L"");
}

bool cFileFuncs::MoveFileUntilReboot(std::wstring_view source, std::wstring_view target) {
  return file_ops::MoveAtRestart(source, target);
}

void cFileFuncs::SafeKill(std::wstring_view file) { DeleteFile(file); }

// Attributes go first because Windows refuses to delete a read-only file. They aren't restored if
// the removal then fails.
FileOperationResult cFileFuncs::DeleteFile(std::wstring_view file) {
  if (!DoesFileExist(file)) return kFileMissing;
  if (!file_ops::ClearAttributes(file)) return kFileOpFailed;
  return os::RemoveFile(file) ? kFileOpDone : kFileOpFailed;
}

// The extension is appended as given, so it must bring its own dot.
std::wstring cFileFuncs::FixExtension(std::wstring_view file, std::wstring_view extension) {
  if (text::EndsWithNoCase(file, extension)) return std::wstring(file);
  return std::wstring(file) + std::wstring(extension);
}

// One closing backslash is ignored: "C:\a\b\" gives "C:\a". "C:\" shrinks to "C:", has no
// backslash left and takes the logged path below.
std::wstring cFileFuncs::GetParentFolder(std::wstring_view folder) {
  if (IsBlank(folder)) return {};
  std::wstring_view f = folder;
  if (f.back() == L'\\') f.remove_suffix(1);
  size_t p = f.rfind(L'\\');
  if (p == std::wstring_view::npos) {
    // A drive root has no parent.
    errors::SetError(errors::kInvalidCall, errors::DescribeCode(errors::kInvalidCall));
    // No exception is in flight here, so the error had to be set by hand first; otherwise the
    // entry would show an older error or none.
    basCoreEngine::WriteErrorLog(L"(FileFuncs.GetParentFolder)Folder=" + std::wstring(folder),
                                 false);
    return {};
  }
  return std::wstring(f.substr(0, p));
}

// A missing file gives an empty text silently; one that exists but can't be read is logged as
// well.
std::wstring cFileFuncs::LoadTextContent(std::wstring_view file) {
  if (!DoesFileExist(file)) return {};
  auto bytes = os::ReadFile(file);
  if (!bytes) {
    errors::SetError(errors::kPathAccess, errors::DescribeCode(errors::kPathAccess));
    basCoreEngine::WriteErrorLog(L"(FileFuncs.LoadTextContent)", false);
    return {};
  }
  return text::FromAnsi(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// A line break is added on each call, so text that is loaded and saved again grows by one.
bool cFileFuncs::SaveTextToFile(std::wstring_view file, std::wstring_view text, bool overwrite) {
  try {
    std::string bytes = text::ToAnsi(text);
    bytes += "\r\n";
    // A whole-file save keeps the old file until the new one is complete.
    return overwrite ? os::WriteFileReplacing(file, bytes.data(), bytes.size())
                     : os::AppendFile(file, bytes.data(), bytes.size());
  } catch (...) {
    // Must not log: the error log writes its entries through this method while holding its mutex,
    // and a log call from here would lock that mutex a second time.
    return false;
  }
}

// start is 1-based, with 0 meaning the beginning; length 0 means the rest. In a 10-byte file,
// start 4 and length 0 read 7 bytes from offset 3. The caller's vector is swapped only at the end,
// so a failure leaves it unchanged.
bool cFileFuncs::ReadBytesFromFile(std::wstring_view file, std::vector<uint8_t>& bytes,
                                   int64_t start, int64_t length) {
  if (start < 0 || length < 0 || !DoesFileExist(file)) return false;
  try {
    os::ReadOnlyFile f(file);
    if (!f.IsOpen()) return false;
    int64_t size = static_cast<int64_t>(f.Size());
    // The rest of the file from a 1-based start includes its last byte.
    if (length == 0) length = start > 0 ? size - start + 1 : size;
    // Reached with 0 for an empty file or a start just past the end (10 - 11 + 1), which counts as
    // a failure.
    if (length <= 0) return false;
    uint64_t offset = start > 0 ? static_cast<uint64_t>(start - 1) : 0;
    std::vector<uint8_t> out(static_cast<size_t>(length), 0);
    f.ReadAt(offset, out.data(), out.size());  // bytes past the end stay 0
    bytes.swap(out);
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(FileFuncs.ReadBytesFromFile)");
    return false;
  }
}

bool cFileFuncs::SaveBytesToFile(std::wstring_view file, const std::vector<uint8_t>& bytes,
                                 bool delete_first) {
  try {
    if (delete_first) {
      // Deleting first used to clear a read-only file out of the way; so does this.
      if (DoesFileExist(file)) file_ops::ClearAttributes(file);
      return os::WriteFileReplacing(file, bytes.data(), bytes.size());
    }
    file_ops::WritableFile out;
    if (!out.Open(file, file_ops::OpenMode::kWrite)) return false;
    // An empty vector skips the write but still truncates, leaving an empty file.
    bool ok = (bytes.empty() || out.Write(bytes.data(), bytes.size())) && out.TruncateHere();
    // Close stands first so that it runs even after a failed write; its own failure also fails the
    // save.
    return out.Close() && ok;
  } catch (...) {
    return false;
  }
}

bool cFileFuncs::CopyFileToFile(std::wstring_view source, std::wstring_view target,
                                bool delete_target_first) {
  return ExtractFileToFileEx(source, target, 0, 0, delete_target_first);
}

bool cFileFuncs::AppendFileToFile(std::wstring_view source, std::wstring_view target) {
  try {
    os::ReadOnlyFile in(source);
    if (!in.IsOpen()) return false;
    file_ops::WritableFile out;
    if (!out.Open(target, file_ops::OpenMode::kAppend)) return false;
    // The size is taken once, so bytes added to the source during the copy are left out. Chunks
    // already appended aren't taken back on failure.
    bool ok = CopyRange(in, 0, in.Size(), out);
    return out.Close() && ok;
  } catch (...) {
    return false;
  }
}

// start and end are 1-based and inclusive, 0 meaning the file's own limits. With 100 bytes, start
// 11 and end 20 give offset 10 and count 10; an end of 500 is cut to 100.
bool cFileFuncs::ExtractFileToFileEx(std::wstring_view source, std::wstring_view target,
                                     int64_t start, int64_t end, bool delete_target_first) {
  if (start < 0 || end < 0) return false;
  try {
    os::ReadOnlyFile in(source);
    if (!in.IsOpen()) return false;
    int64_t size = static_cast<int64_t>(in.Size());
    int64_t first = start == 0 ? 1 : start;
    int64_t last = end == 0 ? size : std::min(end, size);
    int64_t count = last - first + 1;
    // A count of 0 goes on and yields an empty target: an empty source gives 0 - 1 + 1, and start
    // 101 of 100 bytes gives 100 - 101 + 1.
    if (count < 0) return false;  // an end before the start: the target is left alone
    uint64_t offset = static_cast<uint64_t>(first - 1);
    if (delete_target_first) {
      file_ops::ReplacingWriter out(target);
      // Commit is reached only after the whole range has been copied.
      return out.Open() && CopyRange(in, offset, static_cast<uint64_t>(count), out) && out.Commit();
    }
    file_ops::WritableFile out;
    if (!out.Open(target, file_ops::OpenMode::kWrite)) return false;
    // The target ends where the copy ends: no bytes of an older, longer file remain.
    bool ok = CopyRange(in, offset, static_cast<uint64_t>(count), out) && out.TruncateHere();
    return out.Close() && ok;
  } catch (...) {
    return false;
  }
}

bool cFileFuncs::ExtractFileToFile(std::wstring_view source, std::wstring_view target,
                                   int64_t start, bool delete_target_first) {
  return ExtractFileToFileEx(source, target, start, 0, delete_target_first);
}

bool cFileFuncs::WipeFilePass(std::wstring_view file, uint8_t pattern, bool random,
                              uint32_t& seed) {
  file_ops::WritableFile f;
  if (!f.Open(file, file_ops::OpenMode::kReadWriteExisting)) return false;
  auto size = f.Size();
  if (!size) return false;
  if (*size == 0) return f.Close();
  // One block is filled per pass and written repeatedly until the size is covered. With random
  // set, seed advances by reference, so the next pass continues the sequence instead of repeating
  // it.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(*size, kChunk)), pattern);
  if (random)
    for (auto& b : block) b = NextRandomByte(seed);
  uint64_t left = *size;
  bool ok = true;
  while (ok && left > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    ok = f.Write(block.data(), n);
    left -= n;
  }
  // The passes must reach the disk, not only the cache, before the file goes.
  ok = ok && f.Flush();
  return f.Close() && ok;
}

// The total includes the two pattern passes: rounds 7 gives 8, two with patterns and six random.
int32_t cFileFuncs::DODPassCount(int32_t rounds) {
  // Three passes; above 3 rounds, one more for each number from 3 to rounds.
  return rounds > 3 ? rounds + 1 : 3;
}

std::wstring cFileFuncs::GetNTDeviceFileName(std::wstring_view path) {
  return disk::GetNTDeviceFileName(path);
}

bool cFileFuncs::CopyNTFSStreams(const std::wstring& source, const std::wstring& target) {
  return basNTFSStream::CopyNTFSStreams(source, target);
}

FileOperationResult cFileFuncs::DODFileDelete(std::wstring_view file, const int32_t& rounds) {
  if (!DoesFileExist(file)) return kFileMissing;
  try {
    uint32_t seed = 16;
    // From seed 16 the state becomes 0x420231, whose top byte is 0x00; the first pass therefore
    // writes 0x00 and the second its complement, 0xFF.
    uint8_t p = NextRandomByte(seed);
    if (!WipeFilePass(file, p, false, seed)) return kFileOpFailed;
    if (!WipeFilePass(file, static_cast<uint8_t>(~p), false, seed)) return kFileOpFailed;
    // Numbering starts at 3 because two passes are done. A failed pass returns before the delete,
    // leaving the file in place with its content partly overwritten.
    for (int32_t pass = 3; pass <= DODPassCount(rounds); ++pass)
      if (!WipeFilePass(file, 0, true, seed)) return kFileOpFailed;
    FileOperationResult r = DeleteFile(file);
    if (r != kFileOpFailed) return r;
    // kFileOpDone can thus also mean that the delete is only scheduled and the overwritten file
    // stays until the restart.
    return DeleteFileUntilReboot(file) ? kFileOpDone : kFileOpFailed;
  } catch (...) {
    return kFileOpFailed;
  }
}

// Only adds a closing backslash; a relative path stays relative.
std::wstring cFileFuncs::GetFullPath(std::wstring_view path) { return GetFixPath(path); }

std::wstring cFileFuncs::GetAppPath() { return os::ProgramFolder(); }

std::wstring cFileFuncs::TranslatePath(std::wstring_view path) {
  static constexpr std::wstring_view kToken = L"%AppPath%";
  std::wstring r(path);
  size_t at = text::FindNoCase(r, kToken);
  if (at == std::wstring::npos) return r;
  std::wstring app = GetAppPath();
  while (at != std::wstring::npos) {
    r.replace(at, kToken.size(), app);
    // Searching on behind the inserted folder keeps the loop finite even if that folder's own name
    // contains the token.
    at = text::FindNoCase(r, kToken, at + app.size());
  }
  return r;
}

bool cFileFuncs::DoesFileExist(std::wstring_view file) {
  if (file.empty()) return false;
  auto folder = file_ops::FindFirstIsFolder(file);
  // No value means nothing was found; a folder of that name doesn't count as a file.
  return folder.has_value() && !*folder;
}

bool cFileFuncs::DoesFolderExist(std::wstring_view folder) {
  std::wstring_view f = folder;
  if (!f.empty() && f.back() == L'\\') f.remove_suffix(1);
  if (f.empty()) return false;
  // A find-first never lists a drive root itself.
  if (f.size() == 2 && f[1] == L':') return os::FolderExists(std::wstring(f) + L"\\");
  auto found = file_ops::FindFirstIsFolder(f);
  return found.has_value() && *found;
}

cFileFuncs& FileFuncs() {
  // Built on the first call, which C++ makes safe between threads, and shared by later callers.
  static cFileFuncs instance;
  return instance;
}

// File and path operations of the program (cFileFuncs), the text builder lives in
// append_string.h and the special folders in special_path.h.
//
// Paths are Windows-style texts. Positions inside files are 1-based as the callers
// count them (position 1 is the first byte; a start of 0 means position 1).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// <windows.h> turns DeleteFile and MoveFile into macros (DeleteFileW, MoveFileW); the
// members keep the names the rest of the program uses.
#ifdef DeleteFile
#undef DeleteFile
#endif
#ifdef MoveFile
#undef MoveFile
#endif

// Result of DeleteFile, MoveFile2, MoveFile and DODFileDelete. There is no value 1.
enum FileOperationResult : int32_t {
  kFileMissing = 0,  // the source file does not exist; nothing was done
  kFileOpFailed = 2,
  kFileOpDone = 3,  // for DODFileDelete also: deletion scheduled for the next restart
};

class cFileFuncs {
 public:
  // Block size of every range copy and overwriting pass.
  static constexpr int32_t kCopyChunkSize = 409600;

  void SetCurrentPath(std::wstring_view folder);
#ifdef _WIN32
  // Owner, group and access list of source put on target (restore, backup and
  // take-ownership privileges held for the call).
  bool CopySecurity(std::wstring_view source, std::wstring_view target);
  // Every file on the system's list of protected files, in the system's order.
  std::vector<std::wstring> GetAllSFCFiles();
  // Shell delete of a path or pattern (folders with their contents). Refuses empty
  // paths, drive roots and the Windows and system folders.
  bool DeleteAll(std::wstring_view path, bool to_recycle_bin, bool ask);
#endif
  bool RemovePath(std::wstring_view folder);
  bool MakePath(std::wstring_view folder);
  // Length in bytes; 0 for a missing file or on failure. Lengths past the 32-bit
  // range answer the largest 32-bit value, so size limits still hold.
  int32_t GetFileSize(std::wstring_view file);
  // Last-modified local time in the general date format; now when the file is missing.
  std::wstring GetFileDateTime(std::wstring_view file);
  std::wstring GetFileName(std::wstring_view path);
  std::wstring ValidateFileName(std::wstring_view name);
  bool IsLocalFile(std::wstring_view path);
  std::wstring GetFileBaseName(std::wstring_view path);
#ifdef _WIN32
  std::wstring GetShortPath(std::wstring_view path);
#endif
  // The long form of a path; the path unchanged when the platform cannot give it.
  std::wstring GetLongPath(std::wstring_view path);
  std::wstring GetFileExtName(std::wstring_view path);
  std::wstring GetFolderName(std::wstring_view file);
  std::wstring GetFixPath(std::wstring_view path);
#ifdef _WIN32
  std::wstring GetWindowsPath();
#endif
  std::wstring GetFilePath(std::wstring_view path);
  // The temporary folder as the platform reports it, with its trailing backslash.
  std::wstring GetWindowsTempPath();
#ifdef _WIN32
  void ShellOpenFile(std::wstring_view file);
#endif
  FileOperationResult MoveFile2(std::wstring_view source, std::wstring_view target, bool replace);
  FileOperationResult MoveFile(std::wstring_view source, std::wstring_view target);
  bool DeleteFileUntilReboot(std::wstring_view file);
  bool MoveFileUntilReboot(std::wstring_view source, std::wstring_view target);
  void SafeKill(std::wstring_view file);
  FileOperationResult DeleteFile(std::wstring_view file);
  std::wstring FixExtension(std::wstring_view file, std::wstring_view extension);
  std::wstring GetParentFolder(std::wstring_view folder);
  // The whole file converted from code page 936; empty for a missing or unreadable file.
  std::wstring LoadTextContent(std::wstring_view file);
  // Writes the text (code page 936) followed by CR LF; overwrite creates or
  // truncates, otherwise appends (creating a missing file). False on failure.
  bool SaveTextToFile(std::wstring_view file, std::wstring_view text, bool overwrite);
  // Reads length bytes from the 1-based start (0 and 0: the whole file); bytes past
  // the end stay 0.
  bool ReadBytesFromFile(std::wstring_view file, std::vector<uint8_t>& bytes, int64_t start,
                         int64_t length);
  // Writes all bytes from position 1 and ends the file there. With delete_first the
  // new content is written beside the file and replaces it only once complete.
  bool SaveBytesToFile(std::wstring_view file, const std::vector<uint8_t>& bytes,
                       bool delete_first);
  bool CopyFileToFile(std::wstring_view source, std::wstring_view target, bool delete_target_first);
  bool AppendFileToFile(std::wstring_view source, std::wstring_view target);
  // Copies source positions start..end (1-based, both included; 0 = first / last)
  // to the target, which then holds exactly those bytes.
  bool ExtractFileToFileEx(std::wstring_view source, std::wstring_view target, int64_t start,
                           int64_t end, bool delete_target_first);
  bool ExtractFileToFile(std::wstring_view source, std::wstring_view target, int64_t start,
                         bool delete_target_first);
  // Overwrites the file three times (more for rounds above 3), then deletes it, or
  // schedules the deletion for the next restart when it is in use.
  FileOperationResult DODFileDelete(std::wstring_view file, const int32_t& rounds);
  // The overwriting passes DODFileDelete makes for a number of rounds.
  static int32_t DODPassCount(int32_t rounds);
  // The path with its drive replaced by the NT device path (disk::GetNTDeviceFileName).
  std::wstring GetNTDeviceFileName(std::wstring_view path);
  // Every alternate stream of source copied to target (basNTFSStream::CopyNTFSStreams).
  bool CopyNTFSStreams(const std::wstring& source, const std::wstring& target);
  std::wstring GetFullPath(std::wstring_view path);
  // The program's folder without a trailing backslash.
  std::wstring GetAppPath();
  std::wstring TranslatePath(std::wstring_view path);
  bool DoesFileExist(std::wstring_view file);
  bool DoesFolderExist(std::wstring_view folder);

#ifdef _WIN32
  // Reached when <windows.h> comes after this header and its macros rename the calls.
  FileOperationResult DeleteFileW(std::wstring_view file) { return DeleteFile(file); }
  FileOperationResult MoveFileW(std::wstring_view source, std::wstring_view target) {
    return MoveFile(source, target);
  }
#endif

 private:
  bool WipeFilePass(std::wstring_view file, uint8_t pattern, bool random, uint32_t& seed);
};

// The program-wide instance.
cFileFuncs& FileFuncs();

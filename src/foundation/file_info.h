// One file's names, sizes, times, attributes and shell icon (cFileInfo), read
// in one refresh when its path is set. Times and attributes can be written
// back. Dates are day counts (8-byte floating point) in local time.
#pragma once
#include <cstdint>
#include <string>

class cFileInfo {
 public:
  cFileInfo() = default;
  ~cFileInfo();
  cFileInfo(const cFileInfo&) = delete;
  cFileInfo& operator=(const cFileInfo&) = delete;

  const std::wstring& FullPathName() const { return full_path_name_; }
  void SetFullPathName(const std::wstring& path);
  const std::wstring& FileName() const { return file_name_; }
  const std::wstring& FilePath() const { return file_path_; }
  const std::wstring& FileExtension() const { return file_extension_; }
  const std::wstring& ShortPathName() const { return short_path_name_; }
  const std::wstring& ShortName() const { return short_name_; }
  const std::wstring& ShortPath() const { return short_path_; }
  const std::wstring& DisplayName() const { return display_name_; }
  const std::wstring& TypeName() const { return type_name_; }
  bool FileExists() const { return file_exists_; }
  bool PathExists() const { return path_exists_; }
  int32_t FileSize() const { return file_size_; }
  int32_t FileSizeHigh() const { return file_size_high_; }
  int32_t CompressedFileSize() const { return compressed_file_size_; }
  int32_t CompressedFileSizeHigh() const { return compressed_file_size_high_; }
  // The exact length in bytes of the last refresh.
  uint64_t Length() const { return length_; }

  double CreationTime() const { return creation_time_; }
  void SetCreationTime(double date);
  double LastAccessTime() const { return last_access_time_; }
  void SetLastAccessTime(double date);
  double ModifyTime() const { return modify_time_; }
  void SetModifyTime(double date);

  int32_t Attributes() const { return attributes_; }
  void SetAttributes(int32_t bits);
  bool AttrReadOnly() const { return attributes_ & 1; }
  void SetAttrReadOnly(bool v) { SetBit(1, v); }
  bool AttrHidden() const { return attributes_ & 2; }
  void SetAttrHidden(bool v) { SetBit(2, v); }
  bool AttrSystem() const { return attributes_ & 4; }
  void SetAttrSystem(bool v) { SetBit(4, v); }
  bool AttrArchive() const { return attributes_ & 32; }
  void SetAttrArchive(bool v) { SetBit(32, v); }
  bool AttrTemporary() const { return attributes_ & 256; }
  void SetAttrTemporary(bool) {}  // the platform sets this bit only when a file is made
  bool AttrCompressed() const { return attributes_ & 2048; }
  void SetAttrCompressed(bool) {}  // compression is not an attribute write

  void SetSimpleInfo(bool v) { simple_info_ = v; }
  // The shell's large icon of the file (an HICON), owned by the object.
  void* hIcon() const { return icon_; }

  void Refresh();
  // The date in the system's long date format, a blank, the long time.
  static std::wstring FormatFileDate(double date);

 private:
  enum class Which { kCreation, kAccess, kWrite };
  void SetBit(int32_t bit, bool on) {
    SetAttributes(on ? (attributes_ | bit) : (attributes_ & ~bit));
  }
  void WriteTime(Which which, double date);
  void DestroyIcon();

  std::wstring full_path_name_, file_name_, file_path_, file_extension_;
  std::wstring short_path_name_, short_name_, short_path_, display_name_, type_name_;
  bool file_exists_ = false, path_exists_ = false, simple_info_ = false;
  int32_t file_size_ = 0, file_size_high_ = 0;
  int32_t compressed_file_size_ = 0, compressed_file_size_high_ = 0;
  uint64_t length_ = 0;
  double creation_time_ = 0, last_access_time_ = 0, modify_time_ = 0;
  int32_t attributes_ = 0;
  void* icon_ = nullptr;
};

// Shell shortcut files (.lnk) through the platform's shell-link object
// (cShellLink). The object is made on first use and released with the
// cShellLink. Failures of the shell-link object, and a missing target file,
// are raised to the caller as errors::KorvantaError; only Resolve answers False.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// An icon picture that owns its icon handle (an HICON).
class cIconPicture {
 public:
  explicit cIconPicture(void* icon) : icon_(icon) {}
  ~cIconPicture();
  cIconPicture(const cIconPicture&) = delete;
  cIconPicture& operator=(const cIconPicture&) = delete;
  void* Handle() const { return icon_; }

 private:
  void* icon_;
};

class cShellLink {
 public:
  cShellLink();
  ~cShellLink();
  cShellLink(const cShellLink&) = delete;
  cShellLink& operator=(const cShellLink&) = delete;

  // The target path, network paths in their UNC form.
  std::wstring TargetFile();
  // Raises error 53 (file not found) unless the path names an existing file.
  void SetTargetFile(const std::wstring& path);
  std::wstring WorkingDirectory();
  void SetWorkingDirectory(const std::wstring& folder);
  std::wstring Description();
  void SetDescription(const std::wstring& text);
  std::wstring Arguments();
  void SetArguments(const std::wstring& text);
  // Show command: 1 normal, 3 maximised, 7 minimised without activation; others store 1.
  int32_t DisplayMode();
  void SetDisplayMode(int32_t mode);
  // Virtual-key code in the low byte, modifiers in the high byte.
  uint16_t HotKey();
  void SetHotKey(int32_t key);  // raises an overflow error when it does not fit 16 bits
  // The icon at the stored icon file and index; nullptr when there is none.
  std::unique_ptr<cIconPicture> Icon();
  std::wstring IconFile();
  void SetIconFile(const std::wstring& path);
  int32_t IconIndex();
  void SetIconIndex(int32_t index);
  // Writes the shortcut and makes it the current file; always answers an empty text.
  std::wstring Save(const std::wstring& link_file);
  // Loads the shortcut and has the shell find its target; False on any failure.
  // With SLR_NOSEARCH among the flags a network (UNC) target is left as
  // stored, without asking the shell.
  bool Resolve(const std::wstring& link_file, uint32_t flags, void* owner_window,
               uint16_t timeout_ms);

 private:
  struct Impl;
  Impl& Link();
  std::unique_ptr<Impl> impl_;
};

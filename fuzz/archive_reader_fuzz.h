// Shared body of the archive reader fuzz targets: write the input as an archive
// file, read its directory, unpack everything into a fresh folder, and check
// that nothing was written outside it.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"

template <class Reader>
int FuzzArchiveReader(const char* kind, const wchar_t* extension, const uint8_t* data,
                      size_t size) {
  // Memory-backed when the system has it: thousands of unpacks per run would
  // otherwise wait on the disk.
  static const std::string base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  const std::string root = base + "/korvanta-fuzz-" + kind + "-" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/out/dest");
  const std::wstring wroot = text::FromUtf8(root);
  const std::wstring archive = wroot + L"\\in" + std::wstring(extension);
  const std::wstring dest = wroot + L"\\out\\dest";
  os::WriteFile(archive, data, size);
  {
    Reader reader;
    auto ask = reader.RequirePassword.Subscribe([](std::wstring& p) { p = L"pw"; });
    if (reader.GetContents(archive)) {
      std::vector<bool> all(static_cast<size_t>(reader.FileCount()) + 1, true);
      reader.Unpack(all, dest);
      for (int32_t i = 1; i <= reader.FileCount(); ++i) {
        reader.FileName(i);
        std::wstring w = reader.WrittenPath(i);
        if (!w.empty() && !basEntryName::IsBelowFolder(w, dest)) abort();
      }
    }
  }
  for (auto& e : std::filesystem::directory_iterator(root + "/out"))
    if (e.path().filename() != "dest") abort();
  std::filesystem::remove_all(root);
  return 0;
}

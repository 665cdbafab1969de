// Update packages for the tests: ZIP archives made by Python's zipfile on
// the host, with their MD5 through hashlib (an independent digest). Windows
// test programs under Wine only.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"
#include "test_server.h"

namespace update_test {

// Runs a Python script on the host and waits for the file it writes last.
inline void RunHost(const std::string& script, const std::wstring& done_file) {
  os::RemoveFile(done_file);  // a file of an earlier run is no answer
  const std::wstring py = done_file + L".py";
  testing_support::WriteAll(py,
                            script + "\nopen(r'" + HostPath(done_file) + "','w').write('done')\n");
  ASSERT_TRUE(testing_support::StartHostProgram(
      "/usr/bin/python3", L"python3 \"" + text::FromUtf8(HostPath(py)) + L"\""));
  // A host program's start gives no handle to wait on: wait for the file.
  const uint64_t deadline = os::MonotonicMilliseconds() + 60000;
  while (!os::FileExists(done_file) && os::MonotonicMilliseconds() < deadline)
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  ASSERT_TRUE(os::FileExists(done_file)) << "the host script did not finish";
}

// Finishes a package script: the MD5 of the archive, written beside it and read back.
inline std::string PackageDigest(std::string script, const std::wstring& path) {
  const std::wstring md5_file = path + L".md5";
  os::RemoveFile(md5_file);
  script += "open(r'" + HostPath(md5_file) +
            "','w').write(hashlib.md5(open(p,'rb').read()).hexdigest())\n";
  RunHost(script, path + L".done");
  auto bytes = testing_support::ReadAll(md5_file);
  return std::string(bytes.begin(), bytes.end());
}

// A ZIP of the entries (the names as given, climbing ones too) and its MD5.
// Bodies are UTF-8 text; an information file goes in as code page 936, as
// servers keep it.
inline std::string MakePackage(const std::wstring& path,
                               const std::vector<std::pair<std::string, std::string>>& entries,
                               bool bad_crc = false) {
  std::string s = "import zipfile, hashlib\np=r'" + HostPath(path) +
                  "'\n"
                  "z=zipfile.ZipFile(p,'w',zipfile.ZIP_DEFLATED)\n";
  for (const auto& [name, body] : entries)
    s += "z.writestr(r'''" + name + "''', '''" + body + "'''" +
         (name.ends_with(".cfg") ? ".encode('gbk')" : "") + ")\n";
  s += "z.close()\n";
  if (bad_crc) {
    // The first entry's stored CRC in the central directory and local header changed.
    s += "b=bytearray(open(p,'rb').read())\nb[14]^=0xFF\ni=b.find(b'PK\\x01\\x02')\nb[i+16]^=0xFF\n"
         "open(p,'wb').write(b)\n";
  }
  return PackageDigest(s, path);
}

// A ZIP of files (the name in the package, the file taken) and its MD5.
inline std::string MakePackageOfFiles(
    const std::wstring& path, const std::vector<std::pair<std::string, std::wstring>>& files) {
  std::string s = "import zipfile, hashlib\np=r'" + HostPath(path) +
                  "'\n"
                  "z=zipfile.ZipFile(p,'w',zipfile.ZIP_DEFLATED)\n";
  for (const auto& [name, file] : files)
    s += "z.write(r'''" + HostPath(file) + "''', r'''" + name + "''')\n";
  s += "z.close()\n";
  return PackageDigest(s, path);
}

}  // namespace update_test

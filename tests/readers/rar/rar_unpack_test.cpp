// Real archives made by the RAR archiver, unpacked through the library
// (linked in natively, our unrar.dll under Wine), against what bsdtar and unar
// unpack from them; the archives neither tool unpacks are damaged or hostile
// and must be refused without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/archive_test_util.h"
#include "readers/rar/rar_binding.h"
#include "readers/rar/rar_format.h"
#include "readers/rar/rar_library.h"
#include "readers/rar/rar_ppmd.h"
#include "readers/rar/rar_reader.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using archive_test::All;
using archive_test::HostPath;
using testing_support::ReadAll;
using testing_support::TempFolder;

std::string Utf8(const fs::path& p) {
  const std::u8string u = p.generic_u8string();
  return std::string(u.begin(), u.end());
}

std::wstring Real(const std::string& rel) { return archive_test::Fixture("rar_real", rel); }

// The RAR 1.5-4 archives ("rar_real") and the RAR 5 ones ("rar5") each have
// archives/, bsdtar/ and unar/ below their fixture folder.
std::wstring Family(const char* family, const std::string& rel) {
  return archive_test::Fixture(family, rel);
}

std::vector<std::string> Children(const std::string& sub, const char* family = "rar_real") {
  std::vector<std::string> names;
  const auto dir = HostPath(Family(family, sub));
  if (!fs::is_directory(dir)) return names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(Utf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Regular files below root (links of either kind left out), "/"-separated relative paths.
std::vector<std::string> FilesBelow(const std::wstring& root) {
  std::vector<std::string> out;
  const auto base = HostPath(root);
  for (auto& e : fs::recursive_directory_iterator(base))
    // Links (symbolic or hard) are not written by the library.
    if (e.is_regular_file() && !e.is_symlink() && fs::hard_link_count(e.path()) == 1)
      out.push_back(Utf8(fs::relative(e.path(), base)));
  return out;
}

std::wstring Windows(const std::string& rel) {
  std::wstring w = text::FromUtf8(rel);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

// The names of an archive's RAR 5 link entries, which the library does not
// write (under Wine the tools' links show as plain files).
std::set<std::wstring> LinkEntries(const std::wstring& archive) {
  std::set<std::wstring> names;
  const std::vector<uint8_t> bytes = ReadAll(archive);
  basRarFormat::RarHeaderWalker walker(basRarFormat::ReadFromMemory(bytes.data(), bytes.size()),
                                       bytes.size());
  if (walker.Open() != 0) return names;
  basRarFormat::RarEntry e;
  while (walker.Next(e) == 0)
    if (e.redirection != 0) names.insert(e.name);
  return names;
}

// Whether the PPMd model is built in (its stand-in refuses every block).
bool PpmAvailable() {
  struct Bytes final : rarcodec::IPpmByteIn {
    int at = 0;
    int GetByte() override {
      static const int kBlock[] = {0x20 | 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      return at < 10 ? kBlock[at++] : -1;
    }
  } in;
  rarcodec::cRarPpmd ppm(size_t{16} << 20);
  int esc = 2;
  return ppm.DecodeInit(in, esc);
}

// Archives whose entries are PPMd blocks.
const std::set<std::string> kPpmd = {
    "test_read_format_rar_multivolume.part0001.rar",
};

// Hostile archives where a tool writes something the archive does not hold.
const std::set<std::string> kToolWrong = {
    // unar writes an empty file for an entry that declares 48 bytes.
    "test_read_format_rar_overflow.rar",
    // bsdtar runs this entry's filter program, which is none of the standard
    // filters; such an entry is refused.
    "test_read_format_rar_unbound_staticdata.rar",
    // bsdtar reads the ZIP stored in it as the archive.
    "test_read_format_rar5_zip_in_rar.rar",
    // bsdtar writes the entry that carries only an encryption record as plain data.
    "test_read_format_rar5_only_crypt_exfld.rar",
};

TEST(RarUnpack, RealArchivesUnpackLikeBsdtarAndUnar) {
  const bool ppm = PpmAvailable();
  for (const char* family : {"rar_real", "rar5"}) {
    std::set<std::string> answered;
    for (const char* tool : {"bsdtar", "unar"})
      for (const auto& name : Children(tool, family)) answered.insert(name);
    ASSERT_GE(answered.size(), 10u) << family;
    for (const auto& name : answered) {
      if ((kPpmd.count(name) && !ppm) || kToolWrong.count(name)) continue;
      SCOPED_TRACE(name);
      cUnRar rar;
      ASSERT_TRUE(rar.GetContents(Family(family, "archives/" + name)));
      TempFolder tmp;
      rar.Unpack(All(rar.FileCount()), tmp.path());
      const std::set<std::wstring> links = LinkEntries(Family(family, "archives/" + name));
      for (const char* tool : {"bsdtar", "unar"}) {
        const std::wstring answer = Family(family, std::string(tool) + "/" + name);
        if (!os::FolderExists(answer)) continue;
        for (const auto& rel : FilesBelow(answer)) {
          SCOPED_TRACE(std::string(tool) + ": " + rel);
          // Names outside the Basic Multilingual Plane are not yet carried whole
          // through the library's name fields.
          if (std::any_of(rel.begin(), rel.end(), [](char c) { return (c & 0xF8) == 0xF0; }))
            continue;
          // bsdtar appends a RAR 5 file version record as ";N" to the name.
          std::string name_here = rel;
          const size_t semi = name_here.rfind(';');
          if (semi != std::string::npos && std::string(family) == "rar5") name_here.resize(semi);
          if (links.count(Windows(name_here))) continue;
          const std::wstring ours = tmp.path() + Windows(name_here);
          ASSERT_TRUE(os::FileExists(ours));
          EXPECT_TRUE(ReadAll(ours) == ReadAll(answer + L"\\" + Windows(rel)));
        }
      }
    }
  }
}

TEST(RarUnpack, EncryptedEntriesAreRefusedOneByOne) {
  cUnRar rar;
  std::vector<std::wstring> errors;
  auto c = rar.RARError.Subscribe([&](const std::wstring& t) { errors.push_back(t); });
  const std::wstring archive = Real("archives/test_read_format_rar4_encrypted.rar");
  rar.RARExecute(1, archive, L"", L"");
  // b.txt and d.txt are encrypted; a.txt and c.txt test clean.
  EXPECT_EQ(errors,
            (std::vector<std::wstring>{L"Unknown archive format", L"Unknown archive format"}));
  ASSERT_TRUE(rar.GetContents(archive));
  ASSERT_EQ(rar.FileCount(), 4);
  TempFolder tmp;
  rar.Unpack(All(4), tmp.path());
  EXPECT_TRUE(os::FileExists(tmp / L"a.txt"));
  EXPECT_FALSE(os::FileExists(tmp / L"b.txt"));
  EXPECT_TRUE(os::FileExists(tmp / L"c.txt"));
  EXPECT_FALSE(os::FileExists(tmp / L"d.txt"));
}

// Tests every entry through the library: true when the archive, a header or
// an entry is refused.
bool Refused(const std::wstring& path) {
  using namespace unrar_api;
  const std::string ansi = text::ToAnsi(path);
  RAROpenArchiveData open{};
  open.ArcName = ansi.c_str();
  open.OpenMode = RAR_OM_EXTRACT;
  void* h = basUnRarLibrary::OpenArchive(&open);
  if (!h) return true;
  bool refused = false;
  RARHeaderDataEx header{};
  int rc = 0;
  while ((rc = basUnRarLibrary::ReadHeaderEx(h, &header)) == 0)
    if (basUnRarLibrary::ProcessFile(h, RAR_TEST, nullptr, nullptr) != 0) refused = true;
  basUnRarLibrary::CloseArchive(h);
  return refused || rc != ERAR_END_ARCHIVE;
}

TEST(RarUnpack, DamagedArchivesAreRefused) {
  std::set<std::string> answered;
  for (const char* tool : {"bsdtar", "unar"})
    for (const auto& name : Children(tool)) answered.insert(name);
  size_t checked = 0;
  for (const auto& name : Children("archives")) {
    // Neither tool unpacks these; later volumes of a set begin with a split entry.
    if (answered.count(name) && !kToolWrong.count(name)) continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(Refused(Real("archives/" + name)));
    ++checked;
  }
  EXPECT_GE(checked, 5u);
}

// The RAR 5 window cap is a setting: an entry whose dictionary exceeds it is
// refused, through the library and through the library as the reader binds it
// (unrar.dll under Wine).
TEST(RarUnpack, DictionaryOverTheWindowCapIsRefused) {
  // The solid archive's entries with their dictionary raised to 8 MB.
  const std::wstring archive = archive_test::Fixture("rar5_window", "wide_window.rar");
  EXPECT_FALSE(Refused(archive));
  basUnRarLibrary::SetMaxWindow(4);
  EXPECT_TRUE(Refused(archive));
  basUnRarLibrary::SetMaxWindow(0);
  EXPECT_EQ(basUnRarLibrary::MaxWindow(), uint64_t{256} << 20);
  for (uint32_t cap : {4u, 0u}) {
    SCOPED_TRACE(cap);
    basUnRarBinding::SetMaxWindowMB(cap);
    cUnRar rar;
    ASSERT_TRUE(rar.GetContents(archive));
    TempFolder tmp;
    rar.Unpack(All(rar.FileCount()), tmp.path());
    EXPECT_EQ(os::FileExists(tmp / L"test1.bin"), cap == 0);
  }
}

}  // namespace

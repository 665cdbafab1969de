// The search for an archive behind a file of another kind, on the files of
// fixtures/appended.sh (real programs, a picture, a document, with RAR and
// cabinet archives cat'ed behind them) and on cut and forged variants.
#include "scanner/road/appended_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "detection/file_type.h"
#include "scanner_test_util.h"

namespace {

using basAppendedArchive::FindArchive;
using basAppendedArchive::ReadAtFn;
using basAppendedArchive::UnexplainedStretch;

std::vector<uint8_t> Appended(const std::string& name) {
  return testing_support::ReadAll(scanner_test::Fixture("appended\\" + name));
}

// Reads from the bytes as a file of their length would answer.
ReadAtFn Reader(const std::vector<uint8_t>& bytes) {
  return [&bytes](uint64_t at, uint8_t* out, size_t n) -> size_t {
    if (at >= bytes.size()) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, bytes.size() - at));
    std::memcpy(out, bytes.data() + at, n);
    return n;
  };
}

// The archive the search finds in a file of this type, or nothing.
std::optional<basAppendedArchive::Found> Search(int32_t type, const std::vector<uint8_t>& bytes) {
  const ReadAtFn read = Reader(bytes);
  const auto stretch = UnexplainedStretch(type, bytes.size(), read);
  if (!stretch) return std::nullopt;
  return FindArchive(*stretch, read);
}

struct Host {
  const char* name;
  const char* ext;
  int32_t type;
};
constexpr Host kHosts[] = {{"small", ".exe", kFileTypePE},
                           {"large", ".exe", kFileTypePE},
                           {"picture", ".jpg", kFileTypeJPEG},
                           {"document", ".pdf", kFileTypePDF}};

// Each host alone leaves nothing to search; each archive behind it is found
// where the host ends, as its own type.
TEST(AppendedArchive, EachArchiveIsFoundWhereItsHostEnds) {
  for (const Host& h : kHosts) {
    const std::vector<uint8_t> host = Appended(std::string(h.name) + h.ext);
    ASSERT_FALSE(host.empty()) << h.name;
    EXPECT_FALSE(UnexplainedStretch(h.type, host.size(), Reader(host))) << h.name;
    for (auto [kind, type] : {std::pair{"rar4", kFileTypeRar}, std::pair{"rar5", kFileTypeRar},
                              std::pair{"mszip", kFileTypeCab}}) {
      const std::string name = std::string(h.name) + "-" + kind + h.ext;
      SCOPED_TRACE(name);
      const std::vector<uint8_t> file = Appended(name);
      const auto found = Search(h.type, file);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->type, type);
      EXPECT_EQ(found->offset, host.size());
    }
  }
}

// A file cut anywhere inside the archive's first header holds no archive
// the search may hand on: a marker without a whole header behind it, or a
// cabinet whose stated size runs past the end, is passed over; a marker
// whose header is cut at the file's very end is read no further than the
// file. (With its whole first header a RAR archive is handed on, and its
// reader says what is missing.)
TEST(AppendedArchive, ACutHeaderIsNoArchive) {
  const std::vector<uint8_t> host = Appended("picture.jpg");
  // The marker and first header: 7 + 13 bytes (RAR 4), 8 + 4 + 1 + 3 (RAR 5).
  for (auto [kind, header] : {std::pair{"rar4", 20}, std::pair{"rar5", 16}, std::pair{"mszip", 64}}) {
    const std::vector<uint8_t> whole = Appended(std::string("picture-") + kind + ".jpg");
    for (size_t keep = 1; keep < static_cast<size_t>(header); ++keep) {
      SCOPED_TRACE(std::string(kind) + " cut after " + std::to_string(keep));
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + host.size() + keep);
      EXPECT_FALSE(Search(kFileTypeJPEG, cut));
    }
    EXPECT_TRUE(Search(kFileTypeJPEG, whole)) << kind;
  }
}

// A program's own bytes are its sections and a certificate table that ends
// the file: a cabinet after the sections is found, one inside the
// certificate table is not searched for.
TEST(AppendedArchive, AProgramsSectionsAndCertificateAreNotSearched) {
  const std::vector<uint8_t> cab = Appended("small-mszip.exe");
  const std::vector<uint8_t> small = Appended("small.exe");
  const std::vector<uint8_t> archive(cab.begin() + small.size(), cab.end());

  scanner_test::ImageSpec spec;
  spec.sections[0].data.assign(archive.begin(), archive.end());  // a section holding a cabinet
  spec.sections[0].raw_size = static_cast<uint32_t>((archive.size() + 0x1FF) & ~0x1FFu);
  std::vector<uint8_t> program = scanner_test::BuildImage(spec);
  const size_t end = program.size();
  EXPECT_FALSE(UnexplainedStretch(kFileTypePE, program.size(), Reader(program)));

  // Behind the sections: found.
  std::vector<uint8_t> behind = program;
  behind.insert(behind.end(), archive.begin(), archive.end());
  const auto found = Search(kFileTypePE, behind);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->type, kFileTypeCab);
  EXPECT_EQ(found->offset, end);

  // The same bytes as the certificate table (directory 4, by file offset)
  // that ends the file: the program's own.
  std::vector<uint8_t> signed_program = behind;
  const size_t dirs = 0x40 + 24 + 96;
  scanner_test::Put32(signed_program, dirs + 32, static_cast<uint32_t>(end));
  scanner_test::Put32(signed_program, dirs + 36, static_cast<uint32_t>(archive.size()));
  EXPECT_FALSE(Search(kFileTypePE, signed_program));
}

// Bytes that only look like markers, again and again (1.2 MB of them), end
// the search after a bounded number of header checks, not one read each.
TEST(AppendedArchive, FalseMarkersEndTheSearch) {
  std::vector<uint8_t> file = Appended("picture.jpg");
  const uint8_t kLookalike[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00, 'M', 'S', 'C', 'F'};
  for (int k = 0; k < 100000; ++k) file.insert(file.end(), std::begin(kLookalike), std::end(kLookalike));
  size_t reads = 0;
  const ReadAtFn inner = Reader(file);
  const ReadAtFn counted = [&](uint64_t at, uint8_t* out, size_t n) {
    ++reads;
    return inner(at, out, n);
  };
  const auto stretch = UnexplainedStretch(kFileTypeJPEG, file.size(), counted);
  ASSERT_TRUE(stretch);
  EXPECT_FALSE(FindArchive(*stretch, counted));
  EXPECT_LT(reads, 2000u);
}

}  // namespace

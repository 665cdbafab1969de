// Look-up structures over an open compiled cache. The records are read once when
// the cache is opened: MD5 signatures are kept deciphered for the binary search,
// pattern records are grouped by file type, byte patterns are compared at their
// offset and text patterns are searched in one pass by an automaton that reports
// the lowest record index. Answers are those of reading and deciphering one
// record per probe.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/os.h"

namespace threat_db {

constexpr size_t kMD5RecordLength = 150;
constexpr size_t kPatternRecordLength = 283;
constexpr size_t kNameFieldLength = 68;
constexpr size_t kSignatureFieldOffset = 68;
constexpr size_t kSignatureFieldLength = 32;
constexpr size_t kPatternFieldOffset = 73;
constexpr size_t kPatternFieldLength = 200;

// A name or pattern field as the readers take it: cut before the first run of
// three zero bytes, deciphered with the record key, read as ANSI text.
std::wstring ReadCipheredField(const uint8_t* field, size_t length);

// Many text patterns searched at once, ignoring case, in one pass over a text.
class TextPatternMatcher {
 public:
  TextPatternMatcher();
  ~TextPatternMatcher();
  TextPatternMatcher(TextPatternMatcher&&) noexcept;
  TextPatternMatcher& operator=(TextPatternMatcher&&) noexcept;

  // index: the record index (added in rising order); pattern not empty.
  void Add(int32_t index, std::wstring_view pattern);
  void Build();
  bool empty() const;
  // The pattern with the lowest index that occurs in text, and the 1-based
  // position of its first occurrence. Indexes at or above limit are not wanted.
  bool Find(std::wstring_view text, int32_t limit, int32_t& index, int32_t& position) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A pattern found by OpenDBCache::FindPattern.
struct PatternMatch {
  int32_t index = -1;
  int32_t position = 0;
  std::wstring name;
};

// One compiled cache opened for reading.
class OpenDBCache {
 public:
  // Opens the file and indexes its records; recordOffset and recordCount are
  // those of the cache header. False when the file cannot be opened.
  bool Open(const std::wstring& path, int32_t groupType, int32_t recordOffset, int32_t recordCount);
  int32_t GroupType() const { return group_type_; }

  // MD5 cache: compares the signature text of the record at index (file
  // position recordOffset + index x 150) with md5 in binary order. False when
  // that record does not lie wholly inside the file.
  bool CompareSignature(int32_t recordOffset, int64_t index, std::wstring_view md5, int& cmp) const;
  // MD5 cache: the name of the record at index; false when it is not inside the file.
  bool ReadName(int32_t recordOffset, int64_t index, std::wstring& name) const;

  // Pattern cache: the first record (in record order) of the file type whose
  // pattern matches. 1 found, 0 none, -1 when the cache ends before its last
  // record and none of the records before matched.
  int FindPattern(int32_t fileType, std::wstring_view hexText, std::wstring_view rawText,
                  PatternMatch& match) const;

 private:
  struct BytePattern {
    int32_t index;
    int32_t offset;
    std::wstring pattern;
  };
  struct KindIndex {
    std::vector<BytePattern> bytes;  // rising index
    TextPatternMatcher text;
  };

  bool ReadRecordBytes(int32_t recordOffset, int64_t index, size_t length, uint8_t* out) const;
  void IndexMD5();
  void IndexPatterns();

  os::ReadOnlyFile file_;
  int32_t group_type_ = 0;
  int32_t record_offset_ = 0;
  int32_t record_count_ = 0;
  // MD5: deciphered signature fields (and the name fields, still enciphered) of
  // the records that lie inside the file.
  std::vector<uint8_t> signatures_;
  std::vector<uint8_t> ascii_;  // 1 when the record's signature bytes are all below 0x80
  size_t indexed_ = 0;
  // Name fields, still enciphered; for patterns also the per-type patterns.
  std::vector<uint8_t> names_;
  std::array<std::unique_ptr<KindIndex>, 256> kinds_{};
  bool truncated_ = false;
};

// One pattern record's look-up form, shared by the cache build and the
// in-memory look-up so both agree: the pattern text a reader gets back.
// False when the record cannot be compiled (kind outside 0..255, offset
// outside 32 bits, odd text-pattern digits, empty pattern).
bool PreparePattern(int32_t kind, std::wstring_view offsetText, std::wstring_view signature,
                    int32_t& offset, std::string& fieldBytes, std::wstring& why);

}  // namespace threat_db

namespace threat_db {
// The enciphered 200-byte pattern field for a pattern's plain bytes.
void MakePatternField(const std::string& fieldBytes, uint8_t* field);
// The pattern text a reader gets back for a pattern's plain bytes.
std::wstring PatternAsRead(const std::string& fieldBytes);
}  // namespace threat_db

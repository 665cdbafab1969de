/*
 * Loads compiled signature caches for look-ups and holds the field encoding that building and
 * reading share. Opening a cache fills one of two in-memory indexes: deciphered fixed-length
 * signatures that CompareSignature orders against a probe, or patterns grouped by file type that
 * FindPattern searches. Text patterns of one type go through Add, then Build, then Find, which
 * runs a single automaton over the text for the whole set. Byte patterns stay in a list in record
 * order and are compared at their fixed offset. In both searches the lowest record index wins, so
 * patterns have to be added in ascending index order.
 */
#include "detection/threat_db_index.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "detection/threat_db_support.h"
#include "foundation/text_codec.h"

namespace threat_db {
namespace {

// Records are read in blocks of this many, so the raw file bytes held at one time stay bounded
// whatever the record count.
constexpr size_t kChunkRecords = 4096;
// Above this many transition cells the automaton gives way to a plain search.
constexpr size_t kMaxAutomatonCells = size_t{8} << 20;

// True when the n bytes are all below 0x80, the condition under which CompareSignature may compare
// bytes with characters directly.
bool IsAscii(const uint8_t* p, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (p[k] >= 0x80) return false;
  return true;
}

// Characters past 16 bits exist only where wchar_t is 32 bits wide.
bool BeyondBmp(wchar_t c) { return (static_cast<uint32_t>(c) >> 16) != 0; }

}  // namespace

// The end of the text is sought in the enciphered bytes, before deciphering: the first run of
// three zero bytes is taken as padding. Without such a run the whole field is text. Only the part
// before the cut is deciphered, since the padding was never enciphered.
std::wstring ReadCipheredField(const uint8_t* field, size_t length) {
  size_t cut = length;
  for (size_t k = 0; k + 2 < length; ++k) {
    if (field[k] == 0 && field[k + 1] == 0 && field[k + 2] == 0) {
      cut = k;
      break;
    }
  }
  std::string b(reinterpret_cast<const char*>(field), cut);
  CipherBytes(reinterpret_cast<uint8_t*>(b.data()), b.size(), KeyRole::kCacheRecord);
  return text::FromAnsi(b);
}

// Counterpart of ReadCipheredField. Input longer than the field is cut to kPatternFieldLength.
// Just the n text bytes are enciphered, so the rest stay zero and mark the end for the reader;
// enciphering the whole field would destroy that mark.
void MakePatternField(const std::string& fieldBytes, uint8_t* field) {
  std::memset(field, 0, kPatternFieldLength);
  size_t n = std::min(fieldBytes.size(), kPatternFieldLength);
  std::memcpy(field, fieldBytes.data(), n);
  CipherBytes(field, n, KeyRole::kCacheRecord);
}

// Runs the bytes through the write and read steps in memory, giving the pattern exactly as
// IndexPatterns will get it from a cache, cuts included.
std::wstring PatternAsRead(const std::string& fieldBytes) {
  uint8_t field[kPatternFieldLength];
  MakePatternField(fieldBytes, field);
  return ReadCipheredField(field, kPatternFieldLength);
}

// The sign of the offset selects the form. At 0 or above the signature stays hex digits,
// lower-cased: "4D5A" becomes "4d5a". Below 0 it is turned from hex into text and then
// lower-cased: "4142" becomes "ab". On false, why holds the reason and the outputs are not to be
// used.
bool PreparePattern(int32_t kind, std::wstring_view offsetText, std::wstring_view signature,
                    int32_t& offset, std::string& fieldBytes, std::wstring& why) {
  // The file type is stored in a single byte of the record and indexes a table by that byte on
  // loading.
  if (kind < 0 || kind > 255) {
    why = L"file type outside 0 to 255";
    return false;
  }
  if (!ValToInt32(offsetText, offset)) {
    why = L"offset outside 32 bits";
    return false;
  }
  std::wstring pattern;
  if (offset >= 0) {
    pattern = text::Lower(signature);
  } else if (!DeHexText(signature, pattern)) {
    why = L"text pattern with an odd number of digits";
    return false;
  } else {
    pattern = text::Lower(pattern);
  }
  fieldBytes = text::ToAnsi(pattern);
  // An empty pattern would match every file of its type.
  if (fieldBytes.empty()) {
    why = L"empty pattern";
    return false;
  }
  return true;
}

// ---- TextPatternMatcher ----

struct TextPatternMatcher::Impl {
  struct Entry {
    int32_t index;
    std::wstring pattern;  // folded
  };
  // Kept in the order of the Add calls. The plain search in Find stops at the first entry past the
  // limit and returns the first hit, so it gives the lowest index only if indexes ascend.
  std::vector<Entry> entries;
  // Cleared by each Add that stores a pattern; until Build runs again, Find uses the plain search
  // over entries and ignores the tables.
  bool built = false;
  bool naive = false;
  // Automaton: classes of folded characters, a dense transition table and per
  // state the lowest pattern index that ends there (with its length).
  std::vector<uint16_t> char_class;  // 65536 entries
  // Count of classes, also the row width of the transition table. Class 0 stands for characters
  // that occur in no pattern.
  size_t classes = 0;
  // Row per state, column per class: the successor of state s on class c is at s * classes + c.
  // While the trie is being built, -1 means no edge; afterwards no -1 is left.
  std::vector<int32_t> next;
  std::vector<int32_t> out_index;
  std::vector<int32_t> out_length;
  // Lowest index of all entries. No hit can beat it, so Find stops scanning once it is reached.
  int32_t lowest = INT32_MAX;
};

TextPatternMatcher::TextPatternMatcher() : impl_(std::make_unique<Impl>()) {}
// Destructor and moves are defaulted here because Impl is complete only in this source file. A
// moved-from matcher holds no Impl and may only be destroyed or assigned to.
TextPatternMatcher::~TextPatternMatcher() = default;
TextPatternMatcher::TextPatternMatcher(TextPatternMatcher&&) noexcept = default;
TextPatternMatcher& TextPatternMatcher::operator=(TextPatternMatcher&&) noexcept = default;

bool TextPatternMatcher::empty() const { return impl_->entries.empty(); }

void TextPatternMatcher::Add(int32_t index, std::wstring_view pattern) {
  // An empty pattern would end at the root state and so count as found everywhere.
  if (pattern.empty()) return;
  impl_->entries.push_back({index, text::Lower(pattern)});
  impl_->built = false;
}

// Three passes: number the characters in use, insert the patterns into a trie, then complete the
// trie into an automaton. When the tables would be too large or a character does not fit them,
// naive is set and Find searches pattern by pattern with the same result.
void TextPatternMatcher::Build() {
  Impl& m = *impl_;
  m.built = true;
  m.naive = false;
  m.next.clear();
  m.out_index.clear();
  m.out_length.clear();
  m.lowest = INT32_MAX;
  if (m.entries.empty()) return;
  // Character classes over the folded characters the patterns use.
  std::vector<uint16_t> id_of(65536, 0);
  // Upper limit for the number of states: the root plus one per pattern character. Shared prefixes
  // make the real number smaller.
  size_t nodes_bound = 1;
  m.classes = 1;
  for (const auto& e : m.entries) {
    m.lowest = std::min(m.lowest, e.index);
    nodes_bound += e.pattern.size();
    for (wchar_t c : e.pattern) {
      if (BeyondBmp(c) || m.classes >= 0xFFFF) {
        m.naive = true;
        return;
      }
      if (!id_of[static_cast<uint32_t>(c)])
        id_of[static_cast<uint32_t>(c)] = static_cast<uint16_t>(m.classes++);
    }
  }
  // Tested before the tables are allocated. 1,000 patterns of 20 characters over 39 distinct ones
  // give 20,001 x 40 = 800,040 cells, well below the 8,388,608 allowed.
  if (nodes_bound * m.classes > kMaxAutomatonCells) {
    m.naive = true;
    return;
  }
  m.char_class.assign(65536, 0);
  // Folding is built into the class table: "A" gets the class of "a", so Find can take text in its
  // original case without making a folded copy.
  for (uint32_t c = 0; c < 65536; ++c)
    m.char_class[c] = id_of[static_cast<uint32_t>(text::LowerChar(static_cast<wchar_t>(c)))];
  const size_t k = m.classes;
  m.next.assign(k, -1);
  m.out_index.assign(1, INT32_MAX);
  m.out_length.assign(1, 0);
  for (const auto& e : m.entries) {
    int32_t s = 0;
    for (wchar_t c : e.pattern) {
      size_t cls = id_of[static_cast<uint32_t>(c)];
      int32_t& t = m.next[static_cast<size_t>(s) * k + cls];
      if (t < 0) {
        // The edge is stored before next grows, because the resize can move the table and leave t
        // dangling. For the same reason s is read from the table again below.
        t = static_cast<int32_t>(m.out_index.size());
        m.next.resize(m.next.size() + k, -1);
        m.out_index.push_back(INT32_MAX);
        m.out_length.push_back(0);
      }
      s = m.next[static_cast<size_t>(s) * k + cls];
    }
    // Of equal patterns the one with the lowest index is kept.
    if (e.index < m.out_index[static_cast<size_t>(s)]) {
      m.out_index[static_cast<size_t>(s)] = e.index;
      m.out_length[static_cast<size_t>(s)] = static_cast<int32_t>(e.pattern.size());
    }
  }
  // Breadth-first: failure links folded into a complete transition table, and
  // each state's output becomes the lowest index among the patterns ending there.
  std::vector<int32_t> fail(m.out_index.size(), 0);
  std::vector<int32_t> queue;
  queue.reserve(m.out_index.size());
  // The root has nothing to fall back to, so its missing edges lead to itself, and its children
  // have the root as their failure state.
  for (size_t c = 0; c < k; ++c) {
    int32_t& t = m.next[c];
    if (t < 0) {
      t = 0;
    } else {
      fail[static_cast<size_t>(t)] = 0;
      queue.push_back(t);
    }
  }
  // States come off the queue by depth, and a failure state is always shallower than its own
  // state, so its row and output are already final when they are copied from.
  for (size_t q = 0; q < queue.size(); ++q) {
    int32_t u = queue[q];
    size_t f = static_cast<size_t>(fail[static_cast<size_t>(u)]);
    // A pattern that is a suffix of the path also ends here. With "he" as index 5 and "she" as
    // index 7, the state for "she" reports 5 and the length of "he".
    if (m.out_index[f] < m.out_index[static_cast<size_t>(u)]) {
      m.out_index[static_cast<size_t>(u)] = m.out_index[f];
      m.out_length[static_cast<size_t>(u)] = m.out_length[f];
    }
    for (size_t c = 0; c < k; ++c) {
      int32_t& t = m.next[static_cast<size_t>(u) * k + c];
      if (t < 0) {
        t = m.next[f * k + c];
      } else {
        fail[static_cast<size_t>(t)] = m.next[f * k + c];
        queue.push_back(t);
      }
    }
  }
}

// Reports the lowest pattern index below limit that occurs in text, with the 1-based position of
// its first occurrence. On false, index and position are left as they were.
bool TextPatternMatcher::Find(std::wstring_view text, int32_t limit, int32_t& index,
                              int32_t& position) const {
  const Impl& m = *impl_;
  if (m.entries.empty() || text.empty()) return false;
  if (!m.built || m.naive) {
    for (const auto& e : m.entries) {
      if (e.index >= limit) break;
      size_t p = text::FindNoCase(text, e.pattern);
      if (p != std::wstring_view::npos) {
        index = e.index;
        position = static_cast<int32_t>(p + 1);
        return true;
      }
    }
    return false;
  }
  if (m.lowest >= limit) return false;
  const size_t k = m.classes;
  const int32_t* next = m.next.data();
  const uint16_t* cls = m.char_class.data();
  const int32_t* out = m.out_index.data();
  int32_t best = limit;
  size_t best_end = 0;
  int32_t best_len = 0;
  int32_t s = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    // A character outside the table is treated as class 0, which leads back to the root from any
    // state.
    size_t cl = c <= 0xFFFF ? cls[c] : 0;
    s = next[static_cast<size_t>(s) * k + cl];
    // Strictly less, so a later occurrence of the same pattern does not replace the first one.
    if (out[s] < best) {
      best = out[s];
      best_end = i;
      best_len = m.out_length[static_cast<size_t>(s)];
      if (best == m.lowest) break;
    }
  }
  if (best >= limit) return false;
  index = best;
  // best_end is the 0-based place of the last character. In "xabc" the pattern "abc" ends at 3, so
  // the position is 3 + 2 - 3 = 2.
  position = static_cast<int32_t>(best_end + 2 - static_cast<size_t>(best_len));
  return true;
}

// ---- OpenDBCache ----

bool OpenDBCache::Open(const std::wstring& path, int32_t groupType, int32_t recordOffset,
                       int32_t recordCount) {
  // False only when the file cannot be opened. A file shorter than its record count still opens,
  // with fewer records indexed.
  if (!file_.Open(path)) return false;
  group_type_ = groupType;
  record_offset_ = recordOffset;
  record_count_ = recordCount;
  if (groupType == 2)
    IndexPatterns();
  else
    IndexMD5();
  return true;
}

// recordOffset is 1-based, so with offset 1001 record 0 starts at byte 1000. The record must lie
// in the file as a whole, even when length asks for less of it.
bool OpenDBCache::ReadRecordBytes(int32_t recordOffset, int64_t index, size_t length,
                                  uint8_t* out) const {
  const size_t record = group_type_ == 2 ? kPatternRecordLength : kMD5RecordLength;
  int64_t at = static_cast<int64_t>(recordOffset) - 1 + index * static_cast<int64_t>(record);
  if (at < 0 || static_cast<uint64_t>(at) + record > file_.Size()) return false;
  return file_.ReadAt(static_cast<uint64_t>(at), out, length) == length;
}

void OpenDBCache::IndexMD5() {
  // A probe can reach records 0 to count - 1, and record 0 when the count is 0.
  int64_t wanted = std::max<int64_t>(record_count_, 1);
  int64_t base = static_cast<int64_t>(record_offset_) - 1;
  int64_t fit = 0;
  if (base >= 0 && static_cast<uint64_t>(base) <= file_.Size())
    fit = static_cast<int64_t>((file_.Size() - static_cast<uint64_t>(base)) / kMD5RecordLength);
  // Bounded by what the file really holds, so a record count that is too high cannot cause an
  // oversized allocation.
  indexed_ = static_cast<size_t>(std::min(wanted, fit));
  signatures_.assign(indexed_ * kSignatureFieldLength, 0);
  names_.assign(indexed_ * kNameFieldLength, 0);
  ascii_.assign(indexed_, 0);
  uint8_t key[kSignatureFieldLength];
  // The cipher starts afresh at each field, so one copy of the keystream serves the signatures of
  // all records.
  CopyKeystream(KeyRole::kCacheRecord, key, kSignatureFieldLength);
  std::vector<uint8_t> chunk;
  for (size_t first = 0; first < indexed_; first += kChunkRecords) {
    size_t n = std::min(kChunkRecords, indexed_ - first);
    chunk.resize(n * kMD5RecordLength);
    size_t got = file_.ReadAt(static_cast<uint64_t>(base) + first * kMD5RecordLength, chunk.data(),
                              chunk.size());
    if (got != chunk.size()) {  // the file changed under us: keep what was read whole
      // A record read in part is dropped. Lowering indexed_ also ends the outer loop after this
      // block.
      indexed_ = first + got / kMD5RecordLength;
      signatures_.resize(indexed_ * kSignatureFieldLength);
      names_.resize(indexed_ * kNameFieldLength);
      ascii_.resize(indexed_);
      n = indexed_ - first;
    }
    for (size_t r = 0; r < n; ++r) {
      uint8_t* sig = &signatures_[(first + r) * kSignatureFieldLength];
      const uint8_t* src = &chunk[r * kMD5RecordLength + kSignatureFieldOffset];
      for (size_t b = 0; b < kSignatureFieldLength; ++b) sig[b] = src[b] ^ key[b];
      // Names stay enciphered in memory; ReadName deciphers the one it is asked for.
      std::memcpy(&names_[(first + r) * kNameFieldLength], &chunk[r * kMD5RecordLength],
                  kNameFieldLength);
      ascii_[first + r] = IsAscii(sig, kSignatureFieldLength);
    }
  }
}

// cmp is the order of the stored signature relative to md5: -1 before, 0 equal, 1 after. False
// means the record could not be read, and cmp is then unset.
bool OpenDBCache::CompareSignature(int32_t recordOffset, int64_t index, std::wstring_view md5,
                                   int& cmp) const {
  uint8_t buffer[kSignatureFieldLength];
  const uint8_t* sig = nullptr;
  bool ascii = false;
  // The memory index holds only for the offset the cache was opened with; another offset, or an
  // index beyond it, is read from the file.
  if (recordOffset == record_offset_ && index >= 0 && static_cast<size_t>(index) < indexed_) {
    sig = &signatures_[static_cast<size_t>(index) * kSignatureFieldLength];
    ascii = ascii_[static_cast<size_t>(index)] != 0;
  } else {
    uint8_t record[kMD5RecordLength];
    if (!ReadRecordBytes(recordOffset, index, kMD5RecordLength, record)) return false;
    std::memcpy(buffer, record + kSignatureFieldOffset, kSignatureFieldLength);
    CipherBytes(buffer, kSignatureFieldLength, KeyRole::kCacheRecord);
    sig = buffer;
    ascii = IsAscii(sig, kSignatureFieldLength);
  }
  if (ascii) {
    // ANSI bytes below 0x80 are their own characters: compare without converting.
    size_t n = std::min(kSignatureFieldLength, md5.size());
    for (size_t k = 0; k < n; ++k) {
      uint32_t a = sig[k], b = static_cast<uint32_t>(md5[k]);
      if (a != b) {
        cmp = a < b ? -1 : 1;
        return true;
      }
    }
    // Equal up to the shorter length: the longer one sorts after, as in the wide-string comparison
    // below, so both paths give one order.
    cmp = kSignatureFieldLength < md5.size() ? -1 : (kSignatureFieldLength > md5.size() ? 1 : 0);
    return true;
  }
  std::wstring t =
      text::FromAnsi(std::string_view(reinterpret_cast<const char*>(sig), kSignatureFieldLength));
  int c = std::wstring_view(t).compare(md5);
  cmp = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return true;
}

bool OpenDBCache::ReadName(int32_t recordOffset, int64_t index, std::wstring& name) const {
  if (recordOffset == record_offset_ && index >= 0 && static_cast<size_t>(index) < indexed_) {
    name =
        ReadCipheredField(&names_[static_cast<size_t>(index) * kNameFieldLength], kNameFieldLength);
    return true;
  }
  uint8_t record[kMD5RecordLength];
  if (!ReadRecordBytes(recordOffset, index, kMD5RecordLength, record)) return false;
  name = ReadCipheredField(record, kNameFieldLength);
  return true;
}

void OpenDBCache::IndexPatterns() {
  int64_t base = static_cast<int64_t>(record_offset_) - 1;
  int64_t wanted = std::max<int64_t>(record_count_, 0);
  int64_t fit = 0;
  if (base >= 0 && static_cast<uint64_t>(base) <= file_.Size())
    fit = static_cast<int64_t>((file_.Size() - static_cast<uint64_t>(base)) / kPatternRecordLength);
  size_t count = static_cast<size_t>(std::min(wanted, fit));
  // Remembers that patterns are missing, so that FindPattern does not report a plain "no match"
  // for a set it could not check in full.
  truncated_ = count < static_cast<size_t>(wanted);
  names_.assign(count * kNameFieldLength, 0);
  std::vector<uint8_t> chunk;
  for (size_t first = 0; first < count; first += kChunkRecords) {
    size_t n = std::min(kChunkRecords, count - first);
    chunk.resize(n * kPatternRecordLength);
    size_t got = file_.ReadAt(static_cast<uint64_t>(base) + first * kPatternRecordLength,
                              chunk.data(), chunk.size());
    if (got != chunk.size()) {
      n = got / kPatternRecordLength;
      count = first + n;
      truncated_ = true;
      names_.resize(count * kNameFieldLength);
    }
    for (size_t r = 0; r < n; ++r) {
      const uint8_t* rec = &chunk[r * kPatternRecordLength];
      int32_t index = static_cast<int32_t>(first + r);
      // Stored even for a record skipped below, so that a record's index stays its place in
      // names_.
      std::memcpy(&names_[static_cast<size_t>(index) * kNameFieldLength], rec + 5,
                  kNameFieldLength);
      uint8_t kind = rec[0];
      // Little-endian, byte by byte: 10 00 00 00 in hex is offset 16, and FF FF FF FF is -1, a
      // text pattern.
      int32_t offset = static_cast<int32_t>(
          static_cast<uint32_t>(rec[1]) | (static_cast<uint32_t>(rec[2]) << 8) |
          (static_cast<uint32_t>(rec[3]) << 16) | (static_cast<uint32_t>(rec[4]) << 24));
      std::wstring pattern = ReadCipheredField(rec + kPatternFieldOffset, kPatternFieldLength);
      // An empty pattern would match every file of its type; such a record never matches.
      if (pattern.empty()) continue;
      auto& slot = kinds_[kind];
      if (!slot) slot = std::make_unique<KindIndex>();
      if (offset < 0)
        slot->text.Add(index, pattern);
      else
        slot->bytes.push_back({index, offset, std::move(pattern)});
    }
  }
  for (auto& k : kinds_)
    if (k) k->text.Build();
}

// Returns 1 with match filled, 0 for no match, or -1 for no match in a cache whose patterns were
// not all loaded. hexText has to be in lower-case digits, as PreparePattern stores them, because
// the comparison is exact.
int OpenDBCache::FindPattern(int32_t fileType, std::wstring_view hexText, std::wstring_view rawText,
                             PatternMatch& match) const {
  const KindIndex* k =
      fileType >= 0 && fileType <= 255 ? kinds_[static_cast<size_t>(fileType)].get() : nullptr;
  int32_t best = INT32_MAX, best_pos = 0;
  if (k) {
    int32_t ti = -1, tp = 0;
    if (k->text.Find(rawText, INT32_MAX, ti, tp)) {
      best = ti;
      best_pos = tp;
    }
    for (const auto& b : k->bytes) {
      // The list ascends by index, so from here on nothing can beat the text hit already found.
      if (b.index >= best) break;
      // The pattern's characters at character position offset x 2 + 1 of the hex text.
      uint64_t at = static_cast<uint64_t>(b.offset) * 2;
      if (at + b.pattern.size() > hexText.size()) continue;
      if (hexText.compare(static_cast<size_t>(at), b.pattern.size(), b.pattern) != 0) continue;
      best = b.index;
      // Unlike a text hit, which gives its start, this is the offset plus the pattern's length in
      // bytes: "4d5a" at offset 16 gives 18.
      best_pos = b.offset + static_cast<int32_t>(b.pattern.size() / 2);
      break;
    }
  }
  if (best == INT32_MAX) return truncated_ ? -1 : 0;
  match.index = best;
  match.position = best_pos;
  match.name =
      ReadCipheredField(&names_[static_cast<size_t>(best) * kNameFieldLength], kNameFieldLength);
  return 1;
}

}  // namespace threat_db

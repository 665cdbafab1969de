// Path patterns of the exclusion lists and the file-system auto actions, and
// the wildcard search of the process inspection (the one matcher of the program).
//
// A path matches an entry when, both lower-cased, the path equals the entry or
// matches it as a pattern: "*" any run of characters (backslashes included),
// "?" any one character, "#" one digit 0-9, "[list]" one character of the list
// (ranges such as a-z allowed), "[!list]" one character not in it; every other
// character stands for itself. Inside a list "[" , "*", "?" and "#" are
// ordinary; "-" first or last is itself; "[[]" is a literal "[". A "[" without
// a closing "]" stands for itself, "[]" matches nothing (zero characters), and
// a descending range ("[z-a]") matches no character.
//
// An entry may instead keep its wildcards inside one folder (Reach::kOneFolder,
// the program's built-in exclusions): then no "*", "?", "#" or list takes a
// "\" or "/", so "c:\app\k*.dat" names files of that folder only and
// never what lies in a sub-folder whose name starts alike.
//
// The lists are tested for every scanned file, so an entry is lower-cased and
// compiled once (literal head and tail for a quick reject) and a path is
// lower-cased once per test; the first matching entry wins.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basPathPattern {

// How far an entry's wildcards reach (see the top of the file).
enum class Reach : uint8_t { kAcrossFolders, kOneFolder };

// Lower case as every list compares it (the program's one case fold).
std::wstring LowerPath(std::wstring_view text);

// True when the path matches the entry (both lower-cased here).
bool PathMatches(std::wstring_view path, std::wstring_view entry);

// One entry, lower-cased and compiled.
class CompiledPattern {
 public:
  explicit CompiledPattern(std::wstring_view entry, Reach reach = Reach::kAcrossFolders);
  // lower_path must already be lower-cased (LowerPath).
  bool Matches(std::wstring_view lower_path) const;
  // The same without taking a path equal to the entry's text as a match, so
  // "#" or "[" in the entry are pattern characters only (the defence rules).
  bool MatchesAsPattern(std::wstring_view lower_path) const;
  const std::wstring& LowerText() const { return lower_; }

 private:
  enum class Kind : uint8_t { kLiteral, kAny, kDigit, kSet, kStar };
  struct Token {
    Kind kind;
    wchar_t ch;        // kLiteral
    bool negate;       // kSet
    uint32_t set_at;   // kSet: first range in ranges_
    uint32_t set_len;  // kSet: number of ranges
  };
  bool MatchTokens(std::wstring_view text, size_t first, size_t last) const;
  bool TokenAccepts(const Token& t, wchar_t c) const;

  std::wstring lower_;
  std::vector<Token> tokens_;
  std::vector<std::pair<wchar_t, wchar_t>> ranges_;
  bool one_folder_ = false;  // no wildcard takes a separator
  bool plain_ = true;        // no pattern character: equality decides
  bool has_star_ = false;
  size_t min_length_ = 0;  // characters the non-star tokens need
  size_t head_ = 0;        // literal tokens before the first other token
  size_t tail_ = 0;        // literal tokens after the last star
  std::wstring head_text_, tail_text_;
};

// An ordered list of entries; Find answers the index of the first entry that
// matches a path, or -1.
class CompiledPatternList {
 public:
  void Assign(const std::vector<std::wstring>& entries, Reach reach = Reach::kAcrossFolders);
  void Append(std::wstring_view entry, Reach reach = Reach::kAcrossFolders);
  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  int32_t Find(std::wstring_view path) const;
  int32_t FindLower(std::wstring_view lower_path) const;

 private:
  std::vector<CompiledPattern> entries_;
};

}  // namespace basPathPattern

/*
 * Matches paths against entries with the wildcards *, ?, # and [sets], ignoring case. The
 * constructor lowers an entry and breaks it into tokens, with the literal text at its start and
 * end kept aside. Matches expects a path already lowered; it tries plain equality, then length,
 * start and end, and walks the remaining tokens last. CompiledPatternList keeps entries in order
 * and answers the index of the first that matches.
 */
#include "foundation/path_pattern.h"

#include "foundation/text_codec.h"

namespace basPathPattern {
namespace {

inline wchar_t Fold(wchar_t c) {
  // ASCII is folded directly, 'A' (65) to 'a' (97), and the general lookup is left to other
  // characters.
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  return text::LowerChar(c);
}

inline bool IsFolderSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring LowerPath(std::wstring_view text) {
  std::wstring out(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = Fold(text[i]);
  return out;
}

CompiledPattern::CompiledPattern(std::wstring_view entry, Reach reach)
    : lower_(LowerPath(entry)), one_folder_(reach == Reach::kOneFolder) {
  const std::wstring& p = lower_;
  for (size_t i = 0; i < p.size(); ++i) {
    wchar_t c = p[i];
    if (c == L'*') {
      plain_ = false;
      has_star_ = true;
      // Stars in a row mean the same as one, so "a**b" keeps a single star token.
      if (tokens_.empty() || tokens_.back().kind != Kind::kStar)
        tokens_.push_back({Kind::kStar, 0, false, 0, 0});
    } else if (c == L'?') {
      plain_ = false;
      tokens_.push_back({Kind::kAny, 0, false, 0, 0});
    } else if (c == L'#') {
      plain_ = false;
      tokens_.push_back({Kind::kDigit, 0, false, 0, 0});
    } else if (c == L'[' && p.find(L']', i + 1) != std::wstring::npos) {
      // A "[" reaches this branch only if a "]" follows somewhere; without one it becomes a
      // literal.
      plain_ = false;
      size_t close = p.find(L']', i + 1);
      std::wstring_view body(p.data() + i + 1, close - i - 1);
      i = close;
      if (body.empty()) continue;  // "[]": zero characters
      // The set is kept as a position in ranges_, not a pointer, because ranges_ may move while it
      // grows.
      Token t{Kind::kSet, 0, false, static_cast<uint32_t>(ranges_.size()), 0};
      // "[!]" leaves an empty negated set, which accepts any one character, subject to the
      // one-folder rule.
      if (body[0] == L'!') {
        t.negate = true;
        body.remove_prefix(1);
      }
      for (size_t j = 0; j < body.size();) {
        // A dash makes a range only between two characters: "[a-c]" is one range, while "[a-]" is
        // the two characters "a" and "-".
        if (j + 2 < body.size() && body[j + 1] == L'-') {
          ranges_.emplace_back(body[j], body[j + 2]);  // descending: matches nothing
          j += 3;
        } else {
          ranges_.emplace_back(body[j], body[j]);
          j += 1;
        }
      }
      t.set_len = static_cast<uint32_t>(ranges_.size() - t.set_at);
      tokens_.push_back(t);
    } else {
      tokens_.push_back({Kind::kLiteral, c, false, 0, 0});
    }
  }
  // Each token but a star takes one character, so "a*b?c.txt" needs at least 8. Its head is "a"
  // and its tail "c.txt".
  for (const Token& t : tokens_)
    if (t.kind != Kind::kStar) ++min_length_;
  while (head_ < tokens_.size() && tokens_[head_].kind == Kind::kLiteral)
    head_text_ += tokens_[head_++].ch;
  // A tail is kept only with a star. Without one the length is fixed and the walk after the head
  // covers the rest.
  if (has_star_) {
    size_t n = tokens_.size();
    while (tail_ < n - head_ && tokens_[n - 1 - tail_].kind == Kind::kLiteral) ++tail_;
    for (size_t k = n - tail_; k < n; ++k) tail_text_ += tokens_[k].ch;
  }
}

bool CompiledPattern::TokenAccepts(const Token& t, wchar_t c) const {
  // Comes before the switch so that "?" and negated sets cannot take a separator either; within
  // one folder only a literal matches one.
  if (one_folder_ && t.kind != Kind::kLiteral && IsFolderSeparator(c)) return false;
  switch (t.kind) {
    case Kind::kLiteral:
      return c == t.ch;
    case Kind::kAny:
      return true;
    case Kind::kDigit:
      return c >= L'0' && c <= L'9';
    case Kind::kSet: {
      bool in = false;
      for (uint32_t k = 0; k < t.set_len && !in; ++k) {
        const auto& r = ranges_[t.set_at + k];
        in = c >= r.first && c <= r.second;
      }
      return in != t.negate;
    }
    case Kind::kStar:
      break;
  }
  return false;
}

// Every token but a star takes exactly one character, so the classic
// backtrack-to-the-last-star walk is complete and linear in practice. Kept
// inside one folder a star cannot take a separator: the text's separators are
// then matched by the entry's own, in order, and the leftmost placement of
// each piece between stars is still the best, so a star that would have to
// take one ends the walk.
bool CompiledPattern::MatchTokens(std::wstring_view text, size_t first, size_t last) const {
  size_t t = 0, p = first;
  size_t star_p = SIZE_MAX, star_t = 0;
  while (t < text.size()) {
    if (p < last && tokens_[p].kind == Kind::kStar) {
      star_p = ++p;
      star_t = t;
    } else if (p < last && TokenAccepts(tokens_[p], text[t])) {
      ++p;
      ++t;
    } else if (star_p != SIZE_MAX && !(one_folder_ && IsFolderSeparator(text[star_t]))) {
      // Lets the last star take one more character and retries what follows it. For "*a?" on "aab"
      // the first try uses up the tokens at "aa"; the retry from the second character matches
      // "ab".
      p = star_p;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < last && tokens_[p].kind == Kind::kStar) ++p;
  return p == last;
}

bool CompiledPattern::Matches(std::wstring_view path) const {
  // An entry also matches its own text literally: "a[1].txt" matches the file of that name,
  // although as a pattern it stands for "a1.txt".
  if (path.size() == lower_.size() && path == lower_) return true;
  return !plain_ && MatchesAsPattern(path);
}

bool CompiledPattern::MatchesAsPattern(std::wstring_view path) const {
  if (plain_) return path == lower_;
  // Also protects the subtractions below: a path of at least min_length_ characters is never
  // shorter than head and tail together.
  if (has_star_ ? path.size() < min_length_ : path.size() != min_length_) return false;
  if (path.compare(0, head_, head_text_) != 0) return false;
  if (tail_ && path.compare(path.size() - tail_, tail_, tail_text_) != 0) return false;
  // Head and tail are already compared, so just the middle of the path meets the tokens between
  // them.
  return MatchTokens(path.substr(head_, path.size() - head_ - tail_), head_,
                     tokens_.size() - tail_);
}

bool PathMatches(std::wstring_view path, std::wstring_view entry) {
  // Compiles the entry on every call; a CompiledPatternList does that once for repeated tests.
  return CompiledPattern(entry).Matches(LowerPath(path));
}

void CompiledPatternList::Assign(const std::vector<std::wstring>& entries, Reach reach) {
  entries_.clear();
  entries_.reserve(entries.size());
  for (const auto& e : entries) entries_.emplace_back(e, reach);
}

void CompiledPatternList::Append(std::wstring_view entry, Reach reach) {
  entries_.emplace_back(entry, reach);
}

// The path must already be lowered. Entries are tried in the order they were added, so the first
// match wins, and -1 means none.
int32_t CompiledPatternList::FindLower(std::wstring_view lower_path) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Matches(lower_path)) return static_cast<int32_t>(i);
  return -1;
}

int32_t CompiledPatternList::Find(std::wstring_view path) const {
  // One fold per test; a thread-local buffer spares the allocation.
  thread_local std::wstring lower;
  // The buffer keeps its capacity between calls. The answer is an index, so nothing refers to the
  // buffer after the return.
  lower.resize(path.size());
  for (size_t i = 0; i < path.size(); ++i) lower[i] = Fold(path[i]);
  return FindLower(lower);
}

}  // namespace basPathPattern

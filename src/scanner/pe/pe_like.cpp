/*
 * Compares a text with a wildcard pattern. Like turns the pattern into tokens, so that brackets
 * and runs of stars are worked out once, then walks text and tokens side by side, going back to
 * the latest star when a character does not fit.
 */
#include "scanner/pe/pe_like.h"

#include <vector>

namespace basPELike {
namespace {

// list points into the pattern's own characters, so the pattern must outlive its tokens.
struct Token {
  enum Kind { kChar, kAny, kDigit, kList, kStar } kind = kChar;
  wchar_t ch = 0;
  bool negate = false;
  std::wstring_view list;  // the bracket's inside, without "!"
};

std::vector<Token> Tokenize(std::wstring_view p) {
  std::vector<Token> out;
  for (size_t i = 0; i < p.size(); ++i) {
    Token t;
    switch (p[i]) {
      case L'?':
        t.kind = Token::kAny;
        break;
      case L'*':
        // Runs of stars match like one star.
        if (!out.empty() && out.back().kind == Token::kStar) continue;
        t.kind = Token::kStar;
        break;
      case L'#':
        t.kind = Token::kDigit;
        break;
      case L'[': {
        // The first "]" closes the list, so "[]" is an empty list that matches no character and
        // "[!]" matches any one.
        size_t close = p.find(L']', i + 1);
        if (close == std::wstring_view::npos) {  // an open bracket stands for itself
          t.ch = p[i];
          break;
        }
        t.kind = Token::kList;
        std::wstring_view inside = p.substr(i + 1, close - i - 1);
        if (!inside.empty() && inside[0] == L'!') {
          t.negate = true;
          inside.remove_prefix(1);
        }
        t.list = inside;
        i = close;
        break;
      }
      default:
        t.ch = p[i];
    }
    out.push_back(t);
  }
  return out;
}

bool InList(wchar_t c, std::wstring_view list) {
  for (size_t i = 0; i < list.size(); ++i) {
    // "-" forms a range only between two characters; first or last in the list it stands for
    // itself. A reversed range such as "z-a" matches nothing.
    if (i + 2 < list.size() && list[i + 1] == L'-') {
      if (c >= list[i] && c <= list[i + 2]) return true;
      i += 2;
    } else if (list[i] == c) {
      return true;
    }
  }
  return false;
}

bool MatchOne(const Token& t, wchar_t c) {
  switch (t.kind) {
    case Token::kChar:
      return t.ch == c;
    case Token::kAny:
      return true;
    case Token::kDigit:
      return c >= L'0' && c <= L'9';
    case Token::kList:
      return InList(c, t.list) != t.negate;
    case Token::kStar:
      break;
  }
  return false;
}

}  // namespace

bool Like(std::wstring_view text, std::wstring_view pattern) {
  std::vector<Token> tokens = Tokenize(pattern);
  // Every token but "*" takes exactly one character, so the greedy walk that
  // returns to the last star on a mismatch finds a match when one exists.
  size_t ti = 0, pi = 0;
  size_t star = SIZE_MAX, star_text = 0;
  while (ti < text.size()) {
    if (pi < tokens.size() && tokens[pi].kind == Token::kStar) {
      star = pi++;
      star_text = ti;
    } else if (pi < tokens.size() && MatchOne(tokens[pi], text[ti])) {
      ++pi;
      ++ti;
    } else if (star != SIZE_MAX) {
      // The star takes one more character and the tokens after it start over. For "aab" and "*ab",
      // "b" fails at the second "a", so the star takes the first "a" and "ab" then fits.
      pi = star + 1;
      ti = ++star_text;
    } else {
      return false;
    }
  }
  while (pi < tokens.size() && tokens[pi].kind == Token::kStar) ++pi;
  // Tokens left over mean the text was too short; an empty text matches only an empty pattern or
  // stars.
  return pi == tokens.size();
}

// "#" and "[" do not count: a text with only these is no pattern here, though Like would treat
// them as special.
bool HasWildcard(std::wstring_view pattern) {
  return pattern.find_first_of(L"*?") != std::wstring_view::npos;
}

}  // namespace basPELike

// The wildcard comparison of the packer signature list and the behaviour
// rules: "?" one character, "*" any run of characters, "#" one digit, "[abc]"
// or "[a-z]" one character of the list, "[!abc]" one character not in it.
// Case-sensitive; callers that want otherwise lower-case both sides first.
#pragma once
#include <string_view>

namespace basPELike {

bool Like(std::wstring_view text, std::wstring_view pattern);

// True when the pattern holds "*" or "?" (the rules compare such texts as
// patterns and all others for equality).
bool HasWildcard(std::wstring_view pattern);

}  // namespace basPELike

// The update module's URL and text routines: the same rules as the HTTP
// client's ParseURL, StartsWith and Trace (update/http_base.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace basUpdate {

bool SplitURL(std::wstring_view url, int32_t& port, std::wstring& host, std::wstring& folder,
              std::wstring& path, std::wstring& query);
bool StartsWithText(std::wstring_view text, std::wstring_view prefix);
int32_t FindAfter(int32_t start, std::wstring_view text, std::wstring_view sought);

}  // namespace basUpdate

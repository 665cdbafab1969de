/*
 * Hands the update module's URL splitting, prefix test and text search straight to the static
 * routines of cHTTPBase, returning their results unchanged, so no rules are kept here.
 */
#include "update/update_url.h"

#include "update/http_base.h"

namespace basUpdate {

bool SplitURL(std::wstring_view url, int32_t& port, std::wstring& host, std::wstring& folder,
              std::wstring& path, std::wstring& query) {
  return cHTTPBase::ParseURL(url, port, host, folder, path, query);
}

bool StartsWithText(std::wstring_view text, std::wstring_view prefix) {
  return cHTTPBase::StartsWith(text, prefix);
}

int32_t FindAfter(int32_t start, std::wstring_view text, std::wstring_view sought) {
  return cHTTPBase::Trace(start, text, sought);
}

}  // namespace basUpdate

/*
 * Answers connection questions through WinINet and connected_state::Query. The three state getters
 * each query anew, so flags and name read in separate calls may describe different moments.
 */
#include <windows.h>
#include <wininet.h>

#include "foundation/text_codec.h"
#include "update/connected_state.h"
#include "update/http_base.h"
#include "update/network_connection.h"

namespace {
constexpr size_t kNameChars = 512;
}

bool cNetworkConnection::CheckConnection(std::wstring_view url) const {
  const std::string ansi = text::ToAnsi(url);
  return InternetCheckConnectionA(ansi.c_str(), FLAG_ICC_FORCE_CONNECTION, 0) != FALSE;
}

bool cNetworkConnection::IsConnected() const { return connected_state::Query(kNameChars).ok; }

uint32_t cNetworkConnection::ConnType() const { return connected_state::Query(kNameChars).flags; }

std::wstring cNetworkConnection::ConnName() const {
  // The queried name is ANSI text, so it is decoded before trimming.
  return cHTTPBase::TrimText(text::FromAnsi(connected_state::Query(kNameChars).name));
}

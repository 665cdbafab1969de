// The connection state: Wine's own answer (a LAN), the other kinds through the
// connected-state source, InternetCheckConnection against a listening and a
// refused port, and the UTF-8 conversion of the multi-language library.
#include "update/test_server.h"  // winsock2 before windows.h

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "update/connected_state.h"
#include "update/http_client.h"
#include "update/network_connection.h"
#include "update/utf8_conversion.h"

namespace {

// Installs a connected-state source for one test.
class FakeState {
 public:
  // The lambda captures ok, flags and name by value, because it is called long after this
  // constructor has returned.
  FakeState(bool ok, uint32_t flags, std::string name) {
    connected_state::SetSource([=](size_t chars) {
      connected_state::Answer a{ok, flags, name};
      // The name is padded or cut to one more than the characters asked for. A short name is
      // followed by NULs, as in a fixed buffer, and the readers must find its end themselves.
      a.name.resize(chars + 1, '\0');
      return a;
    });
  }
  // The source is shared by the whole program, so it is taken out when the test ends and does not
  // answer for later tests.
  ~FakeState() { connected_state::SetSource(nullptr); }
};

TEST(ConnectionState, WineAnswersALan) {
  cHTTP http;
  ASSERT_TRUE(http.IsConnectionReady());
  EXPECT_EQ(http.ConnectionType(), cHTTP::kLan);
  EXPECT_EQ(http.ConnectionTypeName(), L"Lan");
  cNetworkConnection net;
  EXPECT_TRUE(net.IsConnected());
  EXPECT_TRUE(net.ConnType() & 0x02);
  EXPECT_EQ(cNetworkConnection::ConnTypeDevice(net.ConnType()), L"LAN");
}

TEST(ConnectionState, KindsFromTheSource) {
  struct Case {
    uint32_t flags;
    bool ok;
    int32_t type;
    const wchar_t* type_name;
    const wchar_t* device;
  };
  // The rows are checked through both classes, which rank the bits differently: for 0x03 cHTTP
  // says Modem while cNetworkConnection says LAN. 0x10 alone gives type 5 and no device text.
  const Case cases[] = {
      {0x01 | 0x10, true, 1, L"Modem", L"Modem"},
      {0x03, true, 1, L"Modem", L"LAN"},
      {0x04, true, 3, L"Proxy", L"代理服务器"},
      {0x08, true, 4, L"ModemBusy", L""},
      {0x20, false, 6, L"Offline", L"离线"},
      {0x10, false, 5, L"(未知)", L""},
  };
  // The explicit length 5 keeps the NUL and the "junk" behind it. A reader that took the whole
  // buffer, not the text up to the first NUL, would fail the name checks below.
  const std::string name = text::ToAnsi(L"宽带连接") + std::string("\0junk", 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // Declared before http and net, so it is destroyed after them and the source stays in place
    // while they are used.
    FakeState state(c.ok, c.flags, name);
    cHTTP http;
    EXPECT_EQ(http.IsConnectionReady(), c.ok);
    EXPECT_EQ(http.ConnectionType(), c.type);
    EXPECT_EQ(http.ConnectionTypeName(), c.type_name);
    EXPECT_EQ(http.ConnectionName(), L"宽带连接");
    cNetworkConnection net;
    EXPECT_EQ(net.IsConnected(), c.ok);
    EXPECT_EQ(net.ConnType(), c.flags);
    EXPECT_EQ(cNetworkConnection::ConnTypeDevice(net.ConnType()), c.device);
    EXPECT_EQ(net.ConnName(), L"宽带连接");
  }
  // An empty name arrives as nothing but NULs and must read as an empty string.
  FakeState unnamed(true, 0x02, std::string());
  EXPECT_EQ(cNetworkConnection().ConnName(), L"");
}

TEST(ConnectionState, CheckConnectionReachesAListeningPort) {
  update_test::TestServer server;
  cNetworkConnection net;
  EXPECT_TRUE(net.CheckConnection(server.Url(L"/")));
  EXPECT_FALSE(net.CheckConnection(L"http://127.0.0.1:" +
                                   std::to_wstring(update_test::RefusedPort()) + L"/"));
}

TEST(UTF82, ConvertsThroughTheLanguageLibrary) {
  cUTF82 utf8;
  // The sample has UTF-8 sequences of one to four bytes: 3 + 3 for the two Chinese characters, 1 +
  // 1 for the blank and "a", 2 for U+00E9 and 4 for U+1F600, 14 in all. The last is a surrogate
  // pair in Windows' 16-bit wchar_t.
  const std::wstring text = L"中文 a\u00e9\U0001F600";
  const std::vector<uint8_t> bytes = utf8.StringToUTF8(text);
  const std::string expected = "\xE4\xB8\xAD\xE6\x96\x87 a\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(utf8.UTF8ToString(bytes), text);
  EXPECT_TRUE(utf8.StringToUTF8(L"").empty());
  EXPECT_EQ(utf8.UTF8ToString({}), L"");
}

}  // namespace

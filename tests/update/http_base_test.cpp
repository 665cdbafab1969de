// The HTTP client's portable rules: URL splitting, percent-encoding, the text
// searches, query splitting, form fields and the request they make, the read
// size and the names of the connection kinds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "update/http_base.h"
#include "update/network_connection.h"
#include "update/update_url.h"

namespace {

// One URL and the parts expected from it. Where ok is false the parts are not compared, because
// the call must then leave its outputs alone.
struct UrlCase {
  const wchar_t* url;
  bool ok;
  int32_t port;
  const wchar_t* host;
  const wchar_t* folder;
  const wchar_t* path;
  const wchar_t* query;
};

TEST(ParseURL, Table) {
  // The folder runs to the last "/" and the query starts after "?". The port is 80 when none is
  // given, and 0 when the ":" has no digits after it. Without a dotted host the folder lacks the
  // leading "/" that the path has. A URL with no "/" after the host, or with a port too large for
  // a number, is refused.
  const UrlCase cases[] = {
      {L"http://update.example.com:8080/files/zh/KorvantaUpdateInfo.zip?v=2&lang=zh", true, 8080,
       L"update.example.com", L"/files/zh/", L"/files/zh/KorvantaUpdateInfo.zip", L"v=2&lang=zh"},
      {L"HTTP://update.example.com/a.zip", true, 80, L"update.example.com", L"/", L"/a.zip", L""},
      {L"update.example.com/", true, 80, L"update.example.com", L"/", L"/", L""},
      {L"127.0.0.1:81/x/y", true, 81, L"127.0.0.1", L"/x/", L"/x/y", L""},
      // No dot in the host: the whole URL is the path.
      {L"http://localhost/files/a.zip", true, 80, L"", L"localhost/files/", L"/localhost/files/a.zip",
       L""},
      {L"http://localhost:8080/a.zip?x", true, 8080, L"", L"localhost:8080/",
       L"/localhost:8080/a.zip", L"x"},
      {L"a.b/?q", true, 80, L"a.b", L"/", L"/", L"q"},
      // A "?" or ":" at the first position splits nothing.
      {L"?q/x", true, 80, L"", L"?q/", L"/?q/x", L""},
      {L":80/x", true, 80, L"", L":80/", L"/:80/x", L""},
      {L"a.b:/x", true, 0, L"a.b", L"/", L"/x", L""},
      {L"http://update.example.com", false, 0, L"", L"", L"", L""},
      {L"", false, 0, L"", L"", L"", L""},
      {L"a.b:99999999999/x", false, 0, L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.url));
    // The start values are ones no row expects, so an output that was written to can be told from
    // one left alone. After a refusal the port is still -1 and the four texts still join to
    // "----".
    int32_t port = -1;
    std::wstring host = L"-", folder = L"-", path = L"-", query = L"-";
    ASSERT_EQ(cHTTPBase::ParseURL(c.url, port, host, folder, path, query), c.ok);
    if (!c.ok) {
      EXPECT_EQ(port, -1);
      EXPECT_EQ(host + folder + path + query, L"----");
      continue;
    }
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(query, c.query);
    // The update module's name for the same routine.
    int32_t port2 = 0;
    std::wstring host2, folder2, path2, query2;
    EXPECT_TRUE(basUpdate::SplitURL(c.url, port2, host2, folder2, path2, query2));
    // Joined with "|" so that text which slipped from one part into the next would show as a
    // difference.
    EXPECT_EQ(host2 + L"|" + folder2 + L"|" + path2 + L"|" + query2,
              host + L"|" + folder + L"|" + path + L"|" + query);
  }
}

TEST(URLEncode, Table) {
  struct Case {
    const wchar_t* text;
    int32_t mode;
    const wchar_t* encoded;
  };
  // Mode 1 writes a blank as "+" and takes the bytes of code page 936; mode 2 writes "%20" and
  // takes UTF-8, so the Chinese character gives two bytes in one and three in the other. Of the
  // signs tried, "-" and "/" pass unchanged while "." and "_" are escaped. Modes 0 and 3 give an
  // empty text.
  const Case cases[] = {
      {L"a b", 1, L"a+b"},
      {L"a b", 2, L"a%20b"},
      {L"v1.0", 1, L"v1%2E0"},
      {L"v1.0", 2, L"v1%2E0"},
      {L"a\nb", 1, L"a%0Ab"},
      {L"a\nb", 2, L"a%0Ab"},
      {L"中", 1, L"%D6%D0"},
      {L"中", 2, L"%E4%B8%AD"},
      {L"Az09-/", 1, L"Az09-/"},
      {L"Az09-/", 2, L"Az09-/"},
      {L"_:=?@~", 2, L"%5F%3A%3D%3F%40%7E"},
      {L"_:=?@~", 1, L"%5F%3A%3D%3F%40%7E"},
      {L"€", 1, L"%80"},
      {L"", 2, L""},
      {L"a b", 0, L""},
      {L"a b", 3, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.text) + " mode " + std::to_string(c.mode));
    EXPECT_EQ(cHTTPBase::URLEncode(c.text, c.mode), c.encoded);
  }
}

TEST(TextSearch, TraceAndStartsWith) {
  struct TraceCase {
    int32_t start;
    const wchar_t* text;
    const wchar_t* target;
    int32_t position;
  };
  // Positions count characters from 1, and the search begins after the start: from 1 in "abcABC"
  // the match at 1 is passed over and the one at 4 is found, without regard to case. A start of 0
  // or less, one past the end, or no match gives 0. The largest int32 is there because adding 1 to
  // it would overflow.
  const TraceCase traces[] = {
      {1, L"abcABC", L"abc", 4},  {0, L"abcABC", L"abc", 0},  {-3, L"abc", L"a", 0},
      {3, L"abcABC", L"b", 5},    {1, L"Version=1", L"=", 8}, {6, L"abcABC", L"c", 0},
      {1, L"abc", L"x", 0},       {100, L"abc", L"a", 0},     {2, L"中文中文", L"中", 3},
      {2147483647, L"abc", L"a", 0},
  };
  for (const auto& t : traces) {
    SCOPED_TRACE(text::ToUtf8(t.text) + " from " + std::to_string(t.start));
    EXPECT_EQ(cHTTPBase::Trace(t.start, t.text, t.target), t.position);
    // The update module's function has to give the same position, so the two cannot drift apart.
    EXPECT_EQ(basUpdate::FindAfter(t.start, t.text, t.target), t.position);
  }
  struct StartCase {
    const wchar_t* text;
    const wchar_t* prefix;
    bool starts;
  };
  // An empty prefix matches, even in an empty text. The last row shows that case is ignored beyond
  // ASCII too.
  const StartCase starts[] = {
      {L"HTTP://x", L"http://", true}, {L"http:", L"http://", false}, {L"abc", L"", true},
      {L"", L"", true},                {L"xabc", L"abc", false},      {L"ÉCOLE", L"école", true},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(text::ToUtf8(s.text));
    EXPECT_EQ(cHTTPBase::StartsWith(s.text, s.prefix), s.starts);
    EXPECT_EQ(basUpdate::StartsWithText(s.text, s.prefix), s.starts);
  }
}

TEST(ParseKeyValues, Table) {
  std::vector<std::optional<cKeyValue>> out;
  ASSERT_TRUE(cHTTPBase::ParseKeyValues(L"", out));
  // An empty query is one part without a value, not an empty list, so a caller must test the
  // optional before using it.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].has_value());

  // A value ends at a second "=", so "Version=2.0=x" gives "2.0". An empty value and an empty key
  // are both accepted.
  ASSERT_TRUE(cHTTPBase::ParseKeyValues(L"a=1&Version=2.0=x&empty=&=v", out));
  ASSERT_EQ(out.size(), 4u);
  const std::pair<const wchar_t*, const wchar_t*> expected[] = {
      {L"a", L"1"}, {L"Version", L"2.0"}, {L"empty", L""}, {L"", L"v"}};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(out[i].has_value());
    EXPECT_EQ(out[i]->Key, expected[i].first);
    EXPECT_EQ(out[i]->Value, expected[i].second);
  }

  // Every part must hold "=".
  EXPECT_FALSE(cHTTPBase::ParseKeyValues(L"a=1&b", out));
  // The vector still held the four parts of the call before; a failure has to clear it, even
  // though "a=1" was good.
  EXPECT_TRUE(out.empty());
  // A "&" at the end makes an empty last part, which has no "=" and so fails the whole query.
  EXPECT_FALSE(cHTTPBase::ParseKeyValues(L"a=1&", out));
}

TEST(TrimText, EndsAtTheFirstNul) {
  // The length 8 is given because the literal would otherwise stop at its own NUL and the cut
  // would go untested.
  EXPECT_EQ(cHTTPBase::TrimText(std::wstring(L"lan\0rest", 8)), L"lan");
  EXPECT_EQ(cHTTPBase::TrimText(L"whole"), L"whole");
  EXPECT_EQ(cHTTPBase::TrimText(std::wstring(4, L'\0')), L"");
}

TEST(Fields, NamesAreUniqueIgnoringCase) {
  struct Step {
    const wchar_t* name;
    const wchar_t* value;
  };
  // The three spellings of "name" are one field. It keeps the spelling and place of the first and
  // the value of the last, so the text is "Name=c d&page=1".
  const Step steps[] = {{L"Name", L"a"}, {L"page", L"1"}, {L"NAME", L"b"}, {L"name", L"c d"}};
  cHTTPBase http;
  for (const auto& s : steps) http.SetFields(s.name, s.value);
  EXPECT_EQ(http.Fields(L"nAmE"), L"c d");
  EXPECT_EQ(http.Fields(L"PAGE"), L"1");
  EXPECT_EQ(http.Fields(L"missing"), L"");
  EXPECT_EQ(http.FieldText(), L"Name=c d&page=1");
  // The mode is applied when the text is asked for, so the same stored fields can be read raw,
  // then in mode 1, then in mode 2. An unknown mode such as -1 gives no text at all.
  http.SetEncodeFields(1);
  EXPECT_EQ(http.FieldText(), L"Name=c+d&page=1");
  http.SetEncodeFields(2);
  EXPECT_EQ(http.FieldText(), L"Name=c%20d&page=1");
  http.SetEncodeFields(-1);
  EXPECT_EQ(http.FieldText(), L"");

  // Many fields: the table grows as needed.
  cHTTPBase many;
  for (int i = 0; i < 45; ++i) many.SetFields(L"f" + std::to_wstring(i), std::to_wstring(i));
  EXPECT_EQ(many.Fields(L"F44"), L"44");
  EXPECT_EQ(many.Fields(L"f0"), L"0");
}

TEST(PrepareRequest, MethodPathHeaderAndBody) {
  cHTTPBase none;
  // Without fields the path gets no "?" and there is neither header nor body. The method is put in
  // capitals whatever the caller wrote.
  HTTPRequestText r = none.PrepareRequest(L"/a.zip", L"get");
  EXPECT_EQ(r.Method, L"GET");
  EXPECT_EQ(r.Path, L"/a.zip");
  EXPECT_EQ(r.Headers + r.Body, L"");

  cHTTPBase http;
  http.SetFields(L"q", L"x y");
  r = http.PrepareRequest(L"/search", L"Get");
  // The same fields travel after "?" for a GET and in the body for a POST. The form header comes
  // with the body and must be absent for a GET.
  EXPECT_EQ(r.Path, L"/search?q=x y");
  EXPECT_EQ(r.Headers + r.Body, L"");
  r = http.PrepareRequest(L"/search", L"post");
  EXPECT_EQ(r.Method, L"POST");
  EXPECT_EQ(r.Path, L"/search");
  EXPECT_EQ(r.Headers, L"Content-Type: application/x-www-form-urlencoded");
  EXPECT_EQ(r.Body, L"q=x y");
}

TEST(BufferSize, SmallSizesAreRefused) {
  cHTTPBase http;
  EXPECT_EQ(http.BUFFERSIZE(), 65536);
  // The steps run on one object, so each expected value depends on those before it: 1000 first
  // leaves 65536, and after 4096 was taken it leaves 4096. 1023 is refused and 1024 is the
  // smallest size accepted.
  const std::pair<int32_t, int32_t> steps[] = {
      {1000, 65536}, {4096, 4096}, {1000, 4096}, {1023, 4096}, {-5, 4096}, {1024, 1024}};
  for (const auto& [set, after] : steps) {
    http.SetBUFFERSIZE(set);
    EXPECT_EQ(http.BUFFERSIZE(), after) << set;
  }
  EXPECT_EQ(cHTTPBase::PackageSize(), 4096);
  EXPECT_EQ(cHTTPBase::DefaultUserAgent(), L"Mozilla/2.0 (compatible; MSIE 5.5; Windows NT)");
}

TEST(ConnectionKinds, FlagsAndNames) {
  struct Case {
    uint32_t flags;
    int32_t type;
    const wchar_t* name;
    const wchar_t* device;
  };
  // When several bits are set, type and device may pick different ones: 0x03 is type 1, Modem, but
  // device LAN. The bit 0x10 changes nothing beside 0x02, and alone it is as unknown as 0.
  const Case cases[] = {
      {0x01, 1, L"Modem", L"Modem"},       {0x02 | 0x10, 2, L"Lan", L"LAN"},
      {0x03, 1, L"Modem", L"LAN"},         {0x04, 3, L"Proxy", L"代理服务器"},
      {0x08, 4, L"ModemBusy", L""},        {0x20, 6, L"Offline", L"离线"},
      {0x10, 5, L"(未知)", L""},           {0, 5, L"(未知)", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(cHTTPBase::ConnectionTypeFromFlags(c.flags), c.type);
    EXPECT_EQ(cHTTPBase::ConnectionTypeNameOf(c.type), c.name);
    EXPECT_EQ(cNetworkConnection::ConnTypeDevice(c.flags), c.device);
  }
  EXPECT_EQ(cHTTPBase().ConnectionTypeName(), L"(未知)");  // never asked
}

// Where a redirect leads: a path on the same host and port, else refused
// with its reason.
TEST(RedirectTarget, OnlyTheSameServerIsFollowed) {
  struct Case {
    const wchar_t* location;
    // A connection port of 0 means the default: the row with 0 accepts an address that names no
    // port, just as the row with 80 does.
    int32_t port;  // of the connection
    const wchar_t* path;     // empty: refused
    const wchar_t* refusal;  // a part of the reason
  };
  // A relative address is taken from the folder of the current path, so "b.zip" becomes
  // "/files/zh/b.zip"; its own query is kept and "#top" is dropped. Blanks around the address are
  // cut and the host is compared without case. A "user@" before the host or an unreadable port
  // counts as another host. A line break inside is refused, because it could add a header to the
  // next request.
  const Case cases[] = {
      {L"/files/b.zip", 8080, L"/files/b.zip", L""},
      {L"  /files/b.zip\t", 8080, L"/files/b.zip", L""},
      {L"b.zip", 8080, L"/files/zh/b.zip", L""},
      {L"b.zip?x=1#top", 8080, L"/files/zh/b.zip?x=1", L""},
      {L"http://Update.Example.com:8080/c.zip", 8080, L"/c.zip", L""},
      {L"HTTP://update.example.com:8080", 8080, L"/", L""},
      {L"http://update.example.com:8080?q=1", 8080, L"/?q=1", L""},
      {L"http://update.example.com/c.zip", 80, L"/c.zip", L""},
      {L"http://update.example.com/c.zip", 0, L"/c.zip", L""},
      {L"//update.example.com:8080/c.zip", 8080, L"/c.zip", L""},
      {L"http://update.example.com/c.zip", 8080, L"", L"其他主机（update.example.com）"},
      {L"http://update.example.com:81/c.zip", 80, L"", L"其他主机（update.example.com:81）"},
      {L"http://other.example.com:8080/c.zip", 8080, L"", L"其他主机（other.example.com:8080）"},
      {L"http://update.example.com.evil:8080/", 8080, L"", L"其他主机"},
      {L"http://user@update.example.com:8080/", 8080, L"", L"其他主机"},
      {L"http://update.example.com:x/", 8080, L"", L"其他主机"},
      {L"http://update.example.com:99999999/", 8080, L"", L"其他主机"},
      {L"https://update.example.com:8080/c.zip", 8080, L"", L"不支持的地址"},
      {L"ftp://update.example.com/c.zip", 8080, L"", L"不支持的地址"},
      {L"", 8080, L"", L"没有给出地址"},
      {L"   ", 8080, L"", L"没有给出地址"},
      {L"/a\r\nX-Injected: 1", 8080, L"", L"控制字符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.location));
    // The current path carries "?v=1" to show that the old query is not handed on to the new
    // address.
    const auto r = cHTTPBase::RedirectTarget(c.location, L"update.example.com", c.port,
                                             L"/files/zh/a.zip?v=1");
    EXPECT_EQ(r.path, c.path);
    if (*c.refusal) {
      // The row holds a part of the reason, so the full sentence may change around it.
      EXPECT_NE(r.refusal.find(c.refusal), std::wstring::npos) << text::ToUtf8(r.refusal);
    } else {
      EXPECT_TRUE(r.refusal.empty()) << text::ToUtf8(r.refusal);
    }
  }
}

}  // namespace

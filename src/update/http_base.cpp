/*
 * Turns form fields and a remote path into the text of an HTTP request, takes URLs and query texts
 * apart, and decides where a redirect may lead. Fields gathered by SetFields pass through
 * FieldText, and URLEncode when a mode is set, into PrepareRequest, which puts them in the path or
 * the body. Nothing here clears them, so they go out again with later requests. The parsing,
 * encoding and redirect functions are static and touch no object state; cHTTP relies on that when
 * it calls RedirectTarget from the request's own thread.
 */
#include "update/http_base.h"

#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace {

const wchar_t kHexDigits[] = L"0123456789ABCDEF";

// High half first: 0xD6 becomes "%D6". The unsigned parameter keeps both indexes within 0 to 15.
void AppendPercent(std::wstring& out, uint8_t byte) {
  out += L'%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// Lead bytes of a two-byte character in code page 936.
bool IsLeadByte(uint8_t b) { return b >= 0x81 && b <= 0xFE; }

}  // namespace

void cHTTPBase::SetFields(std::wstring_view name, std::wstring_view value) {
  for (auto& f : fields_) {
    if (text::EqualsNoCase(f.name, name)) {
      f.value = value;
      return;
    }
  }
  // Room grows by 20 fields at a time; the reserve may move the fields, so no reference into
  // fields_ survives this call.
  if (fields_.size() == fields_.capacity()) fields_.reserve(fields_.capacity() + 20);
  fields_.push_back({std::wstring(name), std::wstring(value)});
}

std::wstring cHTTPBase::Fields(std::wstring_view name) const {
  for (const auto& f : fields_)
    if (text::EqualsNoCase(f.name, name)) return f.value;
  // An unknown name and a field with an empty value answer alike.
  return {};
}

void cHTTPBase::SetBUFFERSIZE(int32_t size) {
  // The lower bound also keeps out zero and negative sizes, which cHTTP would cast to an unsigned
  // length for its read buffer.
  if (size >= kMinimumBufferSize) buffer_size_ = size;
}

std::wstring cHTTPBase::DefaultUserAgent() {
  return L"Mozilla/2.0 (compatible; MSIE 5.5; Windows NT)";
}

std::wstring cHTTPBase::FieldText() const {
  if (encode_fields_ < 0 || encode_fields_ > 2) return {};
  std::wstring out;
  for (const auto& f : fields_) {
    // Testing out is enough to place the separator, because even a field with empty name and value
    // has already written "=".
    if (!out.empty()) out += L'&';
    if (encode_fields_ == 0) {
      out += f.name + L'=' + f.value;
    } else {
      out += URLEncode(f.name, encode_fields_) + L'=' + URLEncode(f.value, encode_fields_);
    }
  }
  return out;
}

HTTPRequestText cHTTPBase::PrepareRequest(std::wstring_view remote_path,
                                          std::wstring_view method) const {
  HTTPRequestText r;
  r.Method = text::Upper(method);
  r.Path = remote_path;
  std::wstring fields = FieldText();
  // A POST without fields therefore goes out with neither the form header nor a body.
  if (!fields.empty()) {
    if (r.Method == L"POST") {
      r.Headers = L"Content-Type: application/x-www-form-urlencoded";
      r.Body = std::move(fields);
    } else {
      r.Path += L'?' + fields;
    }
  }
  return r;
}

bool cHTTPBase::ParseURL(std::wstring_view url, int32_t& port, std::wstring& host,
                         std::wstring& folder, std::wstring& path, std::wstring& query) {
  std::wstring_view rest = url;
  if (StartsWith(rest, L"http://")) rest.remove_prefix(7);
  const size_t slash = rest.find(L'/');
  if (slash == std::wstring_view::npos) return false;

  std::wstring_view host_part = rest.substr(0, slash);
  int32_t new_port = 80;
  const size_t colon = host_part.find(L':');
  if (colon != std::wstring_view::npos && colon >= 1) {
    auto value = basHelper2::ToInt32(basHelper2::Val(host_part.substr(colon + 1)));
    if (!value) return false;
    new_port = *value;
    host_part = host_part.substr(0, colon);
  }

  std::wstring new_host(host_part);
  std::wstring new_path;
  // Without a dot the first part is taken for a folder: "files/a.exe" gives an empty host and,
  // after the slash is put in front below, the path "/files/a.exe".
  if (new_host.find(L'.') == std::wstring::npos) {
    new_host.clear();
    new_path = rest;
  } else {
    new_path = rest.substr(slash);
  }
  // rfind succeeds here, since new_path holds at least the slash found above in either branch.
  std::wstring new_folder = new_path.substr(0, new_path.rfind(L'/') + 1);
  std::wstring new_query;
  const size_t mark = new_path.find(L'?');
  if (mark != std::wstring::npos && mark >= 1) {
    new_query = new_path.substr(mark + 1);
    new_path.resize(mark);
  }
  if (new_path.empty() || new_path[0] != L'/') new_path.insert(0, 1, L'/');

  // The outputs are assigned only after the last return of false, which is what leaves them
  // unchanged on failure.
  port = new_port;
  host = std::move(new_host);
  folder = std::move(new_folder);
  path = std::move(new_path);
  query = std::move(new_query);
  return true;
}

bool cHTTPBase::StartsWith(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  return text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

int32_t cHTTPBase::Trace(int32_t start, std::wstring_view text, std::wstring_view target) {
  if (start < 1) return 0;
  // The search begins at the character after start: its 0-based index is start.
  const size_t from = static_cast<size_t>(start);
  // With start on the last character nothing is left to search, so even an empty target answers 0.
  if (from >= text.size()) return 0;
  if (target.empty()) return start + 1;
  // The 0-based result counts from the start of text, not from the search point: start 1, "abcabc"
  // and "a" search from index 1, find index 3 and answer 4.
  const size_t at = text::FindNoCase(text, target, from);
  if (at == std::wstring_view::npos) return 0;
  return static_cast<int32_t>(at + 1);
}

bool cHTTPBase::ParseKeyValues(std::wstring_view query,
                               std::vector<std::optional<cKeyValue>>& out) {
  out.clear();
  if (query.empty()) {
    // The single element is nullopt, so callers must test an element before reading its Key or
    // Value.
    out.emplace_back();
    return true;
  }
  // Collected apart from out, so a bad part found late still leaves out empty.
  std::vector<std::optional<cKeyValue>> parts;
  size_t begin = 0;
  for (;;) {
    const size_t amp = query.find(L'&', begin);
    std::wstring_view part = query.substr(begin, amp == std::wstring_view::npos ? amp : amp - begin);
    const size_t eq = part.find(L'=');
    // A trailing "&" also ends here, because it leaves an empty last part: "a=1&" answers false.
    if (eq == std::wstring_view::npos) return false;
    std::wstring_view value = part.substr(eq + 1);
    // Cuts at a second "=": "a=1=2" gives key "a" and value "1". Without one, find answers npos
    // and the value stays whole.
    value = value.substr(0, value.find(L'='));
    parts.push_back(cKeyValue{std::wstring(part.substr(0, eq)), std::wstring(value)});
    if (amp == std::wstring_view::npos) break;
    begin = amp + 1;
  }
  out = std::move(parts);
  return true;
}

bool cHTTPBase::IsSafeCharacter(uint32_t code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         (code >= '0' && code <= '9') || code == '-' || code == '/';
}

std::wstring cHTTPBase::URLEncode(std::wstring_view text, int32_t mode) {
  std::wstring out;
  if (mode == 1) {
    const std::string ansi = text::ToAnsi(text);
    for (size_t i = 0; i < ansi.size(); ++i) {
      const auto b = static_cast<uint8_t>(ansi[i]);
      // Both bytes are escaped together because a second byte can equal an ASCII letter: 0x81 0x41
      // must become "%81%41", not "%81A". A lead byte that ends the text has no partner and is
      // escaped alone below.
      if (IsLeadByte(b) && i + 1 < ansi.size()) {
        AppendPercent(out, b);
        AppendPercent(out, static_cast<uint8_t>(ansi[++i]));
      } else if (b == ' ') {
        out += L'+';
      } else if (IsSafeCharacter(b)) {
        out += static_cast<wchar_t>(b);
      } else {
        AppendPercent(out, b);
      }
    }
  } else if (mode == 2) {
    for (char c : text::ToUtf8(text)) {
      const auto b = static_cast<uint8_t>(c);
      // Every safe character lies within 45 to 122, so the two rules meet in one test.
      if (IsSafeCharacter(b)) {
        out += static_cast<wchar_t>(b);
      } else {
        // A space takes this branch as "%20", unlike the "+" of mode 1.
        AppendPercent(out, b);
      }
    }
  }
  return out;
}

std::wstring cHTTPBase::TrimText(std::wstring_view text) {
  return std::wstring(text.substr(0, text.find(L'\0')));
}

int32_t cHTTPBase::ConnectionTypeFromFlags(uint32_t flags) {
  // The first matching bit decides, so the order matters: 0x22 answers kLan although the offline
  // bit is set too.
  if (flags & 0x01) return kModem;
  if (flags & 0x02) return kLan;
  if (flags & 0x04) return kProxy;
  if (flags & 0x08) return kModemBusy;
  if (flags & 0x20) return kOffline;
  return kOtherKind;
}

std::wstring cHTTPBase::ConnectionTypeNameOf(int32_t type) {
  switch (type) {
    case kModem: return L"Modem";
    case kLan: return L"Lan";
    case kProxy: return L"Proxy";
    case kModemBusy: return L"ModemBusy";
    case kOffline: return L"Offline";
    default: return L"(未知)";
  }
}

cHTTPBase::Redirect cHTTPBase::RedirectTarget(std::wstring_view location, std::wstring_view host,
                                              int32_t port, std::wstring_view current_path) {
  Redirect r;
  // Copied before the trimming, so that a refusal can quote the location as it was received.
  const std::wstring shown(location);
  while (!location.empty() && (location.front() == L' ' || location.front() == L'\t'))
    location.remove_prefix(1);
  while (!location.empty() && (location.back() == L' ' || location.back() == L'\t'))
    location.remove_suffix(1);
  if (location.empty()) {
    r.refusal = L"服务器要求转向，但没有给出地址，已停止。";
    return r;
  }
  // The result goes into a request line, where a CR or LF would end the line early; this must run
  // before any path is returned.
  for (wchar_t c : location) {
    if (c < 32 || c == 127) {
      r.refusal = L"服务器要求转向的地址含有控制字符，已拒绝。";
      return r;
    }
  }
  std::wstring_view rest = location;
  // A fragment is for the client only and is not sent to the server.
  if (const size_t hash = rest.find(L'#'); hash != std::wstring_view::npos)
    rest = rest.substr(0, hash);
  const bool scheme_relative = rest.substr(0, 2) == L"//";
  const size_t scheme = rest.find(L"://");
  const size_t first_slash = rest.find(L'/');
  if (scheme_relative || (scheme != std::wstring_view::npos && scheme < first_slash)) {
    if (!scheme_relative && !text::EqualsNoCase(rest.substr(0, scheme), L"http")) {
      r.refusal = L"服务器要求转向不支持的地址（" + shown + L"），已拒绝。";
      return r;
    }
    rest.remove_prefix(scheme_relative ? 2 : scheme + 3);
    const size_t end = rest.find_first_of(L"/?");
    const std::wstring_view authority = rest.substr(0, end);
    rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end);
    std::wstring_view name = authority;
    int32_t to_port = 80;
    bool good = authority.find(L'@') == std::wstring_view::npos && !authority.empty();
    if (const size_t colon = authority.rfind(L':'); good && colon != std::wstring_view::npos) {
      name = authority.substr(0, colon);
      const std::wstring_view digits = authority.substr(colon + 1);
      // Five digits at most keep std::stoi in range, as it throws on overflow. "host:" with no
      // digits is refused too.
      good = !digits.empty() && digits.size() <= 5 &&
             digits.find_first_not_of(L"0123456789") == std::wstring_view::npos;
      if (good) to_port = std::stoi(std::wstring(digits));
    }
    // Makes port 0 comparable with a location that names no port: both count as 80.
    const int32_t own_port = port <= 0 ? 80 : port;
    if (!good || !text::EqualsNoCase(name, host) || to_port != own_port) {
      r.refusal = L"服务器要求转向其他主机（" + std::wstring(authority) +
                  L"），已拒绝：只接受同一更新服务器上的地址。";
      return r;
    }
    r.path = rest.empty() ? L"/" : std::wstring(rest);
    if (r.path.front() == L'?') r.path.insert(0, L"/");
    return r;
  }
  // Reached when the location was only a fragment, such as "#top".
  if (rest.empty()) {
    r.refusal = L"服务器要求转向，但没有给出地址，已停止。";
    return r;
  }
  if (rest.front() == L'/') {
    r.path = rest;
    return r;
  }
  // Relative to the folder of the path that was asked for.
  std::wstring_view base = current_path.substr(0, current_path.find(L'?'));
  // The query is cut off first because a slash inside it would count as a folder: "d.exe" asked
  // from "/a/b?p=/c" leads to "/a/d.exe".
  const size_t slash = base.rfind(L'/');
  r.path = std::wstring(slash == std::wstring_view::npos ? L"/" : base.substr(0, slash + 1)) +
           std::wstring(rest);
  return r;
}

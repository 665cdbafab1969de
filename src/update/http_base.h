// The portable half of the HTTP client cHTTP: its form fields, encoding mode
// and read size, the request set-up text (method, path, header and body), and
// the URL and text helpers it offers (ParseURL, StartsWith, Trace,
// ParseKeyValues, URLEncode, TrimText) together with the names of the
// connection kinds. cHTTP (http_client.h) adds the Internet functions.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One "key=value" part of a query text.
struct cKeyValue {
  std::wstring Key;
  std::wstring Value;
};

// A request as it goes to the Internet functions.
struct HTTPRequestText {
  std::wstring Method;   // upper case
  std::wstring Path;     // the remote path; for a method other than POST with "?" and the fields
  std::wstring Headers;  // the form header of a POST with fields, else empty
  std::wstring Body;     // the field text of a POST, else empty
};

class cHTTPBase {
 public:
  // Bytes asked for by each read unless BUFFERSIZE is set: large enough that a
  // download is not bound by the cost of one call per read.
  static constexpr int32_t kDefaultBufferSize = 65536;
  static constexpr int32_t kMinimumBufferSize = 1024;

  // Connection kinds found by IsConnectionReady.
  enum ConnectionKind : int32_t {
    kModem = 1,
    kLan = 2,
    kProxy = 3,
    kModemBusy = 4,
    kOtherKind = 5,
    kOffline = 6,
  };

  // Form fields: names are unique ignoring case; a new name goes to the end;
  // setting a known name replaces its value and keeps the name first given.
  void SetFields(std::wstring_view name, std::wstring_view value);
  std::wstring Fields(std::wstring_view name) const;
  // 0 as they are, 1 URLEncode mode 1, 2 URLEncode mode 2; any other value
  // leaves every field out of the request.
  int32_t EncodeFields() const { return encode_fields_; }
  void SetEncodeFields(int32_t mode) { encode_fields_ = mode; }
  int32_t BUFFERSIZE() const { return buffer_size_; }
  // A size below 1,024 leaves the size unchanged.
  void SetBUFFERSIZE(int32_t size);
  static int32_t PackageSize() { return 4096; }
  static std::wstring DefaultUserAgent();

  // The fields as "name=value" joined by "&", encoded by EncodeFields.
  std::wstring FieldText() const;
  // Method upper-cased; the fields appended to the path as a query, or for
  // "POST" sent as a form body with its header.
  HTTPRequestText PrepareRequest(std::wstring_view remote_path, std::wstring_view method) const;

  // Splits "[http://]host[:port]/folder/file[?query]". False when the URL has
  // no "/" or a port beyond the 32-bit range; the outputs are then unchanged.
  // A host part without "." gives an empty host, and the whole URL is the path.
  static bool ParseURL(std::wstring_view url, int32_t& port, std::wstring& host,
                       std::wstring& folder, std::wstring& path, std::wstring& query);
  // True when the text begins with the prefix, ignoring case.
  static bool StartsWith(std::wstring_view text, std::wstring_view prefix);
  // 1-based position of target in text, searched from the character after
  // start, ignoring case; 0 when absent or when start is below 1.
  static int32_t Trace(int32_t start, std::wstring_view text, std::wstring_view target);
  // Splits at "&" and each part at "=" (key before the first "=", value up to
  // the next one). An empty text gives one element that holds no record. A part
  // without "=" makes the result False and the array empty.
  static bool ParseKeyValues(std::wstring_view query, std::vector<std::optional<cKeyValue>>& out);
  // Mode 1: code page 936 bytes, space as "+"; mode 2: UTF-8 bytes, all but the
  // safe characters as "%XX". Other modes give empty text.
  static std::wstring URLEncode(std::wstring_view text, int32_t mode);
  // The text up to its first NUL, or the whole text.
  static std::wstring TrimText(std::wstring_view text);
  // The characters URLEncode keeps: A-Z, a-z, 0-9, "-" and "/".
  static bool IsSafeCharacter(uint32_t code);

  // Where a redirect's Location leads: the path to request next on the same
  // connection, or (empty path) why it is not followed. Only plain HTTP on
  // the connection's own host and port is followed (port 0 is 80); another
  // host, another scheme, a user part or a control character is refused.
  struct Redirect {
    std::wstring path;
    std::wstring refusal;
  };
  static Redirect RedirectTarget(std::wstring_view location, std::wstring_view host, int32_t port,
                                 std::wstring_view current_path);

  // The connection kind for the flags of the connected-state call, tested in
  // the order modem, LAN, proxy, modem busy, offline.
  static int32_t ConnectionTypeFromFlags(uint32_t flags);
  // "Modem", "Lan", "Proxy", "ModemBusy", "Offline"; "(未知)" for any other kind.
  static std::wstring ConnectionTypeNameOf(int32_t type);
  int32_t ConnectionType() const { return connection_type_; }
  const std::wstring& ConnectionName() const { return connection_name_; }
  std::wstring ConnectionTypeName() const { return ConnectionTypeNameOf(connection_type_); }

 protected:
  int32_t connection_type_ = 0;
  std::wstring connection_name_;

 private:
  struct Field {
    std::wstring name;
    std::wstring value;
  };
  std::vector<Field> fields_;
  int32_t encode_fields_ = 0;
  int32_t buffer_size_ = kDefaultBufferSize;
};

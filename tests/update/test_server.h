// The update tests' HTTP server (update_test_server.py) seen from the Windows
// test program under Wine: the test listens on a control port, starts the
// server as a host program (Wine runs a program that is not a Windows one on
// the host), and the server connects back with the port it serves on. Closing
// the control connection ends the server. The server also answers
// "SHA256 <url> <file>" with curl's copy of the URL and the file hashed by
// sha256sum.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace update_test {

class Winsock {
 public:
  Winsock() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
  }
  ~Winsock() { WSACleanup(); }
};

// A TCP socket bound to 127.0.0.1 on a free port.
inline SOCKET BindLoopback(u_short& port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof(a);
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("cannot bind a loopback socket");
  port = ntohs(a.sin_port);
  return s;
}

// A loopback port nothing listens on.
inline u_short RefusedPort() {
  Winsock ws;
  u_short port = 0;
  closesocket(BindLoopback(port));
  return port;
}

// The host's path of a file the test wrote (Wine maps its drives to host folders).
inline std::string HostPath(const std::wstring& windows_path) {
  using Fn = char*(CDECL*)(const wchar_t*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) throw std::runtime_error("not running under Wine");
  char* unix_path = fn(windows_path.c_str());
  if (!unix_path) throw std::runtime_error("no host path");
  std::string out = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

class TestServer {
 public:
  TestServer() {
    u_short control_port = 0;
    SOCKET listener = BindLoopback(control_port);
    listen(listener, 1);
    const char* source = std::getenv("KORVANTA_SOURCE");
    if (!source) throw std::runtime_error("KORVANTA_SOURCE is not set");
    std::wstring command = L"python3 \"" + text::FromUtf8(source) +
                           L"/tests/update/update_test_server.py\" " +
                           std::to_wstring(control_port);
    if (!testing_support::StartHostProgram("/usr/bin/python3", command)) {
      closesocket(listener);
      throw std::runtime_error("cannot start the test server");
    }
    // Wait for the server to connect back; the limit only ends a broken start.
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval limit{60, 0};
    if (select(0, &ready, nullptr, nullptr, &limit) == 1) control_ = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (control_ == INVALID_SOCKET) throw std::runtime_error("the test server did not start");
    const std::string line = ReadLine();
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("unexpected: " + line);
    port_ = std::stoi(line.substr(5));
  }
  ~TestServer() {
    if (control_ != INVALID_SOCKET) closesocket(control_);
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::wstring Host() const { return L"127.0.0.1"; }
  std::wstring Url(const std::wstring& path) const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + path;
  }

  // sha256sum of curl's copy of the path and of the local file ("missing"
  // for a file that is not there).
  void Sha256BesideCurl(const std::wstring& path, const std::wstring& local_file,
                        std::string& curl_hash, std::string& file_hash) {
    const std::string request =
        "SHA256 " + text::ToUtf8(Url(path)) + " " + HostPath(local_file) + "\n";
    send(control_, request.data(), static_cast<int>(request.size()), 0);
    const std::string answer = ReadLine();
    const size_t blank = answer.find(' ');
    curl_hash = answer.substr(0, blank);
    file_hash = blank == std::string::npos ? "" : answer.substr(blank + 1);
  }

  // Serves the folder under /files/ and /slowfiles/ (the latter in four
  // pieces with pauses between them).
  void ServeFolder(const std::wstring& folder) {
    const std::string request = "ROOT " + HostPath(folder) + "\n";
    send(control_, request.data(), static_cast<int>(request.size()), 0);
    if (ReadLine() != "OK") throw std::runtime_error("the test server refused the folder");
  }

  // How many requests the server had for paths beginning with the prefix.
  int Count(const std::string& prefix) {
    const std::string request = "COUNT " + prefix + "\n";
    send(control_, request.data(), static_cast<int>(request.size()), 0);
    return std::stoi(ReadLine());
  }

  // How many of those are still being answered to a connected client.
  int Open(const std::string& prefix) {
    const std::string request = "OPEN " + prefix + "\n";
    send(control_, request.data(), static_cast<int>(request.size()), 0);
    return std::stoi(ReadLine());
  }

 private:
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (recv(control_, &c, 1, 0) == 1 && c != '\n') line += c;
    return line;
  }

  Winsock winsock_;
  SOCKET control_ = INVALID_SOCKET;
  int port_ = 0;
};

}  // namespace update_test

/*
 * Opens another computer's registry for cRegistry by first logging on to its ipc$ share with a
 * user name and password, then asking for a root key over that session. The basLAN functions build
 * the share name, add or cancel the connection and turn a nonzero result code into message text.
 * The cRegistry methods keep the opened handle in both remote_handle_ and class_key_, so a
 * disconnect has to reset both.
 */
#include <windows.h>
#include <winnetwk.h>

#include "foundation/registry.h"
#include "foundation/registry_win.h"
#include "foundation/remote_registry.h"
#include "foundation/text_helpers.h"

namespace {

// Only leading backslashes go: "\\PC1" gives "PC1", and a name made of nothing but backslashes
// gives an empty string.
std::wstring ComputerName(std::wstring_view s) {
  std::wstring t = basHelper2::TrimBlanks(s);
  size_t a = t.find_first_not_of(L'\\');
  return a == std::wstring::npos ? std::wstring() : t.substr(a);
}

}  // namespace

namespace basLAN {

std::wstring ShareName(std::wstring_view computer, std::wstring_view share) {
  return L"\\\\" + ComputerName(computer) + L"\\" + std::wstring(share) + L"$";
}

uint32_t AddConnection(std::wstring_view local_name, std::wstring_view remote_name,
                       std::wstring_view user_name, std::wstring_view password) {
  // NETRESOURCEW takes writable, null-terminated strings, which a view can't promise, so each
  // argument is copied. The copies must outlive the call below.
  std::wstring local(local_name), remote(remote_name), user(user_name), pass(password);
  NETRESOURCEW resource{};
  resource.dwType = RESOURCETYPE_ANY;
  resource.lpLocalName = local.data();
  resource.lpRemoteName = remote.data();
  // An empty user name or password goes as an empty text, never as "absent".
  return WNetAddConnection2W(&resource, pass.c_str(), user.c_str(), 0);
}

uint32_t CancelConnection(std::wstring_view name) {
  std::wstring n(name);
  return WNetCancelConnection2W(n.c_str(), 0, TRUE);
}

bool ConnectShare(std::wstring_view computer, std::wstring_view share, std::wstring_view user_name,
                  std::wstring_view password, std::wstring& error_text) {
  uint32_t rc =
      AddConnection(L"", ShareName(computer, share), basHelper2::TrimBlanks(user_name), basHelper2::TrimBlanks(password));
  error_text = rc == 0 ? std::wstring() : regwin::SystemMessage(rc);
  return rc == 0;
}

bool ConnectIPC(std::wstring_view computer, std::wstring_view user_name, std::wstring_view password,
                std::wstring& error_text) {
  return ConnectShare(computer, L"ipc", user_name, password, error_text);
}

bool DisconnectShare(std::wstring_view computer, std::wstring_view share,
                     std::wstring& error_text) {
  uint32_t rc = CancelConnection(ShareName(computer, share));
  error_text = rc == 0 ? std::wstring() : regwin::SystemMessage(rc);
  return rc == 0;
}

bool DisconnectIPC(std::wstring_view computer, std::wstring& error_text) {
  return DisconnectShare(computer, L"ipc", error_text);
}

}  // namespace basLAN

bool cRegistry::ConnectToRegistry(std::wstring_view strRemoteComputer,
                                  std::wstring_view strUserName, std::wstring_view strPassword,
                                  std::wstring& strResult) {
  strResult.clear();
  std::wstring computer = ComputerName(strRemoteComputer);
  // The log-on comes first because RegConnectRegistryW takes no credentials and relies on the
  // session already open to that computer.
  if (!basLAN::ConnectIPC(computer, strUserName, strPassword, strResult)) return false;
  HKEY handle = nullptr;
  LONG rc = RegConnectRegistryW(computer.c_str(), regwin::Root(class_key_), &handle);
  if (rc == ERROR_INVALID_HANDLE) {
    // This also puts class_key_ back to the local machine root, so the second attempt asks for
    // that root whatever was selected before.
    DisconnectRegistry(remote_computer_);
    rc = RegConnectRegistryW(computer.c_str(), regwin::Root(class_key_), &handle);
  }
  if (rc != ERROR_SUCCESS) {
    strResult = regwin::SystemMessage(static_cast<DWORD>(rc));
    return false;
  }
  // The old handle is closed only once the new one is open. After the retry above it is already 0
  // and is skipped.
  if (remote_handle_) RegCloseKey(regwin::Root(remote_handle_));
  remote_computer_ = computer;
  remote_user_ = basHelper2::TrimBlanks(strUserName);
  remote_password_ = strPassword;
  remote_handle_ = reinterpret_cast<RegistryClass>(handle);
  class_key_ = remote_handle_;
  is_remote_ = true;
  return true;
}

// Reopens a root on the connected computer. class_key_ must hold a predefined root on entry, since
// RegConnectRegistryW does not take an opened key; on failure the previous handle stays in use.
bool cRegistry::ConnectRegistryClass() {
  HKEY handle = nullptr;
  if (RegConnectRegistryW(remote_computer_.c_str(), regwin::Root(class_key_), &handle) !=
      ERROR_SUCCESS)
    return false;
  if (remote_handle_) RegCloseKey(regwin::Root(remote_handle_));
  remote_handle_ = reinterpret_cast<RegistryClass>(handle);
  class_key_ = remote_handle_;
  return true;
}

void cRegistry::DisconnectRegistry(std::wstring_view strRemoteComputer) {
  std::wstring ignored;
  basLAN::DisconnectIPC(ComputerName(strRemoteComputer), ignored);
  if (remote_handle_) RegCloseKey(regwin::Root(remote_handle_));
  remote_handle_ = 0;
  // class_key_ may still equal the handle just closed, so it must not keep its value.
  class_key_ = kHkeyLocalMachine;
  is_remote_ = false;
}

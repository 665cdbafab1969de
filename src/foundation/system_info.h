// Questions about the running system and account, and platform error texts
// (Windows builds only).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class cSystem {
 public:
  // User name of the current network context; empty when there is none.
  std::wstring NTUser();
  std::wstring CurrentLogonUser();
  // The computer's name; empty in the (unexpected) case that the platform fails.
  std::wstring CurrentComputerName();
  bool IsAdmin();
  // The NT-family flag of the system path globals (set at start-up).
  bool IsNT();
  bool IsAdminOrNotNT();
  bool IsInDomain();
  std::wstring UserDomain();
  // The workstation's LAN group (domain or workgroup); empty when the query fails.
  std::wstring GetUserDomain();
};

// One platform error code and its message text.
class cLastDllError {
 public:
  // Captures the calling thread's last-error value.
  cLastDllError();

  const std::wstring& LibraryName() const { return library_; }
  // A module whose message table is searched before the system's; clears Description.
  void SetLibraryName(std::wstring_view libName);
  uint32_t Number() const { return number_; }
  // The message of Number with blanks trimmed, looked up once and kept.
  const std::wstring& Description();
  // The message buffer up to its first NUL (the system's texts keep their line
  // break); 1,024 blanks when the platform has no text for the code.
  std::wstring GetErrorMessage(const uint32_t& code);
  // Raises the program's error (errors::KorvantaError) with Number and Description.
  [[noreturn]] void RaiseError(std::wstring_view Source = {}, std::wstring_view HelpFile = {},
                               int32_t HelpContext = 0);
  // Sets the thread's last-error value and Number; clears Description.
  void SetErrorNumber(uint32_t code);

 private:
  uint32_t number_ = 0;
  std::wstring description_;
  std::wstring library_;
};

namespace mUtility {

// The system's message text for an error number (inserts ignored); empty when
// the system has none.
std::wstring GetSystemMessageText(uint32_t error_number);

}  // namespace mUtility

// cServiceInfo: one service or driver as the service control manager reports
// it, with the state flags read from it; cServiceGroup: one service-host group;
// ServiceCollection: the ordered, name-keyed lists cServicesControl keeps.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/text_codec.h"

class cServiceInfo {
 public:
  // From the service status.
  int32_t WaitHint = 0;
  int32_t CheckPoint = 0;
  int32_t ServiceSpecificExitCode = 0;
  int32_t Win32ExitCode = 0;
  int32_t CurrentStatus = 0;  // 1 stopped ... 7 paused
  int32_t ControlsAccepted = 0;
  std::wstring ServiceName;
  std::wstring DisplayName;
  std::wstring Password;     // never listed; written by ModifyServiceConfig
  std::wstring Description;  // registry value "Description"
  // From the configuration.
  int32_t ServiceType = 0;
  int32_t StartType = 0;
  int32_t ErrorControl = 0;
  std::wstring PathName;
  std::wstring ServiceDll;  // registry value "Parameters\ServiceDll"
  std::wstring LoadOrderGroup;
  int32_t TagID = 0;
  std::wstring StartName;
  int32_t ServiceStatus = 0;

  // The names the service depends on, joined by CR LF.
  const std::wstring& Dependencies() const { return dependencies_; }
  // Also rebuilds DependencyItems: one trimmed text per line, empty ones left out.
  void SetDependencies(std::wstring_view strDependencies);
  const std::vector<std::wstring>& DependencyItems() const { return dependency_items_; }

  bool Running() const { return CurrentStatus == 4; }
  bool StartPending() const { return CurrentStatus == 2; }
  bool ContinuePending() const { return CurrentStatus == 5; }
  bool Paused() const { return CurrentStatus == 7; }
  bool PausePausing() const { return CurrentStatus == 6; }
  bool Stopped() const { return CurrentStatus == 1; }
  bool StopPending() const { return CurrentStatus == 3; }
  bool AcceptPause() const { return (ControlsAccepted & 2) != 0; }
  bool AcceptShutDown() const { return (ControlsAccepted & 4) != 0; }
  bool AcceptStop() const { return (ControlsAccepted & 1) != 0; }

 private:
  std::wstring dependencies_;
  std::vector<std::wstring> dependency_items_;
};

class cServiceGroup {
 public:
  std::wstring GroupName;
  std::vector<std::wstring> Services;
};

// An ordered list keyed by text; keys match without regard to case, positions
// count from 1. Adding a key that is already there adds nothing.
template <typename T>
class ServiceCollection {
 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The entry at a 1-based position, or nullptr.
  const T* Item(int32_t position) const {
    if (position < 1 || position > Count()) return nullptr;
    return &entries_[static_cast<size_t>(position - 1)].second;
  }
  const T* Find(std::wstring_view key) const {
    auto it = by_key_.find(FoldKey(key));
    return it == by_key_.end() ? nullptr : &entries_[it->second].second;
  }
  bool Add(std::wstring_view key, T item) {
    if (!by_key_.emplace(FoldKey(key), entries_.size()).second) return false;
    entries_.emplace_back(std::wstring(key), std::move(item));
    return true;
  }
  void Clear() {
    entries_.clear();
    by_key_.clear();
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  static std::wstring FoldKey(std::wstring_view key) { return text::Upper(key); }
  std::vector<std::pair<std::wstring, T>> entries_;
  std::unordered_map<std::wstring, size_t> by_key_;
};

namespace services {

// A service account as the listing shows it: ".\name" becomes the computer
// name followed by "\name"; every other account stays as it is.
std::wstring ListedStartName(std::wstring_view start_name, std::wstring_view computer_name);

// The account a new service is created for: "LocalSystem" (any case) and
// names holding a backslash stay; a bare name gets the logon domain, or "."
// when there is none, and "\" in front.
std::wstring InstallAccount(std::wstring_view account, std::wstring_view logon_domain);

// The platform's dependency list: each name followed by a NUL, the list closed
// by a further NUL.
std::wstring DependencyList(const std::vector<std::wstring>& names);

// The texts of a list of NUL-terminated texts closed by an empty one, read
// within the given number of characters (a missing end closes the list).
std::vector<std::wstring> SplitNulList(const wchar_t* list, size_t max_chars);

// Joins texts with CR LF.
std::wstring JoinLines(const std::vector<std::wstring>& lines);

}  // namespace services

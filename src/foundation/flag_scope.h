// Sets a flag for as long as a scope lasts (a busy or re-entry flag): it is
// cleared when the scope ends, also by an exception.
#pragma once

struct FlagScope {
  bool& flag;
  explicit FlagScope(bool& f) : flag(f) { flag = true; }
  ~FlagScope() { flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
};

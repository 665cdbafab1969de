// The error-log text a piece of test code writes, run in debug mode (the log
// is written only then or when forced).
#pragma once
#include <string>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "support/test_support.h"

template <typename F>
std::string LoggedDuring(F body) {
  const std::wstring path = basCoreEngine::ErrorLogPath();
  const size_t before = os::FileExists(path) ? testing_support::ReadAll(path).size() : 0;
  basCoreEngine::SetDebugMode(true);
  body();
  basCoreEngine::SetDebugMode(false);
  if (!os::FileExists(path)) return {};
  const auto all = testing_support::ReadAll(path);
  return all.size() > before ? std::string(all.begin() + before, all.end()) : std::string();
}

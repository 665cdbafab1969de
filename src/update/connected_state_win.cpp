/*
 * Answers connection queries from one process-wide source guarded by a mutex: a replacement
 * function when SetSource has stored one, otherwise the WinINet call. Both accessors hold
 * function-local statics, created at first use.
 */
#include <windows.h>
#include <wininet.h>

#include <mutex>
#include <utility>

#include "update/connected_state.h"

namespace connected_state {
namespace {

Answer AskPlatform(size_t buffer_chars) {
  Answer a;
  // One character more than offered, all NUL, so the name always ends.
  a.name.assign(buffer_chars + 1, '\0');
  DWORD flags = 0;
  a.ok = InternetGetConnectedStateExA(&flags, a.name.data(), static_cast<DWORD>(buffer_chars),
                                      0) != FALSE;
  a.flags = flags;
  return a;
}

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::function<Answer(size_t)>& Source() {
  static std::function<Answer(size_t)> source;
  return source;
}

}  // namespace

Answer Query(size_t buffer_chars) {
  std::function<Answer(size_t)> source;
  {
    std::lock_guard<std::mutex> g(Lock());
    // Copied under the lock and called after it is released, so a source may itself call SetSource
    // without deadlocking.
    source = Source();
  }
  return source ? source(buffer_chars) : AskPlatform(buffer_chars);
}

void SetSource(std::function<Answer(size_t)> source) {
  std::lock_guard<std::mutex> g(Lock());
  Source() = std::move(source);
}

}  // namespace connected_state

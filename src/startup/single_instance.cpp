#include "startup/single_instance.h"

#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace basDefender {

std::wstring InstanceMutexName(std::wstring_view suffix) {
  return L"Korvanta" + std::wstring(suffix) + L"_APPLICATION_MUTEX";
}

std::optional<std::string> HandOverBytes(std::wstring_view arguments) {
  // A longer text would be cut somewhere inside a path; sending none is safer
  // than starting a scan of the wrong target.
  if (arguments.size() > kMaxHandOverBytes) return std::nullopt;
  std::string bytes = text::ToAnsi(arguments);
  if (bytes.size() > kMaxHandOverBytes) return std::nullopt;
  return bytes;
}

std::optional<std::wstring> ReceivedHandOverText(const void* data, int64_t byteCount) {
  if (byteCount < 1 || byteCount > static_cast<int64_t>(kMaxHandOverBytes) || !data)
    return std::nullopt;
  return text::FromAnsi(
      std::string_view(static_cast<const char*>(data), static_cast<size_t>(byteCount)));
}

std::wstring HandedOverScanTarget(std::wstring_view text) {
  std::wstring target;
  basHelper2::GetCommandLineValue(text, L"/Scan=", target);
  return target;
}

}  // namespace basDefender

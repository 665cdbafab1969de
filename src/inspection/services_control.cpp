/*
 * Answers look-ups from the lists held in the program-wide object and supplies the portable rules
 * that the platform code follows. The look-ups search what was last stored and ask the platform
 * nothing, so their answers are as old as that listing. The functions in the services namespace
 * share no state: paging gets its data through a callback, and the stop-pending bound is handed
 * its readings and the clock, so one bound object must serve a whole wait.
 */
#include "inspection/services_control.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/text_codec.h"

cServicesControl& ServicesControl() {
  static auto* instance = new cServicesControl();  // kept until exit
  return *instance;
}

bool cServicesControl::GetReverseDependencies(std::wstring_view /*strMachineName*/,
                                              std::wstring_view strServiceName,
                                              std::vector<std::wstring>& colReverseDependencies) {
  colReverseDependencies = services::ServicesDependingOn(services_, strServiceName, false);
  return !colReverseDependencies.empty();
}

bool cServicesControl::IsGroup(std::wstring_view strGroupName) const {
  const cServiceGroup* g = service_groups_.Find(strGroupName);
  return g && !g->GroupName.empty();
}

bool cServicesControl::IsService(std::wstring_view strServiceName) const {
  const cServiceInfo* s = services_.Find(strServiceName);
  return s && !s->ServiceName.empty();
}

int32_t cServicesControl::IsServiceDisplayName(std::wstring_view strServiceDisplayName) const {
  int32_t position = 0;
  for (const auto& [key, info] : services_) {
    ++position;
    if (text::EqualsNoCase(info.DisplayName, strServiceDisplayName)) return position;
  }
  return -1;
}

std::wstring cServicesControl::LPSTRtoSTRING(const char* lStringPointer) {
  if (!lStringPointer) return {};
  return text::FromAnsi(std::string_view(lStringPointer, std::strlen(lStringPointer)));
}

std::wstring cServicesControl::TrimStr(std::wstring_view sName) {
  return std::wstring(sName.substr(0, sName.find(L'\0')));
}

namespace services {

std::vector<std::wstring> ServicesDependingOn(const ServiceCollection<cServiceInfo>& listed,
                                              std::wstring_view service, bool ignore_case) {
  std::vector<std::wstring> names;
  for (const auto& [key, info] : listed) {
    for (const auto& item : info.DependencyItems()) {
      if (ignore_case ? text::EqualsNoCase(item, service) : item == service) {
        // Leaving the inner loop here lists a service once even if it names the same dependency
        // twice.
        names.push_back(info.ServiceName);
        break;
      }
    }
  }
  return names;
}

namespace {
constexpr uint32_t kMoreData = 234;
constexpr int kMaxPageCalls = 16;
// Beyond this a claimed size is not believed; the next call asks again.
constexpr uint32_t kMaxBufferBytes = 16u << 20;
}  // namespace

uint32_t ReadAllPages(const std::function<PageResult(uint32_t buffer_bytes)>& fetch,
                      uint32_t first_bytes) {
  uint32_t bytes = first_bytes;
  for (int call = 0; call < kMaxPageCalls; ++call) {
    PageResult r = fetch(bytes);
    if (r.done) return 0;
    // A fetch that is not done but reports error 0 becomes 234, so it cannot pass for success.
    if (r.error != kMoreData) return r.error ? r.error : kMoreData;
    // The resume position keeps what came; offer what the rest needs, and
    // grow anyway when the platform asks for no more than it was offered.
    uint32_t next = std::max(r.needed, bytes);
    // An offer of 0 with nothing asked becomes 4096; 4096 with 4096 asked becomes 8192.
    if (next == bytes) next = bytes < 4096 ? 4096 : bytes * 2;
    bytes = std::min(next, kMaxBufferBytes);
  }
  return kMoreData;
}

bool StopPendingBound::KeepWaiting(int32_t state, uint32_t checkpoint, uint32_t wait_hint_ms,
                                   uint64_t now_ms) {
  constexpr int32_t kStopPending = 3;
  if (state != kStopPending) return false;
  // The first reading counts as progress; without seen_, a first checkpoint of 0 would look
  // unchanged.
  if (!seen_ || checkpoint != checkpoint_) {
    seen_ = true;
    checkpoint_ = checkpoint;
    progress_ = now_ms;
  }
  if (now_ms - start_ >= kLimitMs) return false;
  // A hint of 0 is raised to 1000 ms and one of 60000 is cut to 30000.
  uint32_t hint = std::clamp(wait_hint_ms, kLeastHintMs, kLimitMs);
  return now_ms - progress_ <= hint;
}

uint32_t StopPendingBound::PollInterval(uint32_t wait_hint_ms) {
  return std::clamp(wait_hint_ms / 10, 50u, 1000u);
}

}  // namespace services

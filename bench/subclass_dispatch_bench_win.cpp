// Cost of our subclassing on a busy message: one engine client and one thunk
// hook on a message, beside the same window with two empty platform subclass
// procedures. Prints both times per message and their ratio (target <= 1.5).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "controls/subclass/msubclass.h"
#include "controls/subclass/subclass_thunk.h"

namespace {

// Sends a private message to a window that is not shown and averages the elapsed time over the
// count. Each round installs our two hooks, times them and takes them off, then does the same with
// the platform procedures. Both sides therefore end in the same OwnProc, and neither is attached
// while the other is timed. The medians of the rounds are what the ratio compares.
constexpr UINT kMsg = WM_APP + 7;
// 1,000,000 messages for each side (or the count given), in rounds that
// alternate the two sides.
constexpr int kRounds = 5;
int kMessages = 1000000 / kRounds;

LRESULT CALLBACK OwnProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kMsg) return static_cast<LRESULT>(w + 1);
  return DefWindowProcW(h, m, w, l);
}

class Client : public controls::ISubclass {
 public:
  controls::MsgResponseCode MsgResponse() override { return controls::kResponseOwnAfter; }
  void SetMsgResponse(controls::MsgResponseCode) override {}
  LRESULT WindowProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
};

class Owner : public controls::ISubclassThunkOwner {
 public:
  void zSubclass_Proc(bool, bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) override {}
  controls::SubclassThunk sc{this};
};

LRESULT CALLBACK EmptyProc(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  // Hands the message down the chain, so with both copies installed it takes two hops before it
  // reaches OwnProc.
  return DefSubclassProc(h, m, w, l);
}

double NanosecondsPerMessage(HWND h) {
  volatile LRESULT sink = 0;
  auto start = std::chrono::steady_clock::now();
  // The window belongs to this thread, so SendMessageW calls its procedure directly and no queue
  // wait is counted. The volatile sink keeps each result in use.
  for (int i = 0; i < kMessages; ++i) sink = sink + SendMessageW(h, kMsg, i, 0);
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / kMessages;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Five rounds give index 2, the middle one. An empty vector must not be passed.
  return v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The argument is a total for one side: 12 gives 12 / 5 = 2 a round, so 10 are sent and
  // reported. The floor of 1 avoids a division by zero later.
  if (argc > 1) kMessages = std::max(1, _wtoi(argv[1]) / kRounds);
  WNDCLASSW wc{};
  wc.lpfnWndProc = OwnProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvantaDispatchBench";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, wc.hInstance, nullptr);
  if (!h) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  std::vector<double> ours, platform;
  for (int round = 0; round < kRounds; ++round) {
    {
      Client client;
      Owner owner;
      MSubclass::AttachMessage(&client, h, kMsg);
      owner.sc.Subclass_Start(h);
      owner.sc.Subclass_AddMsg(h, kMsg, controls::MSG_BEFORE);
      ours.push_back(NanosecondsPerMessage(h));
      // Both hooks come off before client and owner leave scope at the end of this block.
      owner.sc.Subclass_StopAll();
      MSubclass::DetachMessage(&client, h, kMsg);
    }
    // The ids 1 and 2 make two separate subclasses of one procedure; a repeated id would only
    // update the first.
    SetWindowSubclass(h, EmptyProc, 1, 0);
    SetWindowSubclass(h, EmptyProc, 2, 0);
    platform.push_back(NanosecondsPerMessage(h));
    RemoveWindowSubclass(h, EmptyProc, 2);
    RemoveWindowSubclass(h, EmptyProc, 1);
  }
  DestroyWindow(h);
  double a = Median(ours), b = Median(platform);
  std::printf("subclass-dispatch: %d messages a side in %d rounds (median round)\n",
              kMessages * kRounds, kRounds);
  std::printf("  engine client + thunk hook: %.1f ns/message\n", a);
  std::printf("  two empty platform subclass procedures: %.1f ns/message\n", b);
  std::printf("  ratio: %.4fx (target <= 1.50x)\n", a / b);
  return 0;
}

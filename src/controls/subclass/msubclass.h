// The message subclassing engine: objects of the program (clients) receive
// chosen messages of the program's own windows through one shared procedure.
// For each message the clients are called last-attached first; the response of
// the first-attached client alone places the window's own procedure.
//
// AttachMessage raises controls::ControlError (source "<program>.WindowProc"):
//   kCantSubclass 0x80043319, kAlreadyHandled 0x8004331A, kInvalidWindow
//   0x8004331B, kExternalWindow 0x8004331C; a failed attach changes nothing.
// DetachMessage and CallOldWindowProc report nothing. A client detaches all its
// messages before it goes. User-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>

namespace controls {

// A client's answer for the message being dispatched.
enum MsgResponseCode : int32_t {
  kResponseOwnNotCalled = 0,  // the window's own procedure is not called
  kResponseOwnAfter = 1,      // it is called after all clients; its result is returned
  kResponseOwnBefore = 2,     // it is called just before the first-attached client
};

class ISubclass {
 public:
  virtual ~ISubclass() = default;
  // Read for the first-attached client only; CurrentMessage tells which message.
  virtual MsgResponseCode MsgResponse() = 0;
  // Part of the interface; the engine never sets it.
  virtual void SetMsgResponse(MsgResponseCode value) = 0;
  virtual LRESULT WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) = 0;
};

}  // namespace controls

namespace MSubclass {

constexpr int32_t kCantSubclass = static_cast<int32_t>(0x80040000u + 13081);
constexpr int32_t kAlreadyHandled = static_cast<int32_t>(0x80040000u + 13082);
constexpr int32_t kInvalidWindow = static_cast<int32_t>(0x80040000u + 13083);
constexpr int32_t kExternalWindow = static_cast<int32_t>(0x80040000u + 13084);

void AttachMessage(controls::ISubclass* client, HWND hWnd, UINT iMsg);
void DetachMessage(controls::ISubclass* client, HWND hWnd, UINT iMsg);
// The message being dispatched; meaningful inside a client's MsgResponse and WindowProc.
UINT CurrentMessage();
// The procedures that were there before the engine's; 0 when the window is not hooked.
LRESULT CallOldWindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam);

// Whether the engine has the window hooked (for tests and diagnostics).
bool IsHooked(HWND hWnd);

}  // namespace MSubclass

namespace controls {

// The engine as an object: the same four operations.
class GSubclass {
 public:
  void AttachMessage(ISubclass* client, HWND hWnd, UINT iMsg) {
    MSubclass::AttachMessage(client, hWnd, iMsg);
  }
  void DetachMessage(ISubclass* client, HWND hWnd, UINT iMsg) {
    MSubclass::DetachMessage(client, hWnd, iMsg);
  }
  UINT CurrentMessage() const { return MSubclass::CurrentMessage(); }
  LRESULT CallOldWindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) {
    return MSubclass::CallOldWindowProc(hWnd, iMsg, wParam, lParam);
  }
};

}  // namespace controls

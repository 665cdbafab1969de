// The client side of the protection server's COM classes, on the thread of
// the program's windows: late calls by name, event sinks connected through
// connection points, and a bound on every call that waits for the server.
// Win32 only (shield_client_win.cpp).
#pragma once
#include <oaidl.h>
#include <ocidl.h>
#include <windows.h>

#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/win_handles.h"

namespace basShieldClient {

// The longest a call may wait for the server before it is cancelled.
inline constexpr DWORD kServerCallLimitMs = 30000;
DWORD ServerCallLimit();
void SetServerCallLimit(DWORD milliseconds);  // tests

// While it lives, this thread's calls to other apartments end with
// RPC_E_CALL_CANCELED once they have waited ServerCallLimit(): a message filter
// answers the wait, and a thread timer makes sure the wait wakes to ask it.
class BoundedCalls {
 public:
  BoundedCalls();
  ~BoundedCalls();
  BoundedCalls(const BoundedCalls&) = delete;
  BoundedCalls& operator=(const BoundedCalls&) = delete;

 private:
  IMessageFilter* previous_ = nullptr;
  IMessageFilter* filter_ = nullptr;
  UINT_PTR timer_ = 0;
};

// Work that waits on the server (a first activation starts its process; a
// call that makes a monitor waits for the listener's events) done on a
// worker thread of its own, in the process's multi-threaded apartment, so
// that the asking thread goes on painting and answering meanwhile. The
// interface the work makes comes back marshalled into the asking thread's
// apartment, and `done` runs on that thread from its message loop, with the
// work's failure (if any) as the error being handled. The work must not
// touch the asking thread's objects: what it needs from there travels in
// marshalled streams, and it may hand one back for the next work (`relay`:
// marshalled in the worker's apartment, so that the asking thread need not
// marshal, and call the server, again). Dropping a ServerWork before `done`
// ran abandons it: `done` never runs, and what the work made is released
// when it ends.
class ServerWork {
 public:
  // Returns the outcome; on failure it sets the error being handled, which
  // goes to `done`. `relay` (may stay null) goes to `done` as it is.
  using Work = std::function<HRESULT(win::ComPtr<IUnknown>& made, IStream*& relay)>;
  // `relay` belongs to `done` (null when none).
  using Done = std::function<void(HRESULT hr, win::ComPtr<IUnknown> made, IStream* relay)>;
  // `iid` is the interface `made` is handed over as.
  ServerWork(const IID& iid, Work work, Done done);
  ~ServerWork();
  ServerWork(const ServerWork&) = delete;
  ServerWork& operator=(const ServerWork&) = delete;

  struct Shared;  // what the worker and the asking thread both hold

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Finish();

  std::shared_ptr<Shared> shared_;
  Done done_;
  HWND window_ = nullptr;
};

// A marshalled stream that will not be used: unmarshalled and released in
// this apartment, so the reference it carries goes back to the server (the
// platform's release of marshalled data does not reach the server for a
// reference that was itself a proxy's).
void DropMarshalled(IStream* stream);

// A call by name through IDispatch (bounded). Arguments in their declared
// order; the result may be null. Failures set the current error.
HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD flags,
                   std::vector<VARIANT> arguments = {}, VARIANT* result = nullptr);

// Handles one event: its DISPID and its arguments (last argument first, as
// the platform passes them).
using EventHandler = std::function<void(DISPID, DISPPARAMS&)>;
// The same with the event's return value (an answer the source reads back,
// as a document's "oncontextmenu" false).
using EventResultHandler = std::function<void(DISPID, DISPPARAMS&, VARIANT* result)>;

// One sink advised on a source's connection point; unadvised when it ends.
class SinkConnection {
 public:
  SinkConnection() = default;
  ~SinkConnection() { Disconnect(); }
  SinkConnection(const SinkConnection&) = delete;
  SinkConnection& operator=(const SinkConnection&) = delete;

  HRESULT Connect(IUnknown* source, const GUID& events, EventHandler handler);
  HRESULT ConnectWithResult(IUnknown* source, const GUID& events, EventResultHandler handler);
  // Unadvises (bounded; a dead server's failure is ignored) and stops the
  // handler at once, also for calls already on their way.
  void Disconnect();
  bool Connected() const { return cookie_ != 0; }

 private:
  win::ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  IDispatch* sink_ = nullptr;
};

// True for the answers of a call whose server is gone or unreachable.
bool IsServerGone(HRESULT hr);

// The longest CreateServerObject waits for a server it started to offer its
// class objects.
inline constexpr DWORD kServerOfferLimitMs = 20000;

// The creations CreateServerObject makes while each one meets a server that
// is ending.
inline constexpr int kEndingServerTries = 3;

// An object of the server's class `clsid` (server_path: its program file),
// made by activation; a creation that met a server as it ended is made
// again. Where the platform still sends the activation to a
// server process that has ended (Wine keeps a killed server's class
// registration for the session: RPC_S_SERVER_UNAVAILABLE), the server is
// started unless one of that path runs, and the object is made by the class
// object that process puts in the running object table. For a worker thread:
// it waits, bounded, for that process.
HRESULT CreateServerObject(const std::wstring& server_path, REFCLSID clsid, REFIID iid,
                           void** out);

// Text of a BSTR argument (empty for null).
std::wstring Text(BSTR b);

// The (path, action) pairs of a FileSystemChangedBatch event: an array of
// texts and an array of 32-bit actions (either also by reference), paired by
// position. Arguments of any other shape, or arrays of different lengths,
// give no pairs and are logged "(Shield.Event)".
std::vector<std::pair<std::wstring, int32_t>> FileChanges(const VARIANTARG& files,
                                                         const VARIANTARG& actions);

}  // namespace basShieldClient

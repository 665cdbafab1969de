// Process and thread plumbing of KorvantaShield: the count of live objects
// that keeps the process running, one single-threaded apartment per object,
// the type library read from this program file, and the message pump.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>

namespace shield {

// The thread that serves the class factories; it is asked to end (WM_QUIT)
// each time the count of objects and server locks falls back to zero, and
// ends once it finds the count still zero.
void SetMainThread(DWORD thread_id);
void ServerLock();
void ServerUnlock();
// No object or lock holds the process.
bool ServerIdle();
// The class objects leave activation the moment no object and no client lock
// is left, before the release that ended the last answers its client: a
// creation after it starts a new server instead of reaching this one as it
// ends. (Windows suspends them at the count's zero; Wine does not.)
// `withdraw` runs on the main thread, which sets it once before it serves;
// a withdrawal asked for again is its to ignore.
void SetClassWithdrawal(std::function<void()> withdraw);
// IClassFactory::LockServer.
void ClientLock(bool lock);

// Makes an object on a new thread with its own single-threaded apartment and
// message loop, and answers a pointer to it marshalled into the calling
// apartment. `make` runs on the new thread and answers a new object holding
// one reference. The thread ends once the object is gone (ObjectEnded).
using ObjectMaker = std::function<IUnknown*()>;
HRESULT CreateOnObjectThread(const ObjectMaker& make, REFIID riid, void** out);
// The class objects this process serves (set once, before it serves), and an
// object made by one of them for the calling apartment; without one, by
// activation.
void SetOwnClassObject(REFCLSID clsid, IClassFactory* factory);
HRESULT CreateOwnObject(REFCLSID clsid, REFIID riid, void** out);
// Called by an object when its last reference goes: ends its thread's loop.
void ObjectEnded(DWORD thread_id);

// The server's type library, loaded once per thread from this program file
// (nullptr when it cannot be read), and the type information of one of its
// types. For a dual interface, `vtable` asks for its interface half, which
// ITypeInfo::Invoke calls through.
ITypeLib* ServerTypeLib();
HRESULT ServerTypeInfo(REFGUID guid, bool vtable, ITypeInfo** out);
// Frees this thread's module state before it leaves its apartment.
void ReleaseThreadState();

// Dispatches every message waiting in this thread's queue, incoming COM
// calls among them. A quit request is put back for the loop that owns it.
void PumpMessages();

}  // namespace shield

// RAII owners of Win32 resources (Windows builds only).
#pragma once
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace win {

// Holds one resource and can be moved but not copied, so that a single owner closes it. Traits
// supplies the handle type, the value meaning none and the closing call; the none value is never
// passed to Close.
template <typename Traits>
class Owned {
 public:
  using T = typename Traits::Type;
  Owned() = default;
  explicit Owned(T v) : v_(v) {}
  ~Owned() { reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  // The source is left at Invalid, so its destructor closes nothing.
  Owned(Owned&& o) noexcept : v_(std::exchange(o.v_, Traits::Invalid())) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      reset();
      v_ = std::exchange(o.v_, Traits::Invalid());
    }
    return *this;
  }
  T get() const { return v_; }
  // For out parameters: the held resource is closed first, because the callee overwrites v_
  // directly.
  T* put() {
    reset();
    return &v_;
  }
  // Gives up ownership without closing; from here the caller must close the handle.
  T release() { return std::exchange(v_, Traits::Invalid()); }
  // v must not be the handle already held, since that one is closed before v is stored.
  void reset(T v = Traits::Invalid()) {
    if (v_ != Traits::Invalid()) Traits::Close(v_);
    v_ = v;
  }
  explicit operator bool() const { return v_ != Traits::Invalid(); }

 private:
  T v_ = Traits::Invalid();
};

struct HandleTraits {  // CreateFile and friends: INVALID_HANDLE_VALUE means none
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseHandle(h); }
};
// Closes like HandleTraits but has another empty value. A failed CreateFile kept under these
// traits would count as a held handle.
struct KernelObjectTraits {  // events, processes, threads, mappings: NULL means none
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { CloseHandle(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { RegCloseKey(h); }
};
struct ModuleTraits {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { FreeLibrary(h); }
};
// Search handles need FindClose; CloseHandle is not valid for them.
struct FindTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};

using FileHandle = Owned<HandleTraits>;
using Handle = Owned<KernelObjectTraits>;
using RegKey = Owned<RegKeyTraits>;
using Module = Owned<ModuleTraits>;
using FindHandle = Owned<FindTraits>;

// A COM interface pointer that releases on destruction.
template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already owns, so there is no AddRef.
  explicit ComPtr(I* p) : p_(p) {}
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(const ComPtr& o) {
    if (this != &o) {
      // AddRef comes before the release: if both pointers hold the same object, releasing first
      // could destroy it.
      if (o.p_) o.p_->AddRef();
      reset();
      p_ = o.p_;
    }
    return *this;
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  I** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

// COM initialised on this thread for the object's lifetime.
class ComInit {
 public:
  explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
  // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize on the same thread,
  // while a failed one must not be balanced. Interface pointers must be released before this
  // object ends.
  ~ComInit() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComInit(const ComInit&) = delete;
  ComInit& operator=(const ComInit&) = delete;
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace win

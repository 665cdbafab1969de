// IUnknown for the program's own small COM objects (Windows builds only).
#pragma once
#include <objbase.h>
#include <windows.h>

#include <atomic>

namespace win {

// A heap object with one interface I (also answering to kIid's and to the
// further interfaces AlsoAnswers names); made with one reference and deleted
// by the last Release.
template <typename I, const IID& kIid>
class ComObject : public I {
 public:
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != kIid && !AlsoAnswers(iid)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }

 protected:
  virtual bool AlsoAnswers(REFIID) const { return false; }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace win
